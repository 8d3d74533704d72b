#include "archive/gui/mcu_param_worker.h"

#include "archive/parameter_log.h"

namespace orvanic::gui {

TReadMCUDat::TReadMCUDat(Session& session, std::optional<ParameterCatalogue> catalogue, QString decimalSeparator,
                         QObject* parent)
    : QThread(parent)
    , m_session(session)
    , m_catalogue(std::move(catalogue))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void TReadMCUDat::run()
{
    m_result = readParameters(m_session.link, m_session.DevStruct, m_catalogue ? &*m_catalogue : nullptr, m_decimalSeparator);
}

TWriteMCUDat::TWriteMCUDat(Session& session, ParameterCatalogue catalogue, std::vector<ParameterChange> changes,
                           QString decimalSeparator, QObject* parent)
    : QThread(parent)
    , m_session(session)
    , m_catalogue(std::move(catalogue))
    , m_changes(std::move(changes))
    , m_decimalSeparator(decimalSeparator.toStdString())
{
}

void TWriteMCUDat::run()
{
    m_result = writeParameters(m_session.link, exchangeSettings(m_session).address, m_session.serviceAccess, m_catalogue, m_changes, m_decimalSeparator);
    m_recorded = recordParameterWrite(m_session.pfPath, m_session.DevStruct, m_result, m_catalogue);
}

}  // namespace orvanic::gui
