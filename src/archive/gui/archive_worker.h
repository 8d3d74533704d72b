#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>

#include "acquire/record_decoder.h"
#include "archive/archive_exchange.h"
#include "archive/archive_walk.h"
#include "gui/session.h"

namespace orvanic::gui {

// How long a read has still to go, as "осталось ~40 с", "осталось ~12 мин"
// or "осталось ~2 ч 5 мин", from the time it has run and the periods done of
// those it will read. Empty in its first seconds and periods, when the pace
// is not known yet, and once everything is done.
QString archiveTimeLeftText(std::int64_t elapsedMs, int done, int total);

// Walks the archive range, one exchange a period, while the window's archiveReading is set.
// Every exchange gives one row, handed to the window's thread (with the
// progress) by a blocking call.
class ArchiveWorker : public QThread {
    Q_OBJECT
public:
    // `period` names the period read (periodDescription), which a message
    // row's text does not.
    // `timeLeft` is the estimate of archiveTimeLeftText, empty while there is none.
    using AddArchiveRow = std::function<void(const RowTexts& texts, ArchiveOutcome outcome, const std::string& period,
                                             int progressPercent, const QString& timeLeft)>;

    ArchiveWorker(Session& session, const ArchiveWalk& walk, QObject* gui, AddArchiveRow addRow);

    // The read ended early because the port has gone.
    bool portLost() const { return m_portLost; }

protected:
    void run() override;

private:
    Link& m_link;
    std::atomic<bool>& m_reading;  // the window's archiveReading
    // The device and the archive type as they were when the read began.
    const std::shared_ptr<const DeviceDescription> m_device;
    ArchiveWalk m_walk;
    QObject* m_gui;
    AddArchiveRow m_addRow;
    RowTexts m_sFields{};
    bool m_portLost = false;
};

}  // namespace orvanic::gui
