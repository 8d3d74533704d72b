/*
 * Builds the read and write threads from a session on the window's thread, then runs each exchange
 * off that thread. The constructors take everything `run()` needs, including the link, the shared
 * device description, the address, the access flag and the data folder, so `run()` reads nothing
 * further from the session.
 */
#include "archive/gui/parameter_worker.h"

#include "archive/parameter_log.h"

namespace orvanic::gui {

ParameterReadWorker::ParameterReadWorker(Session& session, std::optional<ParameterCatalogue> catalogue, QString decimalSeparator,
                         QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_device(session.sharedDevice())
    , m_catalogue(std::move(catalogue))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void ParameterReadWorker::run()
{
    // Without a catalogue a null pointer is passed, and `readParameters` works from the device
    // layout alone.
    m_result = readParameters(m_link, m_device->layout, m_catalogue ? &*m_catalogue : nullptr, m_decimalSeparator);
}

ParameterWriteWorker::ParameterWriteWorker(Session& session, ParameterCatalogue catalogue, std::vector<ParameterChange> changes,
                           QString decimalSeparator, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_device(session.sharedDevice())
    , m_address(session.line().address)
    , m_serviceAccess(session.window.serviceAccess)
    , m_dataFolder(session.window.dataFolder)
    , m_catalogue(std::move(catalogue))
    , m_changes(std::move(changes))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void ParameterWriteWorker::run()
{
    m_result = writeParameters(m_link, m_address, m_serviceAccess, m_catalogue, m_changes, m_decimalSeparator);
    // The record runs after the write so that it holds the write's result. It uses the layout of
    // the device description shared at construction.
    m_recorded = recordParameterWrite(m_dataFolder, m_device->layout, m_result, m_catalogue);
}

}  // namespace orvanic::gui
