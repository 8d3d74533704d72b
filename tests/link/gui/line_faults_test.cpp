// A poll in the real window (offscreen) over a line whose device goes away
// in the middle of an answer: the operator sees the garbled answer's row and
// a message, the command ends, connecting again says the port is gone, and
// the window connects to a device afterwards. Every line fault, for every
// command, is run against the exchanges themselves in
// link/line_contract_test.cpp; this shows one reaching the main window.

#include <QAction>
#include <QElapsedTimer>
#include <QtTest>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "support/clock_dialogs.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

const QString kCrcRow = "Ошибка CRC";

const QString kNoAnswer = "Устройство не отвечает. / Сообщение об ошибке";

// Every row the table is given, in order: message rows by their caption,
// data rows as "*" and their first five cells (poll captions are the time).
void recordRows(MainWindow& w, QStringList& shown)
{
    QObject::connect(&w.table(), &QAbstractItemModel::rowsInserted, &w.table(), [&w, &shown](const QModelIndex&, int first, int) {
        const ResultTableModel::Row& row = w.table().rows()[static_cast<std::size_t>(first)];
        shown << (row.cells.isEmpty() ? row.caption : "* " + row.cells.mid(0, 5).join('|'));
    });
}

}  // namespace

class LineFaultsTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void deviceVanishesMidAnswer_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("message");
        // What came before the device went is a garbled answer; the poll's
        // next request then finds the port gone. The other faults, and this
        // one for Modbus and the clock, are the exchange tests'
        // (link/line_contract_test.cpp).
        QTest::newRow("poll, own") << 0 << "CurrentData" << QStringList{kCrcRow} << kNoAnswer;
    }

    void deviceVanishesMidAnswer()
    {
        QFETCH(int, protocol);
        QFETCH(QString, command);
        QFETCH(QStringList, rows);
        QFETCH(QString, message);
        // Through a link, as a port name that goes with the device.
        const std::string port = (m_fixture.dir().path() / "ttyMVU").string();
        test::SimProcess sim({"--link", port}, "fault request=2 vanish\n");
        m_fixture.writeSettings(port, protocol);
        QStringList shown;
        auto w = std::make_unique<MainWindow>();
        QVERIFY(test::WindowFixture::connectTo(*w, port));
        recordRows(*w, shown);

        test::ClockDialogs dialogs;  // none may open
        QElapsedTimer timer;
        timer.start();
        w->findChild<QAction*>("btn" + command)->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!m_messages.empty(), 12000);
        // A port that is gone is not waited on: no 5 s of silence after the
        // broken answer, no 4 s for the next one.
        QVERIFY2(timer.elapsed() < 4500, qPrintable(QString::number(timer.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ConnectedIdle, 1000);
        QCOMPARE(shown, rows);
        QCOMPARE(m_fixture.messageTexts(), QStringList{message});
        QCOMPARE(dialogs.shown().size(), 0);

        // Connecting again to the device that went says so.
        m_messages.clear();
        w->findChild<QAction*>("btnDisconnect")->trigger();
        QVERIFY(!test::WindowFixture::connectTo(*w, port));
        const QString tried = QString("Подключение: порт %1, адрес %2, протокол Orvanic.")
                                  .arg(QString::fromStdString(port))
                                  .arg(w->session().line().address);
        QCOMPARE(m_fixture.messageTexts(),
                 QStringList{"Порт либо отсутствует, либо занят другим устройством.\n" + tried + " / Сообщение об ошибке"});
        QCOMPARE(test::WindowFixture::usableAgain(*w), QString());
    }
};

QTEST_MAIN(LineFaultsTest)
#include "line_faults_test.moc"
