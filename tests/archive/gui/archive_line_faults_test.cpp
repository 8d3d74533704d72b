// An archive read in the real window (offscreen) with a port that goes away
// during the read: every period read gives its row, data rows hold the
// device's values, the read ends with a message, and the window connects
// again. Every line fault, for every command, is run against the exchanges
// themselves in link/line_contract_test.cpp; this shows one reaching the
// archive read's rows, and the Modbus select faults reaching them all.

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "acquire/value_texts.h"
#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "archive/gui/archive_dialog.h"
#include "sim/record_values.h"
#include "support/archive_select_faults.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

const QDate kDay(2017, 3, 5);

QString hour(int h)
{
    return QString("%1:05.03.2017").arg(h, 2, 10, QChar('0'));
}

const QString kCrcRow = "Ошибка CRC";

// Asks for the hourly archive of kDay, hours `first` to `last`.
void readHours(MainWindow& w, int first, int last)
{
    test::whenOpen<ArchiveDialog>([first, last](ArchiveDialog& d) {
        d.findChild<QDateEdit*>("edtBeginDate")->setDate(kDay);
        d.findChild<QDateEdit*>("edtEndDate")->setDate(kDay);
        d.findChild<QComboBox*>("cmbHHBegin")->setCurrentIndex(first);
        d.findChild<QComboBox*>("cmbHHEnd")->setCurrentIndex(last);
        d.findChild<QPushButton*>("btnRead")->click();
    });
    w.findChild<QAction*>("btnReadData")->trigger();
}

QStringList captions(MainWindow& w)
{
    QStringList out;
    for (const ResultTableModel::Row& row : w.table().rows())
        out << row.caption;
    return out;
}

// Data rows whose values are not the device's record of their period.
QStringList wrongValues(MainWindow& w)
{
    QStringList wrong;
    for (const ResultTableModel::Row& row : w.table().rows()) {
        if (row.cells.isEmpty())
            continue;
        const sim::ArchivePeriod period{17, 3, 5, row.caption.left(2).toInt()};
        QStringList expected;
        for (int field = 1; field <= 3; ++field)
            expected << QString::fromStdString(numberText(sim::archiveFieldValue(field, period), ","));
        if (row.cells.mid(0, 3) != expected)
            wrong << row.caption + ": " + row.cells.join('|');
    }
    return wrong;
}

}  // namespace

class ArchiveLineFaultsTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void portGoesDuringTheRead_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("rows");
        // Hours 0 and 1 come; hour 2's answer is cut off by the device going.
        // Without the port the read ends there, rather than adding a row of
        // missing data for every remaining hour of the day. The other faults,
        // and this one for Modbus and between answers, are the exchange
        // tests' (link/line_contract_test.cpp).
        QTest::newRow("mid-answer, own") << 0 << "fault request=4 vanish\n" << QStringList{hour(0), hour(1), kCrcRow};
    }

    void portGoesDuringTheRead()
    {
        QFETCH(int, protocol);
        QFETCH(QString, scenario);
        QFETCH(QStringList, rows);
        const std::string port = (m_fixture.dir().path() / "ttyMVU").string();
        test::SimProcess sim({"--link", port}, scenario.toStdString());
        m_fixture.writeSettings(port, protocol);
        auto w = std::make_unique<MainWindow>();
        QVERIFY(test::WindowFixture::connectTo(*w, port));

        QElapsedTimer timer;
        timer.start();
        readHours(*w, 0, 23);
        QTRY_COMPARE(w->state(), AppState::ArchiveRunning);
        QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ConnectedIdle, 10000);
        // No wait for answers that cannot come: 4 s each, for 21 hours.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(captions(*w), rows);
        QCOMPARE(wrongValues(*w), QStringList{});
        QCOMPARE(m_fixture.messageTexts(), QStringList{"Устройство не отвечает. / Сообщение об ошибке"});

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

    void selectGoesAstray_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("rows");
        for (const test::SelectFault& f : test::selectFaults()) {
            QStringList rows;
            for (const std::string& row : f.rows)
                rows << QString::fromStdString(row);
            QTest::newRow(f.name) << QString::fromStdString(f.scenario) << rows;
        }
    }

    // A Modbus read whose select did not take gets another period's
    // record: the period is asked again, and no row shows the record as its own.
    void selectGoesAstray()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, rows);
        const std::string port = (m_fixture.dir().path() / "ttyMVU").string();
        test::SimProcess sim({"--link", port}, scenario.toStdString());
        m_fixture.writeSettings(port, 1);
        auto w = std::make_unique<MainWindow>();
        QVERIFY(test::WindowFixture::connectTo(*w, port));
        readHours(*w, 10, 12);
        QTRY_COMPARE(w->state(), AppState::ArchiveRunning);
        QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ConnectedIdle, 15000);
        QCOMPARE(captions(*w), rows);
        QCOMPARE(wrongValues(*w), QStringList{});
        QCOMPARE(m_fixture.messageTexts(), QStringList{});
    }
};

QTEST_MAIN(ArchiveLineFaultsTest)
#include "archive_line_faults_test.moc"
