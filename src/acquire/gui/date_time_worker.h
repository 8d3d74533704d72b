#pragma once

#include <QThread>

#include "acquire/device_clock.h"
#include "link/link.h"
#include "gui/session.h"

namespace orvanic::gui {

// Reads the device clock off the window's thread.
class ClockReadWorker : public QThread {
    Q_OBJECT
public:
    explicit ClockReadWorker(Session& session, QObject* parent = nullptr);

    ReceiveResult received() const { return m_received; }
    // Received, but garbled: no clock is taken from it.
    bool garbled() const { return m_garbled; }
    const DeviceClock& clock() const { return m_clock; }

protected:
    void run() override;

private:
    Link& m_link;
    ReceiveResult m_received = ReceiveResult::NoAnswer;
    bool m_garbled = false;
    DeviceClock m_clock;
};

// Sends the set-clock frame as an exchange of its own, then takes whatever
// the device answers off the line so it never reaches the next exchange.
class ClockSetWorker : public QThread {
    Q_OBJECT
public:
    ClockSetWorker(Session& session, const CalendarDate& date, const TimeOfDay& time, QObject* parent = nullptr);

protected:
    void run() override;

private:
    Link& m_link;
    CalendarDate m_date;
    TimeOfDay m_time;
};

}  // namespace orvanic::gui
