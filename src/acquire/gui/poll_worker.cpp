/*
 * Runs the poll loop on a worker thread. Each pass polls once, tracks which kind of row is on
 * show, hands a copy of the texts to the window, and then waits the interval.
 */
#include "acquire/gui/poll_worker.h"

#include "acquire/gui/regional_format.h"
#include "gui/run_on_gui.h"

namespace orvanic::gui {

PollWorker::PollWorker(Link& link, std::shared_ptr<const DeviceDescription> device, PollKind kind,
                       std::atomic<bool>& flag, QObject* gui, ShowResult show)
    : m_link(link)
    , m_device(std::move(device))
    , m_kind(kind)
    , m_flag(flag)
    , m_gui(gui)
    , m_show(std::move(show))
{
}

void PollWorker::run()
{
    const std::string separator = decimalSeparator().toStdString();
    while (m_flag) {
        const PollResult result =
            pollDevice(m_link, m_device->layout, m_kind, separator, [] { return rowCaptionNow().toStdString(); }, m_sFields);
        if (result.received == ReceiveResult::Received)
            m_shown = rowOnShow(result.row, m_shown);
        // Interrupted ends the loop but leaves the flag as it is, unlike no answer.
        if (result.received == ReceiveResult::Interrupted)
            break;
        if (result.received == ReceiveResult::NoAnswer) {
            // The poll ends here; the window says why once it has ended.
            m_noAnswer = true;
            m_flag = false;
            break;
        }
        const RowTexts row = m_sFields;
        runOnGui(m_gui, [this, &row, kind = m_shown] { m_show(row, kind); });
        // The flag is read again because it may have been cleared while the row was shown; a pause
        // that returns false also ends the loop.
        if (!m_flag || !m_link.transport().pause(result.interval))
            break;
    }
}

}  // namespace orvanic::gui
