#include "acquire/gui/date_time_worker.h"

#include <QDate>

namespace orvanic::gui {

TExchangeDateTime::TExchangeDateTime(Session& session, QObject* parent)
    : QThread(parent)
    , m_session(session)
{
}

void TExchangeDateTime::run()
{
    const Protocol protocol = protocolOf(m_session.devProtocol);
    auto exchange = m_session.link.begin();
    exchange.send(clockReadRequest(protocol, m_session.devAddress));
    m_received = exchange.receive(ReceiveLimits{}, clockReadAnswer(protocol));
    if (m_received == ReceiveResult::Received) {
        m_garbled = !clockAnswerIntact(protocol, exchange.answer());
        if (!m_garbled)
            m_clock = decodeClockAnswer(protocol, exchange.answer(), QDate::currentDate().year());
    }
}

SetDateTimeWorker::SetDateTimeWorker(Session& session, const CalendarDate& date, const TimeOfDay& time, QObject* parent)
    : QThread(parent)
    , m_session(session)
    , m_date(date)
    , m_time(time)
{
}

void SetDateTimeWorker::run()
{
    const Protocol protocol = protocolOf(m_session.devProtocol);
    auto exchange = m_session.link.begin();
    exchange.send(setClockRequest(protocol, m_session.devAddress, m_date, m_time));
    // The log keeps only the sent record of this command.
    exchange.stopLogging();
    // A device that does not confirm is not waited for long.
    exchange.receive(ReceiveLimits{0, 19200}, setClockAnswer(protocol));
}

}  // namespace orvanic::gui
