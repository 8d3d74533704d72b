// A poll in the real window (offscreen) over a line whose device goes away
// in the middle of an answer: the operator sees the garbled answer's row and
// a message, the command ends, connecting again says the port is gone, and
// the window connects to a device afterwards; a device that comes back is
// connected again by the next command. Every line fault, for every
// command, is run against the exchanges themselves in
// link/line_contract_test.cpp; this shows one reaching the main window.

#include <QAction>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QtTest>
#include <memory>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "link/identification.h"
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

    // A device that went (cable out, power off) and came back: the poll ends
    // with no answer and the header says so; the next command connects again
    // first, in vain while the device is away, and then with the device back
    // it identifies it once more and its rows come.
    void deviceBackAfterARestart()
    {
        const std::string port = (m_fixture.dir().path() / "ttyMVU").string();
        auto sim = std::make_unique<test::SimProcess>(std::vector<std::string>{"--link", port});
        m_fixture.writeSettings(port, 0);
        auto w = std::make_unique<MainWindow>();
        QVERIFY(test::WindowFixture::connectTo(*w, port));
        const QString banner = w->header().text();
        QVERIFY(banner.startsWith("Подключено устройство"));
        sim.reset();

        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.messageTexts(), QStringList{kNoAnswer}, 8000);
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        const QString silent = "Прибор не отвечает: проверьте кабель и питание. Следующая команда подключит его заново";
        QCOMPARE(w->header().text(), silent);

        // Still away: the attempt fails, says so, and the window goes on.
        m_messages.clear();
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QCOMPARE(w->state(), AppState::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), std::size_t(1), 8000);
        const QString tried = QString("порт %1, адрес %2, протокол Orvanic").arg(QString::fromStdString(port)).arg(w->session().line().address);
        QCOMPARE(m_fixture.messageTexts(), QStringList{"Порт либо отсутствует, либо занят другим устройством.\n"
                                                       "Повторное подключение не удалось: " + tried
                                                       + ". Проверьте кабель и питание прибора и повторите команду. / Сообщение об ошибке"});
        QCOMPARE(w->state(), AppState::ConnectedIdle);
        QCOMPARE(w->header().text(), silent);
        QVERIFY(w->findChild<QAction*>("btnCurrentData")->isEnabled());

        m_messages.clear();
        const std::filesystem::path record = m_fixture.dir().path() / "requests.txt";
        const test::SimProcess back({"--link", port, "--record", record.string()});
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(w->table().rowCount(), 1, 6000);
        QCOMPARE(w->state(), AppState::CurrentDataPolling);
        QCOMPARE(w->header().text(), banner);
        QCOMPARE(w->statusBar()->currentMessage(), "Связь с прибором восстановлена: " + tried + ".");
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        // The identification first, then the poll.
        const std::vector<std::uint8_t> identify = identificationRequest(Protocol::Own, w->session().line().address);
        const QByteArray identifyHex = QByteArray(reinterpret_cast<const char*>(identify.data()), qsizetype(identify.size())).toHex(' ').toUpper();
        QCOMPARE(QString::fromStdString(test::readFile(record)).section('\n', 0, 0), QString::fromLatin1(identifyHex));
        QVERIFY(back.requestsHeard() >= 2);
        QVERIFY(m_messages.empty());
    }
};

QTEST_MAIN(LineFaultsTest)
#include "line_faults_test.moc"
