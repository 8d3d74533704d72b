// "Монитор обмена" in the real window (offscreen), against the simulated
// device: the frames of a connection and a poll, byte for byte, with the
// exchange log off; pause, clear and copy; long frames wrapped, the
// window's place and its keys.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>
#include <memory>

#include "acquire/poll_exchange.h"
#include "app/gui/main_window.h"
#include "link/crc.h"
#include "link/frame_text.h"
#include "link/gui/exchange_monitor_window.h"
#include "support/window_checks.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// The simulator's own description, in the device code page.
const std::string kExampleText = std::string("1234|X-A40 1|W1|V1|T1|") + "\x74\xE0\xA0\xA1" + "|S|" + "\x8E\xA1\xE0\xEB\xA2"
    + "|" + "\x8F\xA5\xE0\xA5\xA3\xE0\xE3\xA7\xAA\xA0";

// The simulator's identification answer at address 0: 10 01 0 0, the
// text, 10 03 and the checksum over everything after the first two bytes.
std::vector<std::uint8_t> identificationAnswerBytes()
{
    std::vector<std::uint8_t> answer = {0x10, 0x01, 0x00, 0x00};
    answer.insert(answer.end(), kExampleText.begin(), kExampleText.end());
    answer.insert(answer.end(), {0x10, 0x03});
    const std::uint16_t crc = CRC16Str(std::span(answer).subspan(2));
    answer.insert(answer.end(), {lowByte(crc), highByte(crc)});
    return answer;
}

QString hex(const std::vector<std::uint8_t>& bytes)
{
    return QString::fromStdString(hexBytes(bytes));
}

QStringList lines(const QPlainTextEdit& view)
{
    return view.toPlainText().split('\n', Qt::SkipEmptyParts);
}

// A line without its time stamp, which is checked for its form only.
QString withoutTime(const QString& line)
{
    static const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$");
    return time.match(line.left(12)).hasMatch() ? line.mid(12) : "no time stamp: " + line;
}

}  // namespace

class ExchangeMonitorTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void showsEveryFrameOfTheLink()
    {
        test::SimProcess sim;
        m_fixture.writeSettings(sim.portPath(), 0);
        auto w = std::make_unique<MainWindow>();
        w->findChild<QAction*>("NMonitor")->trigger();
        auto* monitor = w->findChild<ExchangeMonitorWindow*>();
        QVERIFY(monitor && monitor->isVisible());
        auto& view = *monitor->findChild<QPlainTextEdit*>("memFrames");

        // The identification, own protocol, address 0.
        QVERIFY(test::WindowFixture::connectTo(*w, sim.portPath()));
        QTRY_COMPARE(lines(view).size(), 2);
        QCOMPARE(withoutTime(lines(view)[0]), "  →   11 байт   10 60 00 00 10 01 E0 10 03 4C 37");
        QCOMPARE(withoutTime(lines(view)[1]), "  ←   53 байта  " + hex(identificationAnswerBytes()));
        QVERIFY(!QFile::exists("QN.log"));

        // Paused, the view stands still while a poll goes on.
        monitor->findChild<QPushButton*>("btnPause")->click();
        const QString before = view.toPlainText();
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->table().rowCount(), 1);
        // The poll's second request: its first exchange went by a poll
        // interval ago, while the view was paused.
        QTRY_VERIFY(sim.requestsHeard() >= 3);
        QCOMPARE(view.toPlainText(), before);
        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);

        // On resume the poll's frames follow at once. The stop may have cut
        // the last exchange short, leaving its request without an answer.
        monitor->findChild<QPushButton*>("btnPause")->click();
        const QStringList all = lines(view);
        QVERIFY2(all.size() >= 4, qPrintable(all.join('\n')));
        const auto request = pollRequest(Protocol::Own, PollKind::Current, 0, w->session().device().layout.CountFields);
        QCOMPARE(withoutTime(all[2]), "  →   " + QString::fromStdString(byteCountText(request.size())) + "   " + hex(request));
        QVERIFY2(withoutTime(all[3]).startsWith("  ←  "), qPrintable(all[3]));
        QCOMPARE(all.mid(0, 2), before.split('\n'));

        monitor->findChild<QPushButton*>("btnCopy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), view.toPlainText());
        monitor->findChild<QPushButton*>("btnClear")->click();
        QCOMPARE(view.toPlainText(), QString());

        // Closed, the monitor keeps nothing, and opens again empty.
        monitor->close();
        QTRY_VERIFY(!w->findChild<ExchangeMonitorWindow*>());
        QVERIFY(!w->session().link.monitor.watching());
        w->findChild<QAction*>("NMonitor")->trigger();
        QVERIFY(w->session().link.monitor.watching());
        w->DisConnect();
    }

    void longFramesWrapBesideTheMainWindow()
    {
        MainWindow w;
        QVERIFY(test::showActive(w));
        w.findChild<QAction*>("NMonitor")->trigger();
        auto* monitor = w.findChild<ExchangeMonitorWindow*>();
        QVERIFY(monitor && QTest::qWaitFor([&] { return QApplication::activeWindow() == monitor; }));

        // The main window's menu and tool bar stay in sight.
        const QRect mainFrame = w.frameGeometry();
        const int tableTop = w.centralWidget()->mapToGlobal(QPoint(0, 0)).y();
        const QRect menuAndTools(mainFrame.topLeft(), QPoint(mainFrame.right(), tableTop - 1));
        QVERIFY2(!monitor->frameGeometry().intersects(menuAndTools),
            qPrintable(QString("monitor at %1,%2").arg(monitor->x()).arg(monitor->y())));

        // The longest frame there is: read whole without scrolling sideways.
        const std::vector<std::uint8_t> frame(500, 0xA5);
        w.session().link.monitor.record(FrameDirection::Received, frame);
        auto& view = *monitor->findChild<QPlainTextEdit*>("memFrames");
        QTRY_COMPARE(lines(view).size(), 1);
        QVERIFY(lines(view)[0].endsWith(hex(frame)));
        const QTextBlock block = view.document()->firstBlock();
        QVERIFY2(block.layout()->lineCount() > 1, "not wrapped");
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            QVERIFY(block.layout()->lineAt(i).naturalTextWidth() <= view.viewport()->width());
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);

        const QStringList problems = test::keyboardProblems(*monitor);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!w.findChild<ExchangeMonitorWindow*>());
    }
};

QTEST_MAIN(ExchangeMonitorTest)
#include "exchange_monitor_test.moc"
