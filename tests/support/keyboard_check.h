#pragma once

#include <QStringList>

class QWidget;

namespace orvanic::test {

// What keeps a window from being used by keyboard alone: a button or a
// check box without an Alt mnemonic, an input field that no label with a
// mnemonic leads to, or one letter used twice. Empty when all is well.
// Only what the window shows is looked at.
QStringList keyboardProblems(const QWidget& window);

}  // namespace orvanic::test
