#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <vector>

#include "acquire/poll_exchange.h"
#include "acquire/record_decoder.h"
#include "app/command_states.h"
#include "app/gui/header_panel.h"
#include "app/gui/result_table_model.h"
#include "archive/archive_exchange.h"
#include "files/data_file.h"
#include "files/table_snapshot.h"
#include "gui/worker_runner.h"
#include "session/session.h"

class QAction;
class QLabel;
class QProgressBar;
class QTableView;
class QTimer;
class QToolBar;

namespace orvanic::gui {

enum class SpreadsheetKind;

class ConnectWorker;
class ExchangeMonitorWindow;
class PollWorker;

// The program's one window: it owns the session, the commands and their
// states, the header panel and the result table.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    Session& session() { return m_session; }
    // Runs the exchange workers of this window and of the windows it opens.
    WorkerRunner& runner() { return m_runner; }
    AppState state() const { return m_state; }
    ResultTableModel& table() { return *m_table; }
    HeaderPanel& header() { return *m_header; }
    QStringList& PortNames() { return m_portNames; }

    void ConnectFrm();
    void DisConnect();
    void Parametr();
    void ReadCurrentData();
    void ReadScreenData();
    void ReadDateTime();
    void ReadArchiveData();
    void NSaveAsClick();
    void NOpenClick();
    void NcsvClick();
    void NExcelClick();
    void NCalcClick();
    void NConfigFieldsClick();
    void NChartClick();
    void btnMCUParamClick();
    void NMonitorClick();
    void NScanClick();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void ProgramExit();
    void buildMenus();
    void buildToolBar();
    void buildStatusBar();
    QAction* command(const QString& name, const QString& text, void (TfrmMain::*handler)());

    void Connect();
    void connectFinished(const ConnectWorker& worker);
    // Once no worker runs: what waited for the port to be free.
    void afterWorkerEnded();
    void stopExchanges();
    void togglePoll(PollKind kind);
    void captionExtraColumns(const QString& hour, const QString& second);
    void showNotConnected();
    TableSnapshot tableSnapshot() const;
    void exportSheet(SpreadsheetKind kind);
    // Puts an opened data file into the table, the header and the session.
    void showOpenedFile(OpenedDataFile opened);
    ResultTableModel::Row tableRow(const RowTexts& texts, bool dataRow) const;
    void pollEnded(const PollWorker& worker);
    void ShowResult(const RowTexts& texts, RowKind kind);
    void clockReadEnded(const class TExchangeDateTime& worker);
    void AddArchiveRow(const RowTexts& texts, ArchiveOutcome outcome, int progressPercent);
    void growColumnsFor(const ResultTableModel::Row& row);
    void setState(AppState state);
    void applyCommandStates();
    void VisualStyleClick(int tag);
    void NHelpClick();
    void tmrMainTimer();
    void showConnectedColumns();

    Session m_session;
    WorkerRunner m_runner{m_session.link};
    AppState m_state = AppState::NotConnected;
    bool m_fieldsKnown = false;
    QStringList m_portNames;

    HeaderPanel* m_header;
    ResultTableModel* m_table;
    QTableView* m_view;
    QToolBar* m_toolBar = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_caps = nullptr;
    QLabel* m_num = nullptr;
    QLabel* m_scroll = nullptr;
    QTimer* m_timer;
    std::vector<QAction*> m_styleItems;  // tags 1 to 5
    std::map<QString, QAction*> m_actions;  // by object name: "NConnect", "btnConnect", ...

    QPointer<ExchangeMonitorWindow> m_monitor;  // watches m_session.link, so is deleted before it
    PollWorker* m_poll = nullptr;
    QThread* m_archive = nullptr;
    bool m_archiveStopped = false;  // the progress then stays at 100 %
    bool m_clockReading = false;  // from the clock read until its dialog closes
    bool m_cancelConnect = false;
    bool m_closePortWhenIdle = false;
    bool m_closeWhenIdle = false;
};

}  // namespace orvanic::gui
