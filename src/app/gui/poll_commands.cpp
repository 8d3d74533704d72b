/*
 * Runs the poll and clock-read commands on the main window's worker runner. Each poll command
 * toggles. A first call passes the reconnect and unsaved-table checks, raises the session's
 * polling flag, sets the window state and starts a current or screen worker whose answers replace
 * the table's single row. A second call clears the flag and stops the runner, and pollEnded then
 * restores the idle state. The clock read starts a worker, sorts its outcome in clockReadEnded,
 * and for a valid reading keeps m_clockReading set while the clock dialog is open.
 */
#include "app/gui/poll_commands.h"

#include <QDateTime>

#include "acquire/device_clock.h"
#include "acquire/gui/date_time_dialog.h"
#include "acquire/gui/date_time_worker.h"
#include "acquire/gui/poll_worker.h"
#include "app/gui/connection_commands.h"
#include "app/gui/main_window.h"
#include "app/gui/unsaved_table.h"
#include "gui/message_box.h"

namespace orvanic::gui {

void PollCommands::ReadCurrentData()
{
    togglePoll(PollKind::Current);
}

void PollCommands::ReadScreenData()
{
    togglePoll(PollKind::Screen);
}

void PollCommands::togglePoll(PollKind kind)
{
    Session& session = m_window.session();
    const bool current = kind == PollKind::Current;
    // Each kind has its own session flag, so Current and Screen each start and stop only their own
    // poll.
    std::atomic<bool>& flag = current ? session.window.currentPolling : session.window.screenPolling;
    if (flag) {
        flag = false;  // the stop: the poll's wait is woken and it ends
        m_window.runner().stop();
        return;
    }
    if (m_poll)
        return;  // the stopped poll is still finishing
    // Connecting again first: the command comes back here, and asks then.
    if (m_window.connection().reconnectFirst([this, kind] { togglePoll(kind); }))
        return;
    if (!m_window.unsavedTable().mayReplaceByPoll())
        return;  // the table stays
    // The flag is raised only after every check has passed, so a pending reconnect or a kept table
    // leaves no poll marked as running.
    flag = true;
    // Each answer replaces the table's only row; RowKind::Data decides whether it gets value cells
    // or shows as a message row.
    const auto show = [this](const RowTexts& t, RowKind rowKind) { m_window.results().showOnly(t, rowKind == RowKind::Data); };
    PollWorker* worker = current ? static_cast<PollWorker*>(new CurrentPollWorker(session, &m_window, show))
                                 : new ScreenPollWorker(session, &m_window, show);
    m_window.setState(current ? AppState::CurrentDataPolling : AppState::ScreenDataPolling);
    m_window.results().captionExtraColumns(QString::fromUtf8(kPollHourColumn), QString::fromUtf8(kPollCountColumn));
    // Held until pollEnded, so a toggle made while a stopped poll is still finishing finds it and
    // does nothing.
    m_poll = worker;
    // The end callback captures the worker pointer and hands it to pollEnded when the runner
    // reports the worker finished.
    m_window.runner().start(worker, &m_window, [this, worker] { pollEnded(*worker); });
}

void PollCommands::pollEnded(const PollWorker& worker)
{
    m_poll = nullptr;
    // Only a polling state is returned to idle; any other state set in the meantime is kept.
    if (m_window.state() == AppState::CurrentDataPolling || m_window.state() == AppState::ScreenDataPolling)
        m_window.setState(AppState::ConnectedIdle);
    // A missing answer is reported only while the window stays open; the report also marks the
    // connection through deviceDidNotAnswer before the message.
    if (worker.noAnswer() && !m_window.closing()) {
        m_window.connection().deviceDidNotAnswer();
        showMessage(&m_window, noAnswerMessage(m_window.session().link.failureDetail()));
    }
}

void PollCommands::ReadDateTime()
{
    // A second request during a read, or while its dialog is still open, is ignored.
    if (m_clockReading)
        return;
    if (m_window.connection().reconnectFirst([this] { ReadDateTime(); }))
        return;
    m_clockReading = true;
    auto* worker = new ClockReadWorker(m_window.session(), &m_window);
    m_window.runner().start(worker, &m_window, [this, worker] { clockReadEnded(*worker); });
}

void PollCommands::clockReadEnded(const ClockReadWorker& worker)
{
    const DeviceClock clock = worker.clock();
    const ReceiveResult received = worker.received();
    // Disconnected, closing or interrupted: the read ends quietly and the command becomes
    // available again.
    if (m_window.state() == AppState::NotConnected || m_window.closing() || received == ReceiveResult::Interrupted) {
        m_clockReading = false;
        return;
    }
    if (received == ReceiveResult::NoAnswer) {
        m_clockReading = false;
        m_window.connection().deviceDidNotAnswer();
        showMessage(&m_window, noAnswerMessage(m_window.session().link.failureDetail()));
        return;
    }
    if (worker.garbled()) {
        m_clockReading = false;
        showMessage(&m_window, crcErrorMessage());
        return;
    }
    // A missing date or time, either optional being empty, counts as an invalid reading.
    if (!clock.date || !clock.time) {
        m_clockReading = false;
        showMessage(&m_window, UserMessage::error("Прибор передал неверные дату или время.", caption::kAttention));
        return;
    }
    // The read ends when the dialog has closed; the worker is done already,
    // so the set-clock frame can have the link.
    ClockDialog dialog(m_window.session(), m_window.runner(), QDate(clock.date->year, clock.date->month, clock.date->day),
                        QTime(clock.time->hour, clock.time->minute, clock.time->second), &m_window);
    dialog.exec();
    // Cleared only after exec returns, so ReadDateTime stays blocked for as long as the dialog is
    // open.
    m_clockReading = false;
}

}  // namespace orvanic::gui
