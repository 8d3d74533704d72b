// "Конфигуратор полей" in the real window (offscreen).

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

#include "app/gui/main_window.h"
#include "files/gui/fields_dialog.h"
#include "gui/session.h"
#include "link/cp1251.h"
#include "support/gui/session_setup.h"
#include "support/modal_dialog.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Qt test of the fields dialog. The first slot drives it through the main window's action, and the
// others build the dialog directly on a Session.
class FieldsDialogTest : public QObject {
    Q_OBJECT

    test::WindowFixture m_fixture;

    // Opens the dialog, lets `act` work on it, and waits until it is closed.
    static void withDialog(MainWindow& w, std::function<void(FieldsDialog&)> act)
    {
        // The handler is armed before the action fires, because triggering opens the dialog and
        // returns only once it has closed.
        test::whenOpen<FieldsDialog>(std::move(act));
        w.findChild<QAction*>("NConfigFields")->trigger();
    }

    // Widgets are found by objectName, so these names must match the dialog's own.
    static QTreeWidget& list(FieldsDialog& d) { return *d.findChild<QTreeWidget*>("lstFields"); }

    static void menuItem(FieldsDialog& d, const char* name) { d.findChild<QMenu*>("ppmFields")->findChild<QAction*>(name)->trigger(); }

private slots:
    // Qt calls init and cleanup around every test slot, so each test gets a fresh fixture, folder
    // and message log.
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void applySaveAndLoad()
    {
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        // The .cfg file is saved to and loaded from this folder. Its name is the device name with
        // the space made an underscore: "X-A40 1" gives X-A40_1.cfg.
        w->session().window.dataFolder = m_fixture.dir().path().string() + "/";
        QVERIFY(w->findChild<QAction*>("NConfigFields")->isEnabled());

        // Every box cleared and applied: column 0 stays selected.
        withDialog(*w, [](FieldsDialog& d) {
            QCOMPARE(d.windowTitle(), QString("Конфигуратор полей"));
            // The simulated device gives six fields, listed in the file below.
            QCOMPARE(list(d).topLevelItemCount(), 6);
            for (int i = 0; i < list(d).topLevelItemCount(); ++i)
                list(d).topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            // Saving before OK writes the boxes as they stand, so only row 0, which cannot be
            // cleared, is saved as "#1".
            menuItem(d, "NSave");
            d.findChild<QPushButton*>("btnOk")->click();
        });
        // All boxes were cleared, yet one field stays selected: the date and time.
        QCOMPARE(int(w->session().window.fieldSelection.FixCount), 1);
        QVERIFY(w->session().window.fieldSelection.FieldItem[0].Flag);
        // The file is CP1251, with one "title#flag" line per field and CRLF endings.
        QCOMPARE(QString::fromStdString(cp1251ToUtf8(test::readFile(m_fixture.dir().path() / "X-A40_1.cfg"))),
                 QString("Дата и время#1\r\nW1 [ГДж]#0\r\nV1 [м3]#0\r\nT1 [°С]#0\r\ntраб#0\r\nСтатус#0\r\n"));

        // A loaded file changes only the boxes; closing without applying keeps the selection.
        m_fixture.dir().write("X-A40_1.cfg", utf8ToCp1251("V1 [м3]#1\r\nСтатус#1\r\n"));
        withDialog(*w, [](FieldsDialog& d) {
            menuItem(d, "NLoad");
            // Rows 2 and 5 are V1 and Статус, the two titles the file ticks.
            QCOMPARE(list(d).topLevelItem(2)->checkState(0), Qt::Checked);
            QCOMPARE(list(d).topLevelItem(5)->checkState(0), Qt::Checked);
            d.close();
        });
        // Closing without OK leaves the session untouched, so the count is still 1.
        QCOMPARE(int(w->session().window.fieldSelection.FixCount), 1);

        m_fixture.dir().write("X-A40_1.cfg", "bad\r\n");
        withDialog(*w, [](FieldsDialog& d) {
            menuItem(d, "NLoad");
            d.close();
        });
        // A malformed file gives one error message, and the dialog still closes.
        QCOMPARE(m_fixture.messages().size(), std::size_t(1));
        QCOMPARE(m_fixture.messages()[0], UserMessage::error("Повреждена структура файла.", "Внимание"));

        w->DisConnect();
        // The action is usable only while a device is connected.
        QVERIFY(!w->findChild<QAction*>("NConfigFields")->isEnabled());
    }

    // "Дата и время" is written by every export: its box stays ticked,
    // whether cleared by keyboard, by a click or by a loaded file.
    void dateAndTimeCannotBeUnticked()
    {
        Session session;
        session.window.fieldSelection = FillFieldList({"Дата и время", "W1 [ГДж]", "Статус"});
        // The stored flag is false and the file below also clears it. The dialog must still show
        // the box ticked and hand it back ticked.
        session.window.fieldSelection.FieldItem[0].Flag = false;  // as an older selection may hold it
        session.window.dataFolder = m_fixture.dir().path().string() + "/";
        test::changeDevice(session, [&](DeviceDescription& d) { d.layout.DeviceName = "X-A40 1"; });
        m_fixture.dir().write("X-A40_1.cfg", utf8ToCp1251("Дата и время#0\r\n"));
        FieldsDialog d(session);
        d.show();
        QTreeWidget& fields = list(d);
        QTreeWidgetItem& first = *fields.topLevelItem(0);
        QCOMPARE(first.checkState(0), Qt::Checked);
        // Without ItemIsUserCheckable, neither key nor mouse can toggle the row.
        QVERIFY(!(first.flags() & Qt::ItemIsUserCheckable));

        auto spaceOn = [&](int row) {
            fields.setCurrentItem(fields.topLevelItem(row));
            // Space toggles the current item, so the row is made current first.
            QTest::keyClick(fields.viewport(), Qt::Key_Space);
        };
        spaceOn(1);
        QCOMPARE(fields.topLevelItem(1)->checkState(0), Qt::Unchecked);  // the others do toggle
        spaceOn(0);
        const QRect row0 = fields.visualItemRect(&first);
        // The click lands 8 px into the row, over the check box.
        QTest::mouseClick(fields.viewport(), Qt::LeftButton, {}, QPoint(row0.left() + 8, row0.center().y()));
        menuItem(d, "NLoad");
        QCOMPARE(first.checkState(0), Qt::Checked);
        // Loading "Дата и время#0" is a valid file, so no message is raised.
        QVERIFY(m_fixture.messages().empty());
        d.findChild<QPushButton*>("btnOk")->click();
        // OK writes the flag back as true, replacing the false the session began with.
        QVERIFY(session.window.fieldSelection.FieldItem[0].Flag);
    }

    void saveTellsTheFileInTheStatusBar()
    {
        Session session;
        session.window.fieldSelection = FillFieldList({"Дата и время", "W1 [ГДж]"});
        session.window.dataFolder = m_fixture.dir().path().string() + "/";
        test::changeDevice(session, [&](DeviceDescription& d) { d.layout.DeviceName = "X-A40 1"; });
        // The dialog reports the save through its parent's status bar, so it is given a
        // QMainWindow as parent.
        QMainWindow main;
        FieldsDialog d(session, &main);
        d.show();
        menuItem(d, "NSave");
        const QString file = QString::fromStdString((m_fixture.dir().path() / "X-A40_1.cfg").string());
        QVERIFY(QFile::exists(file));
        // The message names the full path of the file written.
        QCOMPARE(main.statusBar()->currentMessage(), "Набор полей сохранён в файл " + file);
    }
};

QTEST_MAIN(FieldsDialogTest)
#include "fields_dialog_test.moc"
