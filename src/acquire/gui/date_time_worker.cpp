/*
 * Runs the two clock exchanges off the window's thread: the read worker keeps what readClock
 * returned for the window to take through its getters, and the set worker hands setClock the date
 * and time fixed at construction.
 */
#include "acquire/gui/date_time_worker.h"

#include <QDate>

namespace orvanic::gui {

ClockReadWorker::ClockReadWorker(Session& session, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
{
}

void ClockReadWorker::run()
{
    const ClockReading reading = readClock(m_link, QDate::currentDate().year());
    m_received = reading.received;
    m_garbled = reading.garbled;
    m_clock = reading.clock;
}

ClockSetWorker::ClockSetWorker(Session& session, const CalendarDate& date, const TimeOfDay& time, QObject* parent)
    : QThread(parent)
    , m_link(session.link)
    , m_date(date)
    , m_time(time)
{
}

void ClockSetWorker::run()
{
    setClock(m_link, m_date, m_time);
}

}  // namespace orvanic::gui
