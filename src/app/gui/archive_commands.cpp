/*
 * Runs the archive read. A second press stops a read that runs; otherwise a silent device is
 * connected again first, and the periods chosen in the dialog are read on a worker thread. Each
 * row the worker delivers goes into the table and the progress bar. m_archive marks a worker that
 * is still alive, and m_archiveStopped freezes the bar once a read is stopped.
 */
#include "app/gui/archive_commands.h"

#include <QProgressBar>

#include "app/gui/connection_commands.h"
#include "app/gui/main_window.h"
#include "app/gui/unsaved_table.h"
#include "archive/gui/archive_dialog.h"
#include "archive/gui/archive_worker.h"
#include "gui/message_box.h"

namespace orvanic::gui {

void ArchiveCommands::ReadArchiveData()
{
    Session& session = m_window.session();
    if (session.window.archiveReading) {
        // The stop: the worker ends after its current exchange, which the
        // wake cuts short; the commands return when it has.
        session.window.archiveReading = false;
        m_window.runner().stop();
        // The bar stays where it stood: a stopped read is not a finished one.
        m_archiveStopped = true;
        return;
    }
    // After a stop, archiveReading is already false but the worker has not ended yet; a new read
    // waits until the finish callback clears m_archive.
    if (m_archive)
        return;  // the stopped read is still finishing
    // reconnectFirst runs this command again after a successful reconnection, so the dialog opens
    // only on a device that answers.
    if (m_window.connection().reconnectFirst([this] { ReadArchiveData(); }))
        return;
    ArchiveDialog dialog(&m_window);
    if (dialog.exec() != QDialog::Accepted || !m_window.unsavedTable().mayDiscard())
        return;
    // The state and the extra columns are set before the worker starts, and archiveReading is set
    // so the next call of this method is taken as the stop.
    m_window.setState(AppState::ArchiveRunning);
    m_window.results().captionExtraColumns(QString::fromUtf8(kArchiveHourColumn), QString::fromUtf8(kArchiveDateColumn));
    m_window.progress().setValue(0);
    m_archiveStopped = false;
    const ArchiveWalk walk = startArchiveWalk(dialog.type(), dialog.beginDate(), dialog.endDate(), dialog.beginHour(), dialog.endHour());
    session.window.reportType = static_cast<std::uint8_t>(walk.type);
    session.window.archiveReading = true;
    m_window.table().clearRows();
    auto* worker = new ArchiveWorker(session, walk, &m_window,
                                            [this](const RowTexts& t, ArchiveOutcome outcome, const std::string& period,
                                                   int percent, const QString& left) {
                                                m_window.results().append(t, outcome == ArchiveOutcome::Data,
                                                                          QString::fromStdString(period));
                                                if (!m_archiveStopped) {
                                                    m_window.progress().setValue(percent);
                                                    m_window.progress().setFormat(left.isEmpty() ? "%p %" : "%p % — " + left);
                                                }
                                            });
    m_archive = worker;
    // The callback runs when the worker ends, stopped or not; a lost port marks the device silent
    // unless the window is closing.
    m_window.runner().start(worker, &m_window, [this, worker] {
        m_archive = nullptr;
        if (m_window.state() == AppState::ArchiveRunning)
            m_window.setState(AppState::ConnectedIdle);
        if (worker->portLost() && !m_window.closing()) {
            m_window.connection().deviceDidNotAnswer();
            showMessage(&m_window, noAnswerMessage(m_window.session().link.failureDetail()));
        }
    });
}

}  // namespace orvanic::gui
