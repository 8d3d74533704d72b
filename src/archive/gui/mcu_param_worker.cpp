/*
 * Runs the parameter read, and the parameter write followed by its log record, on worker threads.
 * Each run stores its outcome in a member, which the window reads after the thread has finished.
 */
#include "archive/gui/mcu_param_worker.h"

#include "archive/parameter_log.h"

namespace orvanic::gui {

TReadMCUDat::TReadMCUDat(Session& session, std::optional<ParameterCatalogue> catalogue, QString decimalSeparator,
                         QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_device(session.sharedDevice())
    , m_catalogue(std::move(catalogue))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void TReadMCUDat::run()
{
    // When there is no catalogue, a null pointer is passed to readParameters.
    m_result = readParameters(m_link, m_device->DevStruct, m_catalogue ? &*m_catalogue : nullptr, m_decimalSeparator);
}

TWriteMCUDat::TWriteMCUDat(Session& session, ParameterCatalogue catalogue, std::vector<ParameterChange> changes,
                           QString decimalSeparator, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_device(session.sharedDevice())
    , m_address(session.line().address)
    , m_serviceAccess(session.window.serviceAccess)
    , m_dataFolder(session.window.pfPath)
    , m_catalogue(std::move(catalogue))
    , m_changes(std::move(changes))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void TWriteMCUDat::run()
{
    m_result = writeParameters(m_link, m_address, m_serviceAccess, m_catalogue, m_changes, m_decimalSeparator);
    // The write is recorded in the data folder after every exchange, whatever its result.
    // m_recorded keeps the return value, which the window checks through recorded().
    m_recorded = recordParameterWrite(m_dataFolder, m_device->DevStruct, m_result, m_catalogue);
}

}  // namespace orvanic::gui
