#pragma once

#include "acquire/poll_exchange.h"

namespace orvanic::gui {

class PollWorker;
class ClockReadWorker;
class MainWindow;

// "Текущие данные" and "Экранные данные", each starting and stopping its
// poll, and the clock read that leads to the clock dialog.
class PollCommands {
public:
    explicit PollCommands(MainWindow& window) : m_window(window) {}

    void ReadCurrentData();
    void ReadScreenData();
    void ReadDateTime();

private:
    void togglePoll(PollKind kind);
    void pollEnded(const PollWorker& worker);
    void clockReadEnded(const ClockReadWorker& worker);

    MainWindow& m_window;
    PollWorker* m_poll = nullptr;
    bool m_clockReading = false;  // from the clock read until its dialog closes
};

}  // namespace orvanic::gui
