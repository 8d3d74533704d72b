/*
 * Runs an archive read on a worker thread and estimates how much time the read has left.
 * ArchiveWorker::run reads one period per pass and steps the walk. It then hands the row, the
 * period, the progress percent and archiveTimeLeftText's estimate to the window's thread through
 * runOnGui. The loop stops when the shared reading flag is cleared, the walk finishes, an exchange
 * is interrupted or the port is lost.
 */
#include "archive/gui/archive_worker.h"

#include <algorithm>

#include "acquire/gui/regional_format.h"
#include "archive/archive_exchange.h"
#include "gui/run_on_gui.h"

namespace orvanic::gui {

QString archiveTimeLeftText(std::int64_t elapsedMs, int done, int total)
{
    constexpr std::int64_t kPaceAfterMs = 5000;
    constexpr int kPaceAfterPeriods = 3;
    if (elapsedMs < kPaceAfterMs || done < kPaceAfterPeriods || done >= total)
        return {};
    // Projects the pace so far over the periods left. For example, 12000 ms for 4 of 10 periods
    // gives 12000 * 6 / 4 = 18000 ms, which is 18 s and shows rounded up to 20 s.
    const std::int64_t leftMs = elapsedMs * (total - done) / done;
    // Seconds in fives, and minutes, rounded up: the read ends no later than told.
    const std::int64_t seconds = (leftMs + 999) / 1000;
    if (seconds < 60)
        return QString("осталось ~%1 с").arg(std::max<std::int64_t>(5, (seconds + 4) / 5 * 5));
    const std::int64_t minutes = (seconds + 59) / 60;
    if (minutes < 60)
        return QString("осталось ~%1 мин").arg(minutes);
    // For example, 125 minutes shows as 2 ч 5 мин.
    return QString("осталось ~%1 ч %2 мин").arg(minutes / 60).arg(minutes % 60);
}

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
    QElapsedTimer running;
    running.start();
    while (m_reading) {
        const ArchivePeriodResult result = readArchivePeriod(m_link, m_device->layout, m_walk, separator, m_sFields);
        // An interrupted exchange adds no row.
        if (result.interrupted)
            break;
        // Taken before afterArchiveExchange is handed the walk, so it names the period just read.
        const std::string period = periodDescription(m_walk);
        const WalkStep step = afterArchiveExchange(m_walk, asksAgain(result.outcome));
        // Without a port every further period would only add a row of
        // missing data, for as long as the range is.
        m_portLost = result.portLost;
        if (step == WalkStep::Finished || m_portLost)
            m_reading = false;
        const RowTexts row = m_sFields;
        const int percent = progressPercent(m_walk);
        const QString left = archiveTimeLeftText(running.elapsed(), m_walk.arcDone, m_walk.arcTotal);
        runOnGui(m_gui, [this, &row, &period, outcome = result.outcome, percent, &left] {
            m_addRow(row, outcome, period, percent, left);
        });
    }
}

}  // namespace orvanic::gui
