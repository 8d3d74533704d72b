// The worker runner, with workers that only wait on the port as an exchange
// waits for its answer: no device is needed, and a wait cut short by a stop
// shows as such.

#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>
#include <chrono>

#include "gui/worker_runner.h"
#include "gui/session.h"

using namespace orvanic;
using namespace orvanic::gui;
using namespace std::chrono_literals;

namespace {

class WaitingWorker : public QThread {
public:
    WaitingWorker(Link& link, std::chrono::milliseconds wait)
        : m_link(link)
        , m_wait(wait)
    {
    }
    // Read by `ended`, after the runner has handed the worker's writes over.
    bool waitedFully = false;

protected:
    void run() override { waitedFully = m_link.transport().pause(m_wait); }

private:
    Link& m_link;
    std::chrono::milliseconds m_wait;
};

}  // namespace

class WorkerRunnerTest : public QObject {
    Q_OBJECT

private slots:
    // Two windows on one port: the editor reads just after the main window
    // has stopped its poll. The stop must end the poll at once and must not
    // cut the read short, and the port is left as a next exchange needs it.
    void aWorkerStartedWhileAStopEndsIsHeldBackUntilThen()
    {
        Session session;
        WorkerRunner runner(session.link);
        QSignalSpy allEnded(&runner, &WorkerRunner::allEnded);
        QObject mainWindow;
        QObject editor;
        auto* poll = new WaitingWorker(session.link, 10s);
        auto* read = new WaitingWorker(session.link, 50ms);
        QStringList ended;
        bool pollWaitedFully = true;
        bool readWaitedFully = false;
        runner.start(poll, &mainWindow, [&] {
            pollWaitedFully = poll->waitedFully;
            ended << "poll";
        });
        QTest::qWait(50);
        QElapsedTimer stopping;
        stopping.start();
        runner.stop();
        runner.start(read, &editor, [&] {
            readWaitedFully = read->waitedFully;
            ended << "read";
        });
        QVERIFY(runner.busy(&editor));
        QTRY_VERIFY_WITH_TIMEOUT(runner.idle(), 2000);
        QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
        QCOMPARE(ended, (QStringList{"poll", "read"}));
        QVERIFY(!pollWaitedFully);
        QVERIFY(readWaitedFully);
        QCOMPARE(allEnded.count(), 1);
        QVERIFY(!session.link.transport().interrupted());
    }

    // A window its worker still hands results to is deleted only once the
    // worker has ended; a window already gone gets no `ended`.
    void windowsThatCloseBeforeTheirWorkers()
    {
        Session session;
        WorkerRunner runner(session.link);
        QPointer<QObject> dialog = new QObject;
        QPointer<QObject> gone = new QObject;
        bool dialogEnded = false;
        bool goneEnded = false;
        runner.start(new WaitingWorker(session.link, 300ms), dialog, [&] { dialogEnded = !dialog.isNull(); });
        runner.start(new WaitingWorker(session.link, 100ms), gone, [&] { goneEnded = true; });
        runner.deleteWhenEnded(dialog);
        delete gone;
        QTest::qWait(150);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 2000);
        QVERIFY(dialogEnded);
        QVERIFY(!goneEnded);
        QVERIFY(runner.idle());
    }
};

QTEST_MAIN(WorkerRunnerTest)
#include "worker_runner_test.moc"
