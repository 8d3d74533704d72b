#pragma once

#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "acquire/poll_exchange.h"
#include "gui/session.h"

namespace orvanic::gui {

// Polls the device again and again while its flag is set, handing each
// row to the window's thread and waiting until it is shown. Between an
// answer and the next request it waits the poll interval.
class PollWorker : public QThread {
    Q_OBJECT
public:
    // The row's texts and its kind: whether it is a data row.
    using ShowResult = std::function<void(const RowTexts&, RowKind)>;

    bool noAnswer() const { return m_noAnswer; }

protected:
    PollWorker(Link& link, std::shared_ptr<const DeviceDescription> device, PollKind kind, std::atomic<bool>& flag,
               QObject* gui, ShowResult show);
    void run() override;

private:
    Link& m_link;
    // The device as it was described when the polls began: the window may
    // take another description while this thread polls.
    const std::shared_ptr<const DeviceDescription> m_device;
    PollKind m_kind;
    std::atomic<bool>& m_flag;
    QObject* m_gui;
    ShowResult m_show;
    RowTexts m_sFields{};
    RowKind m_shown = RowKind::Data;  // the kind of the row in m_sFields
    bool m_noAnswer = false;
};

class CurrentPollWorker : public PollWorker {
    Q_OBJECT
public:
    CurrentPollWorker(Session& session, QObject* gui, ShowResult show)
        : PollWorker(session.link, session.sharedDevice(), PollKind::Current, session.window.currentPolling, gui,
                     std::move(show))
    {
    }
};

class ScreenPollWorker : public PollWorker {
    Q_OBJECT
public:
    ScreenPollWorker(Session& session, QObject* gui, ShowResult show)
        : PollWorker(session.link, session.sharedDevice(), PollKind::Screen, session.window.screenPolling, gui,
                     std::move(show))
    {
    }
};

}  // namespace orvanic::gui
