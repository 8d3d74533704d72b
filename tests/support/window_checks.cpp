/*
 * Checks a Qt window for keyboard use and title width. keyboardProblems() collects the mnemonic of
 * each visible buddied label, visible text button, checkable group box and every tab text. It
 * reports texts without a mnemonic and letters used twice, then any visible, enabled input field
 * that no label has as its buddy. titleProblem() measures the title in the bold application font,
 * and showActive() waits on the event loop for activation.
 */
#include "support/window_checks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QTabWidget>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

namespace orvanic::test {
namespace {

// The letter after a single '&', lower-cased; none when the text has none.
QChar mnemonicOf(const QString& text)
{
    // A doubled && is a literal ampersand and is skipped whole, so "&&Save" has no mnemonic while
    // "A&&B &Cut" gives 'c'; a trailing '&' gives none.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

bool isInputField(const QWidget* w)
{
    if (qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    // A line edit inside a combo box or a spin box is reached through it.
    return qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w->parentWidget())
           && !qobject_cast<const QAbstractSpinBox*>(w->parentWidget());
}

}  // namespace

QString titleProblem(const QWidget& window)
{
    constexpr int kIconAndButtons = 100;
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The window's width is taken as it is at the moment of the call.
    const int needed = QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kIconAndButtons;
    return window.width() >= needed ? QString() : QString("%1 is %2 wide, its title needs %3").arg(window.windowTitle()).arg(window.width()).arg(needed);
}

bool showActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    // Polls while running the event loop, up to QTest's default time-out; false when the window
    // never becomes active.
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

QStringList keyboardProblems(const QWidget& window)
{
    QStringList problems;
    QMap<QChar, QString> letters;
    auto take = [&](const QString& text) {
        const QChar letter = mnemonicOf(text);
        if (letter.isNull()) {
            problems << "no mnemonic: " + text;
            return;
        }
        if (letters.contains(letter))
            problems << QString("mnemonic '%1' twice: %2, %3").arg(letter, letters[letter], text);
        // The later text replaces the earlier one under the letter, so a third use is reported
        // against the second.
        letters[letter] = text;
    };
    QSet<const QWidget*> reached;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->isVisibleTo(&window) && label->buddy()) {
            take(label->text());
            // The buddy counts as reached even when the label lacks a mnemonic; that case is
            // reported against the label instead.
            reached << label->buddy();
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // Tool buttons without text (arrows, scrollers) belong to other widgets.
        if (!button->isVisibleTo(&window) || (qobject_cast<const QToolButton*>(button) && button->text().isEmpty()))
            continue;
        if (button->parentWidget() && button->parentWidget()->inherits("QTabBar"))
            continue;
        take(button->text());
    }
    for (const QGroupBox* group : window.findChildren<QGroupBox*>()) {
        if (group->isVisibleTo(&window) && group->isCheckable())
            take(group->title());
    }
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i)
            take(tabs->tabText(i));
    }
    for (const QWidget* field : window.findChildren<QWidget*>()) {
        if (isInputField(field) && field->isVisibleTo(&window) && field->isEnabled() && !reached.contains(field))
            problems << "no label leads to " + field->objectName();
    }
    return problems;
}

}  // namespace orvanic::test
