// The service password in front of the parameter editor (offscreen).

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include "app/gui/main_window.h"
#include "app/gui/password_dialog.h"
#include "archive/gui/parameter_window.h"
#include "gui/session.h"
#include "support/gui/session_setup.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

// Registering DeviceModel as a metatype lets it serve as a QTest data column, through addColumn
// and QFETCH, in the data-driven test below.
Q_DECLARE_METATYPE(orvanic::DeviceModel)

namespace {

// Notes the parameter editor when it opens, while this object lives, and
// closes it at once.
class EditorWatch {
public:
    // The clock starts here and restartClock resets it, so openedAfterMs counts from whichever
    // came last. The 10 ms timer keeps firing in any running event loop, including the editor's
    // own modal loop.
    EditorWatch()
    {
        // Each tick looks at the active modal widget. When it is a ParameterWindow, the tick
        // records the elapsed time and the tab count of "pgcMCUParam", then rejects the editor so
        // its modal run ends and the test can go on.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto* editor = qobject_cast<ParameterWindow*>(QApplication::activeModalWidget())) {
                m_openedAfterMs = m_clock.elapsed();
                m_pages = editor->findChild<QTabWidget*>("pgcMCUParam")->count();
                editor->reject();
            }
        });
        m_clock.start();
        m_timer.start(10);
    }

    void restartClock() { m_clock.start(); }
    // A value of 0 ms still counts as opened, because only the initial -1 means "not seen".
    bool opened() const { return m_openedAfterMs >= 0; }
    qint64 openedAfterMs() const { return m_openedAfterMs; }
    int pages() const { return m_pages; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // -1 is the "never opened" mark that opened() tests against.
    qint64 m_openedAfterMs = -1;
    int m_pages = 0;
};

}  // namespace

class PasswordTest : public QObject {
    Q_OBJECT

private:
    // init sets the fixture up before each test function and cleanup tears it down after. Every
    // test that uses messages() expects it to be empty, meaning no message box was raised.
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // Button and check box texts are compared with '&' removed, so the mnemonic markers don't
    // matter. Typing "abc" in Password echo mode must display exactly three asterisks.
    void dialogLooks()
    {
        Session session;
        PasswordDialog dialog(session);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QString("Введите пароль"));
        // Wider than 192 only as far as the title needs.
        QCOMPARE(dialog.height(), 86);
        QVERIFY(dialog.width() >= 192);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.findChild<QPushButton*>("btnOk")->text().remove('&'), QString("Подтвердить"));
        QCOMPARE(dialog.findChild<QPushButton*>("btnCancel")->text().remove('&'), QString("Отмена"));
        auto* show = dialog.findChild<QCheckBox*>("ckbPasswd");
        QCOMPARE(show->text().remove('&'), QString("Показать символы"));
        QVERIFY(!show->isChecked());
        auto* edit = dialog.findChild<QLineEdit*>("edtPasswd");
        QVERIFY(edit->text().isEmpty());
        QTest::keyClicks(edit, "abc");
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->displayText(), QString("***"));
    }

    // The pass column is the expected passwordAccepted as an int. The rows show that mcuA40,
    // mcuC103 and none share one entry while mcuB8 has its own, and that mcuB9 doesn't take the B8
    // entry. The match is exact: a change of case, a leading or trailing space, a prefix and an
    // empty entry are all refused, and Cancel never accepts, even with the right text.
    void acceptsOnlyThePasswordOfTheConnectedModel_data()
    {
        QTest::addColumn<DeviceModel>("model");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("pass");
        QTest::newRow("B8, its own") << DeviceModel::mcuB8 << "K*P*W*" << "btnOk" << 1;
        QTest::newRow("B8, the others'") << DeviceModel::mcuB8 << "B*X*Q*" << "btnOk" << 0;
        QTest::newRow("B8, lower case") << DeviceModel::mcuB8 << "k*p*w*" << "btnOk" << 0;
        QTest::newRow("A40") << DeviceModel::mcuA40 << "B*X*Q*" << "btnOk" << 1;
        QTest::newRow("A40, the B8's") << DeviceModel::mcuA40 << "K*P*W*" << "btnOk" << 0;
        QTest::newRow("C10.3") << DeviceModel::mcuC103 << "B*X*Q*" << "btnOk" << 1;
        QTest::newRow("B9 is not B8") << DeviceModel::mcuB9 << "K*P*W*" << "btnOk" << 0;
        QTest::newRow("none") << DeviceModel::none << "B*X*Q*" << "btnOk" << 1;
        QTest::newRow("none, the B8's") << DeviceModel::none << "K*P*W*" << "btnOk" << 0;
        QTest::newRow("one letter's case") << DeviceModel::mcuA40 << "B*x*Q*" << "btnOk" << 0;
        QTest::newRow("trailing space") << DeviceModel::mcuA40 << "B*X*Q* " << "btnOk" << 0;
        QTest::newRow("leading space") << DeviceModel::mcuA40 << " B*X*Q*" << "btnOk" << 0;
        QTest::newRow("a part") << DeviceModel::mcuA40 << "B*X*Q" << "btnOk" << 0;
        QTest::newRow("empty") << DeviceModel::mcuA40 << "" << "btnOk" << 0;
        QTest::newRow("cancel, right entry") << DeviceModel::mcuA40 << "B*X*Q*" << "btnCancel" << 0;
    }

    void acceptsOnlyThePasswordOfTheConnectedModel()
    {
        QFETCH(DeviceModel, model);
        QFETCH(QString, entry);
        QFETCH(QString, button);
        QFETCH(int, pass);
        Session session;
        // Only the model of the session's device is changed before the dialog is built, so the
        // dialog judges the entry against that model.
        test::changeDevice(session, [&](DeviceDescription& d) { d.model = model; });
        PasswordDialog dialog(session);
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit*>("edtPasswd"), entry);
        dialog.findChild<QPushButton*>(button)->click();
        // Either button has to close the dialog, whatever the outcome.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(int(session.window.passwordAccepted), pass);
        QVERIFY(m_fixture.messages().empty());
    }

    // Toggling the check box only switches the echo mode; the text and the cursor position survive
    // both toggles.
    void showingTheCharactersKeepsTheEntry()
    {
        Session session;
        PasswordDialog dialog(session);
        dialog.show();
        auto* edit = dialog.findChild<QLineEdit*>("edtPasswd");
        auto* show = dialog.findChild<QCheckBox*>("ckbPasswd");
        QTest::keyClicks(edit, "B*X*Q*");
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Normal);
        QCOMPARE(edit->displayText(), QString("B*X*Q*"));
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->text(), QString("B*X*Q*"));
        QTest::keyClicks(edit, "x");  // typing goes on where it was
        QCOMPARE(edit->text(), QString("B*X*Q*x"));
    }

    void theEditorOpensWithinASecondOfACorrectPasswordOnly_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("opens");
        QTest::newRow("correct") << "B*X*Q*" << true;
        QTest::newRow("wrong") << "K*P*W*" << false;
    }

    // The watch is built before the action is triggered, so its timer is already running when the
    // editor's modal loop starts.
    void theEditorOpensWithinASecondOfACorrectPasswordOnly()
    {
        QFETCH(QString, entry);
        QFETCH(bool, opens);
        test::SimProcess sim;
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        w->show();
        EditorWatch editor;
        QPoint offCentre;
        // The handler measures the dialog's centre against the window's centre, enters the
        // password and clicks OK. It then restarts the watch clock, so openedAfterMs counts from
        // the OK click.
        test::whenOpen<PasswordDialog>([&](PasswordDialog& d) {
            offCentre = d.frameGeometry().center() - w->frameGeometry().center();
            QTest::keyClicks(d.findChild<QLineEdit*>("edtPasswd"), entry);
            d.findChild<QPushButton*>("btnOk")->click();
            editor.restartClock();
        });
        w->findChild<QAction*>("btnMCUParam")->trigger();
        // Up to 4 px of Manhattan distance is allowed between the two centres. On failure the
        // message prints the x and y offset.
        QVERIFY2(offCentre.manhattanLength() <= 4, qPrintable(QString("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
        if (opens) {
            // Until it opens, nothing may start an exchange that would run under it.
            QVERIFY(editor.opened() || !w->findChild<QAction*>("btnCurrentData")->isEnabled());
            // The wait allows up to 3 s, but the next check requires the editor to appear within
            // 1200 ms of the OK click.
            QTRY_VERIFY_WITH_TIMEOUT(editor.opened(), 3000);
            QVERIFY2(editor.openedAfterMs() <= 1200, qPrintable(QString::number(editor.openedAfterMs())));
            QCOMPARE(editor.pages(), 4);
        } else {
            // Nothing was started that could still open it.
            QVERIFY(w->runner().idle());
            QVERIFY(!editor.opened());
        }
        // Both rows expect the flag to be false here, so after a correct entry it does not stay
        // set once the editor has closed.
        QVERIFY(!w->session().window.passwordAccepted);
        // Once the editor has been and gone, the device commands are back.
        QTRY_VERIFY(w->findChild<QAction*>("btnCurrentData")->isEnabled());
        QVERIFY(w->findChild<QAction*>("btnMCUParam")->isEnabled());
        QVERIFY(m_fixture.messages().empty());
    }
};

QTEST_MAIN(PasswordTest)
#include "password_dialog_test.moc"
