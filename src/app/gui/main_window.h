#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/command_states.h"
#include "app/gui/header_panel.h"
#include "app/gui/result_view.h"
#include "gui/worker_runner.h"
#include "gui/session.h"

class QAction;
class QLabel;
class QProgressBar;
class QTimer;
class QToolBar;

namespace orvanic::gui {

class ArchiveCommands;
class ConnectionCommands;
class FileCommands;
class PollCommands;
class ServiceCommands;
class UnsavedTable;

// The program's one window: it owns the session, the header panel and the
// result table, builds the menus and the tool bar over its command groups,
// and enables the commands by the program's state.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Session& session() { return m_session; }
    // Runs the exchange workers of this window and of the windows it opens.
    WorkerRunner& runner() { return m_runner; }
    AppState state() const { return m_state; }
    ResultTableModel& table() { return m_results->rows(); }
    ResultView& results() { return *m_results; }
    HeaderPanel& header() { return *m_header; }
    QProgressBar& progress() { return *m_progress; }
    QStringList& PortNames() { return m_portNames; }
    ConnectionCommands& connection() { return *m_connection; }
    // Asks before a table in no file goes.
    UnsavedTable& unsavedTable() { return *m_unsaved; }

    void DisConnect();

    // For the command groups.
    void setState(AppState state);
    // The one place that enables commands.
    void applyCommandStates();
    void setFieldsKnown(bool known);
    void showNotConnected();
    void stopExchanges();
    // The port is closed once the last worker has ended.
    void closePortWhenIdle() { m_closePortWhenIdle = true; }
    // The window is closing: workers' endings tell the operator nothing more.
    bool closing() const { return m_closeWhenIdle; }
    // The data file the table came from or went to, in the title; none
    // once the table holds a device's data.
    void showFileName(const QString& file);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ProgramExit();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    QAction* command(const QString& name, const QString& text, std::function<void()> handler, const QKeySequence& keys = {});
    // Checks the item and presses the tool button of what runs.
    void markRunning();
    // Esc: stops the poll or the archive read that runs.
    void stopRunning();

    // Once no worker runs: what waited for the port to be free.
    void afterWorkerEnded();
    void VisualStyleClick(int tag);
    void tmrMainTimer();

    Session m_session;
    WorkerRunner m_runner{m_session.link};
    AppState m_state = AppState::NotConnected;
    bool m_fieldsKnown = false;
    QStringList m_portNames;

    HeaderPanel* m_header;
    ResultView* m_results;
    QToolBar* m_toolBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_caps = nullptr;
    QLabel* m_num = nullptr;
    QLabel* m_scroll = nullptr;
    QLabel* m_running = nullptr;
    QTimer* m_timer;
    std::vector<QAction*> m_styleItems;  // tags 1 to 5
    std::map<QString, QAction*> m_actions;  // by object name: "NConnect", "btnConnect", ...

    bool m_closePortWhenIdle = false;
    bool m_closeWhenIdle = false;

    // After the session, so they go before it.
    std::unique_ptr<ConnectionCommands> m_connection;
    std::unique_ptr<PollCommands> m_polls;
    std::unique_ptr<ArchiveCommands> m_archive;
    std::unique_ptr<FileCommands> m_files;
    std::unique_ptr<ServiceCommands> m_service;
    std::unique_ptr<UnsavedTable> m_unsaved;
};

}  // namespace orvanic::gui
