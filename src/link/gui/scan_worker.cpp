/*
 * Runs scanBus on this worker thread and passes each device found and each progress step through
 * runOnGui to the thread of the gui object; the outcome is kept in m_outcome, to be read once the
 * thread has ended.
 */
#include "link/gui/scan_worker.h"

#include "gui/run_on_gui.h"

namespace orvanic::gui {

ScanWorker::ScanWorker(Session& session, const ScanRequest& request, QObject* gui, ScanCallbacks onGui, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_port(session.line().port)
    , m_request(request)
    , m_gui(gui)
    , m_onGui(std::move(onGui))
{
}

void ScanWorker::run()
{
    m_outcome = scanBus(m_link, m_port, m_request,
                        {[this](const FoundDevice& device) { runOnGui(m_gui, [this, &device] { m_onGui.found(device); }); },
                         [this](int done, int total) {
                             runOnGui(m_gui, [this, done, total] { m_onGui.progress(done, total); });
                         }});
}

}  // namespace orvanic::gui
