// The service dialogs and the chart window by keyboard alone (offscreen):
// every control reached with Alt, Esc closing, Enter confirming where a
// dialog has something to confirm, and each title wide enough to be read.

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

#include "acquire/gui/date_time_dialog.h"
#include "archive/gui/archive_dialog.h"
#include "archive/gui/parameter_window.h"
#include "files/gui/chart_window.h"
#include "files/gui/fields_dialog.h"
#include "gui/worker_runner.h"
#include "gui/session.h"
#include "support/window_checks.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// What the windows are made of; none of them talks to a device here.
struct Parts {
    Session session;
    WorkerRunner runner{session.link};
    Parts() { session.window.fieldSelection = FillFieldList({"Дата и время", "W1 [ГДж]", "V1 [м3]", "Статус"}); }
};

using Factory = std::function<std::unique_ptr<QWidget>(Parts&)>;

std::vector<ChartSeries> oneLine()
{
    return {ChartSeries{1, "W1 [ГДж]", "ГДж", {{{45351.0, 1.5}, {45351.5, 2.5}}}}};
}

const std::map<QString, Factory>& windows()
{
    static const std::map<QString, Factory> all = {
        {"clock",
         [](Parts& p) {
             return std::make_unique<ClockDialog>(p.session, p.runner, QDate(2026, 12, 13), QTime(9, 14, 5));
         }},
        {"archive range", [](Parts&) { return std::make_unique<ArchiveDialog>(); }},
        {"device parameters", [](Parts& p) { return std::make_unique<ParameterWindow>(p.session, p.runner); }},
        {"field selection", [](Parts& p) { return std::make_unique<FieldsDialog>(p.session); }},
        {"chart", [](Parts&) { return std::make_unique<ChartWindow>(oneLine()); }},
    };
    return all;
}

bool shownAndActive(QWidget& window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

}  // namespace

class WindowKeysTest : public QObject {
    Q_OBJECT

    test::WindowFixture m_fixture;

    static void everyWindow()
    {
        QTest::addColumn<QString>("window");
        for (const auto& [name, factory] : windows())
            QTest::newRow(qPrintable(name)) << name;
    }

    static void dialogsThatApply()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("archive range") << "archive range";
        QTest::newRow("field selection") << "field selection";
    }

    // The dialog, shown and active, with the session's third field unticked
    // beforehand; null if it did not become active.
    static std::unique_ptr<QDialog> shownUntickingAField(const QString& window, Parts& parts)
    {
        parts.session.window.fieldSelection.FieldItem[2].Flag = false;
        std::unique_ptr<QDialog> dialog(qobject_cast<QDialog*>(windows().at(window)(parts).release()));
        return dialog && shownAndActive(*dialog) ? std::move(dialog) : nullptr;
    }

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void everyControlHasItsOwnAltLetter_data() { everyWindow(); }
    void everyControlHasItsOwnAltLetter()
    {
        QFETCH(QString, window);
        Parts parts;
        const auto w = windows().at(window)(parts);
        w->show();
        const QStringList problems = test::keyboardProblems(*w);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    }

    // Under a window manager the title bar shows the title beside the
    // window's icon and buttons; a narrow window cuts the title short.
    void titleIsReadWhole_data() { everyWindow(); }
    void titleIsReadWhole()
    {
        QFETCH(QString, window);
        Parts parts;
        const auto w = windows().at(window)(parts);
        w->show();
        const QString problem = test::titleProblem(*w);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    void escapeClosesWithoutConfirming_data() { everyWindow(); }
    void escapeClosesWithoutConfirming()
    {
        QFETCH(QString, window);
        Parts parts;
        const auto w = windows().at(window)(parts);
        QVERIFY(shownAndActive(*w));
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : w.get();
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
        if (auto* dialog = qobject_cast<QDialog*>(w.get()))
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(parts.runner.idle());
        QVERIFY(m_fixture.messages().empty());
    }

    // Enter from the first field confirms what the dialog is for; the clock
    // dialog's Enter, which sends the clock, is tried against a device in
    // acquire/gui/date_time_dialog_test.cpp.
    void enterConfirms_data() { dialogsThatApply(); }
    void enterConfirms()
    {
        QFETCH(QString, window);
        Parts parts;
        const auto dialog = shownUntickingAField(window, parts);
        QVERIFY(dialog);
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(m_fixture.messages().empty());
        if (window == "field selection")
            QCOMPARE(int(parts.session.window.fieldSelection.FixCount), 3);  // the boxes were applied
    }

    // A dialog that applies something can also be left by a button.
    void cancelButtonLeaves_data() { dialogsThatApply(); }
    void cancelButtonLeaves()
    {
        QFETCH(QString, window);
        Parts parts;
        const auto dialog = shownUntickingAField(window, parts);
        QVERIFY(dialog);
        auto* cancel = dialog->findChild<QPushButton*>("btnCancel");
        QVERIFY(cancel && cancel->isVisible());
        QCOMPARE(cancel->text().remove('&'), QString("Отмена"));
        if (auto* fields = dialog->findChild<QTreeWidget*>())
            fields->topLevelItem(2)->setCheckState(0, Qt::Checked);
        cancel->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!parts.session.window.fieldSelection.FieldItem[2].Flag);
        QVERIFY(m_fixture.messages().empty());
    }

    // The parameter editor has no default: Enter ends an edit in a grid and
    // must never read over the edits or write to the device, also after a
    // button has had the focus.
    void enterInAParameterGridStartsNothing()
    {
        Parts parts;
        ParameterWindow editor(parts.session, parts.runner);
        QVERIFY(shownAndActive(editor));
        auto* grid = editor.findChild<QTableWidget*>("stgMain");
        for (const char* button : {"btnMCURead", "btnMCUWrite"}) {
            editor.findChild<QWidget*>(button)->setFocus();
            grid->setFocus();
            grid->setCurrentCell(0, 1);
            QTest::keyClick(grid, Qt::Key_Return);
            QVERIFY(editor.isVisible());
            QVERIFY2(parts.runner.idle(), button);
            QVERIFY2(m_fixture.messages().empty(), button);
        }
    }
};

QTEST_MAIN(WindowKeysTest)
#include "window_keys_test.moc"
