/*
 * Runs identifyDevice on its own thread with the link and the line settings copied at
 * construction.
 */
#include "link/gui/connect_worker.h"

namespace orvanic::gui {

ConnectWorker::ConnectWorker(Session& session, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_line(session.line())
{
}

void ConnectWorker::run()
{
    m_found = identifyDevice(m_link, m_line);
}

}  // namespace orvanic::gui
