// The dialogs of the main window used by keyboard alone (offscreen): an Alt
// letter for every control, Tab going down the dialog, Enter applying it and
// Esc leaving it from wherever the focus is, and a title read whole.

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/settings_dialog.h"
#include "app/gui/password_dialog.h"
#include "link/gui/connection_dialog.h"
#include "link/gui/scan_dialog.h"
#include "support/window_checks.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// As the main window makes them, by their titles.
std::unique_ptr<QDialog> makeDialog(const QString& title, MainWindow& w)
{
    if (title == "Подключение")
        return std::make_unique<ConnectionDialog>(w.session(), &w);
    if (title == "Поиск устройств")
        return std::make_unique<ScanDialog>(w.session(), w.PortNames(), w.runner(), &w);
    if (title == "Параметры")
        return std::make_unique<SettingsDialog>(w.session(), w.PortNames(), &w);
    return std::make_unique<PasswordDialog>(w.session(), &w);
}

bool open(QDialog& dialog)
{
    dialog.show();
    dialog.activateWindow();
    return QTest::qWaitForWindowActive(&dialog);
}

QRect placeIn(const QDialog& dialog, const QWidget* w)
{
    return {w->mapTo(&dialog, QPoint(0, 0)), w->size()};
}

// The widgets Tab stops at, in the order it goes round, starting at the one
// nearest the top left corner.
QList<QWidget*> tabStops(QDialog& dialog)
{
    QList<QWidget*> stops;
    if (!QApplication::focusWidget())
        QTest::keyClick(&dialog, Qt::Key_Tab);
    for (QWidget* w = QApplication::focusWidget(); w && !stops.contains(w); w = QApplication::focusWidget()) {
        stops << w;
        QTest::keyClick(w, Qt::Key_Tab);
    }
    const auto first = std::ranges::min_element(stops, [&](const QWidget* a, const QWidget* b) {
        const QRect ra = placeIn(dialog, a);
        const QRect rb = placeIn(dialog, b);
        return std::pair(ra.top(), ra.left()) < std::pair(rb.top(), rb.left());
    });
    std::rotate(stops.begin(), first, stops.end());
    return stops;
}

// Where Tab goes up, or back left within a row.
QString tabOrderProblem(const QDialog& dialog, const QList<QWidget*>& stops)
{
    for (qsizetype i = 1; i < stops.size(); ++i) {
        const QRect a = placeIn(dialog, stops[i - 1]);
        const QRect b = placeIn(dialog, stops[i]);
        const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
        if (sameRow ? b.left() <= a.left() : b.top() <= a.top())
            return QString("Tab goes from %1 back to %2").arg(stops[i - 1]->objectName(), stops[i]->objectName());
    }
    return {};
}

void addDialogRows()
{
    QTest::addColumn<QString>("title");
    for (const char* title : {"Подключение", "Поиск устройств", "Параметры", "Введите пароль"})
        QTest::newRow(title) << QString(title);
}

}  // namespace

class DialogKeyboardTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // On every page of the dialog.
    void everyControlHasALetterAndTabGoesDown_data() { addDialogRows(); }
    void everyControlHasALetterAndTabGoesDown()
    {
        QFETCH(QString, title);
        MainWindow w;
        w.show();
        const auto dialog = makeDialog(title, w);
        QVERIFY(open(*dialog));
        auto* pages = dialog->findChild<QTabWidget*>();
        for (int page = 0; page < (pages ? pages->count() : 1); ++page) {
            if (pages)
                pages->setCurrentIndex(page);
            const QStringList problems = test::keyboardProblems(*dialog);
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
            const QList<QWidget*> stops = tabStops(*dialog);
            QVERIFY(stops.size() >= 3);
            const QString order = tabOrderProblem(*dialog, stops);
            QVERIFY2(order.isEmpty(), qPrintable(order));
        }
    }

    // Enter on a push button presses that button, so only the other stops
    // are tried with it. The search has nothing to accept until it has found
    // a device (scan_dialog_test).
    void enterAppliesAndEscLeavesFromEveryField_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        for (const char* title : {"Подключение", "Параметры", "Введите пароль"})
            QTest::addRow("%s, Enter", title) << QString(title) << int(Qt::Key_Return) << int(QDialog::Accepted);
        for (const char* title : {"Подключение", "Поиск устройств", "Параметры", "Введите пароль"})
            QTest::addRow("%s, Esc", title) << QString(title) << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void enterAppliesAndEscLeavesFromEveryField()
    {
        QFETCH(QString, title);
        QFETCH(int, key);
        QFETCH(int, result);
        MainWindow w;
        w.show();
        qsizetype count = 0;
        {
            const auto dialog = makeDialog(title, w);
            QVERIFY(open(*dialog));
            count = tabStops(*dialog).size();
        }
        for (qsizetype i = 0; i < count; ++i) {
            const auto dialog = makeDialog(title, w);
            QVERIFY(open(*dialog));
            QWidget* stop = tabStops(*dialog)[i];
            if (key == Qt::Key_Return && qobject_cast<QPushButton*>(stop) && stop->objectName() != "btnOk")
                continue;
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, Qt::Key(key));
            QVERIFY2(!dialog->isVisible(), qPrintable(stop->objectName()));
            QCOMPARE(dialog->result(), result);
            if (auto* connection = qobject_cast<ConnectionDialog*>(dialog.get()))
                QCOMPARE(connection->ConnectConfirmed(), result == QDialog::Accepted);
        }
        QCOMPARE(m_fixture.messageTexts(), QStringList());
    }

    // Every dialog can be left by a button as well as by Esc, without
    // applying anything or connecting.
    void cancelLeavesWithoutApplying_data() { addDialogRows(); }
    void cancelLeavesWithoutApplying()
    {
        QFETCH(QString, title);
        MainWindow w;
        w.show();
        const ExchangeSettings before = w.session().line();
        const auto dialog = makeDialog(title, w);
        QVERIFY(open(*dialog));
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        const auto cancel = std::ranges::find_if(buttons, [](const QPushButton* b) { return b->text().remove('&') == "Отмена"; });
        QVERIFY(cancel != buttons.end());
        if (auto* speed = dialog->findChild<QComboBox*>("cmbSpeed"))
            speed->setCurrentText("1200");
        (*cancel)->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        if (auto* connection = qobject_cast<ConnectionDialog*>(dialog.get()))
            QVERIFY(!connection->ConnectConfirmed());
        QCOMPARE(w.session().line().speed, before.speed);
        QCOMPARE(w.state(), AppState::NotConnected);
        QCOMPARE(m_fixture.messageTexts(), QStringList());
    }

    // Under a window manager the title bar also holds an icon and three
    // buttons; the bold title font is the common one.
    void titleIsReadWhole_data() { addDialogRows(); }
    void titleIsReadWhole()
    {
        QFETCH(QString, title);
        MainWindow w;
        w.show();
        const auto dialog = makeDialog(title, w);
        QVERIFY(open(*dialog));
        QCOMPARE(dialog->windowTitle(), title);
        const QString problem = test::titleProblem(*dialog);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }
};

QTEST_MAIN(DialogKeyboardTest)
#include "dialog_keyboard_test.moc"
