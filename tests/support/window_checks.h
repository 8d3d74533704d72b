#pragma once

#include <QStringList>

class QWidget;

namespace orvanic::test {

// What keeps a window from being used by keyboard alone: a button or a
// check box without an Alt mnemonic, an input field that no label with a
// mnemonic leads to, or one letter used twice. Empty when all is well.
// Only what the window shows is looked at.
QStringList keyboardProblems(const QWidget& window);

// Why the window's title would not be read whole under a common window
// manager (the bold title font, beside an icon and three buttons); empty
// when the window is wide enough.
QString titleProblem(const QWidget& window);

// Shows the window and waits until it is the active one, which comes a
// little after the show.
bool showActive(QWidget& window);

}  // namespace orvanic::test
