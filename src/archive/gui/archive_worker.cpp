#include "archive/gui/archive_worker.h"

#include "acquire/gui/regional_format.h"
#include "archive/archive_exchange.h"
#include "gui/run_on_gui.h"

namespace orvanic::gui {

ArchiveWorker::ArchiveWorker(Session& session, const ArchiveWalk& walk, QObject* gui, AddArchiveRow addRow)
    : m_link(session.link)
    , m_reading(session.window.archiveReading)
    , m_device(session.sharedDevice())
    , m_walk(walk)
    , m_gui(gui)
    , m_addRow(std::move(addRow))
{
}

void ArchiveWorker::run()
{
    const std::string separator = decimalSeparator().toStdString();
    while (m_reading) {
        const ArchivePeriodResult result = readArchivePeriod(m_link, m_device->layout, m_walk, separator, m_sFields);
        if (result.interrupted)
            break;
        const std::string period = periodDescription(m_walk);
        const WalkStep step = afterArchiveExchange(m_walk, asksAgain(result.outcome));
        // Without a port every further period would only add a row of
        // missing data, for as long as the range is.
        m_portLost = result.portLost;
        if (step == WalkStep::Finished || m_portLost)
            m_reading = false;
        const RowTexts row = m_sFields;
        const int percent = progressPercent(m_walk);
        runOnGui(m_gui, [this, &row, &period, outcome = result.outcome, percent] { m_addRow(row, outcome, period, percent); });
    }
}

}  // namespace orvanic::gui
