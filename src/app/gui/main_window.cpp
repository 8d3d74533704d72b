#include "app/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/archive_commands.h"
#include "app/gui/connection_commands.h"
#include "app/gui/file_commands.h"
#include "app/gui/install_paths.h"
#include "app/gui/lock_keys.h"
#include "app/gui/poll_commands.h"
#include "app/gui/port_list.h"
#include "app/gui/service_commands.h"
#include "app/gui/unsaved_table.h"
#include "gui/message_box.h"
#include "link/atomic_file.h"
#include "session/connect_device.h"

namespace orvanic::gui {
namespace {

const QString kProductName = "Visual Orvanic";
// The commands that start something running, and stop it when run again.
const std::pair<QString, AppState> kRunningCommands[] = {
    {"CurrentData", AppState::CurrentDataPolling},
    {"ScreenData", AppState::ScreenDataPolling},
    {"ReadData", AppState::ArchiveRunning},
};

}  // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_header(new HeaderPanel)
    , m_results(new ResultView(m_session))
    , m_timer(new QTimer(this))
    , m_connection(std::make_unique<ConnectionCommands>(*this))
    , m_polls(std::make_unique<PollCommands>(*this))
    , m_archive(std::make_unique<ArchiveCommands>(*this))
    , m_files(std::make_unique<FileCommands>(*this))
    , m_service(std::make_unique<ServiceCommands>(*this))
    , m_unsaved(std::make_unique<UnsavedTable>(*this, m_results->rows(), [this] { return m_files->NSaveAsClick(); }))
{
    setObjectName("frmMain");
    setWindowTitle(kProductName);
    setWindowIcon(QIcon(":/icons/app.svg"));

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_results);
    setCentralWidget(central);

    buildMenus();
    buildToolBar();
    buildStatusBar();
    // A running command's item is checked and its tool button pressed.
    for (const auto& [name, running] : kRunningCommands) {
        m_actions["N" + name]->setCheckable(true);
        m_actions["btn" + name]->setCheckable(true);
    }

    resize(984, 542);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
    connect(m_timer, &QTimer::timeout, this, &MainWindow::tmrMainTimer);
    connect(&m_runner, &WorkerRunner::allEnded, this, &MainWindow::afterWorkerEnded);
    m_timer->start(1000);
}

MainWindow::~MainWindow()
{
    m_service.reset();
    // Workers use the session, so they must end before it goes. Closing the
    // window never gets here with workers running; this is the fallback for a
    // window destroyed without closing.
    m_session.window.currentPolling = m_session.window.screenPolling = m_session.window.archiveReading = false;
    m_runner.finishNow();
}

QAction* MainWindow::command(const QString& name, const QString& text, std::function<void()> handler,
                           const QKeySequence& keys)
{
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setShortcut(keys);
    if (handler) {
        connect(action, &QAction::triggered, this, [this, handler = std::move(handler)] {
            // A checkable command's click marks it before it has run; the
            // state decides what shows, before and after.
            markRunning();
            handler();
            markRunning();
        });
    }
    m_actions[name] = action;
    return action;
}

void MainWindow::buildMenus()
{
    // Every item has its Alt letter; the common commands have the keys an
    // operator expects from a desktop program (the help page lists them).
    QMenu* program = menuBar()->addMenu("&Программа");
    program->addAction(command("NSaveAs", "&Сохранить как", [this] { m_files->NSaveAsClick(); }, QKeySequence::Save));
    program->addAction(command("NOpen", "&Открыть", [this] { m_files->NOpenClick(); }, QKeySequence::Open));
    QMenu* exportMenu = program->addMenu("&Экспорт");
    exportMenu->addAction(command("NCalc", "&Calc (*.ods)", [this] { m_files->NCalcClick(); }));
    exportMenu->addAction(command("Ncsv", "*.cs&v", [this] { m_files->NcsvClick(); }));
    exportMenu->addAction(command("NExcel", "&Excel (*.xls)", [this] { m_files->NExcelClick(); }));
    program->addSeparator();
    program->addAction(command("NClose", "&Завершить", [this] { close(); }, Qt::CTRL | Qt::Key_Q));

    QMenu* view = menuBar()->addMenu("&Вид");
    QAction* toolbar = command("NToolbar", "&Панель инструментов", nullptr);
    view->addAction(toolbar);
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    QAction* status = command("NStatus", "&Строка состояния", nullptr);
    view->addAction(status);
    status->setCheckable(true);
    status->setChecked(true);
    connect(toolbar, &QAction::toggled, this, [this](bool on) { m_toolBar->setVisible(on); });
    connect(status, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    QMenu* style = view->addMenu("С&тиль");
    const std::pair<const char*, const char*> styles[] = {
        {"NClassic", "&Classic"},           {"NWindowsXP", "&Windows XP"},     {"NGradientSystem", "Gradient &System"},
        {"NGradientOffice", "Gradient MS &Office"}, {"NGradientCustom", "Gradient C&ustom"},
    };
    for (int tag = 1; tag <= 5; ++tag) {
        QAction* item = command(styles[tag - 1].first, styles[tag - 1].second, nullptr);
        style->addAction(item);
        item->setCheckable(true);
        item->setChecked(tag == 3);
        m_styleItems.push_back(item);
        connect(item, &QAction::triggered, this, [this, tag] { VisualStyleClick(tag); });
    }
    view->addSeparator();
    view->addAction(command("NChart", "&График", [this] { m_service->NChartClick(); }, Qt::CTRL | Qt::Key_G));

    QMenu* device = menuBar()->addMenu("П&рибор");
    device->addAction(command("NConnect", "&Подключить МВУ", [this] { m_connection->ConnectFrm(); }, Qt::Key_F3));
    device->addAction(command("NDisconnect", "&Отключить МВУ", [this] { m_connection->DisConnect(); }, Qt::Key_F4));
    device->addSeparator();
    device->addAction(command("NScan", "Пои&ск устройств", [this] { m_connection->NScanClick(); }, QKeySequence::Find));

    QMenu* dataMenu = menuBar()->addMenu("&Данные");
    dataMenu->addAction(command("NDateTime", "&Установить дату и время", [this] { m_polls->ReadDateTime(); }, Qt::Key_F8));
    dataMenu->addSeparator();
    dataMenu->addAction(command("NCurrentData", "&Текущие данные", [this] { m_polls->ReadCurrentData(); }, Qt::Key_F5));
    dataMenu->addAction(command("NScreenData", "&Экранные данные", [this] { m_polls->ReadScreenData(); }, Qt::Key_F6));
    dataMenu->addSeparator();
    dataMenu->addAction(command("NReadData", "&Запросить данные", [this] { m_archive->ReadArchiveData(); }, Qt::Key_F7));

    QMenu* service = menuBar()->addMenu("&Сервис");
    service->addAction(command("NParametr", "&Параметры", [this] { m_service->Parametr(); }));
    service->addAction(command("NConfigFields", "&Конфигурация полей", [this] { m_service->NConfigFieldsClick(); }));
    service->addAction(command("NMonitor", "&Монитор обмена", [this] { m_service->NMonitorClick(); }, Qt::CTRL | Qt::Key_M));

    QMenu* help = menuBar()->addMenu("Спр&авка");
    help->addAction(command("NHelp", "&По программе", [this] { m_service->NHelpClick(); }, QKeySequence::HelpContents));

    // Esc stops whatever poll or archive read runs; it is in no menu, the
    // status bar names it while something runs.
    QAction* stop = command("NStop", "Остановить", [this] { stopRunning(); }, Qt::Key_Escape);
    addAction(stop);
    // F10 opens the menu bar, as on other desktops.
    QAction* menuKey = command("NMenuBar", "Меню", [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(menuBar()->actions().constFirst());
    }, Qt::Key_F10);
    addAction(menuKey);
}

void MainWindow::buildToolBar()
{
    m_toolBar = addToolBar("Панель инструментов");
    m_toolBar->setObjectName("tlbMain");
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    // The captions must fit the fixed 105-pixel buttons whole.
    m_toolBar->setStyleSheet("QToolButton { padding: 1px; font-family: 'Liberation Sans'; font-size: 11px; }");
    auto button = [this](const char* name, const char* text, const char* icon, std::function<void()> handler,
                         const QKeySequence& keys = {}) {
        QAction* action = command(name, text, std::move(handler), keys);
        action->setIcon(QIcon(QString(":/icons/") + icon));
        m_toolBar->addAction(action);
        m_toolBar->widgetForAction(action)->setFixedSize(105, 50);
    };
    button("btnParametr", "Параметры", "settings.svg", [this] { m_service->Parametr(); });
    m_toolBar->addSeparator();
    button("btnConnect", "Подключить", "connect.svg", [this] { m_connection->ConnectFrm(); });
    button("btnDisconnect", "Отключить", "disconnect.svg", [this] { m_connection->DisConnect(); });
    m_toolBar->addSeparator();
    button("btnDateTime", "Дата и время", "datetime.svg", [this] { m_polls->ReadDateTime(); });
    button("btnCurrentData", "Текущие данные", "current_data.svg", [this] { m_polls->ReadCurrentData(); });
    button("btnScreenData", "Экранные данные", "screen_data.svg", [this] { m_polls->ReadScreenData(); });
    button("btnReadData", "Запросить данные", "archive.svg", [this] { m_archive->ReadArchiveData(); });
    m_toolBar->addSeparator();
    // A tool button with no menu item: its key is the only way to it without a mouse.
    button("btnMCUParam", "Параметры МВУ", "device_params.svg", [this] { m_service->btnMCUParamClick(); }, Qt::Key_F9);
}

void MainWindow::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("stbMain");
    bar->setSizeGripEnabled(true);
    m_progress = new QProgressBar;
    m_progress->setObjectName("pgsMain");
    m_progress->setFixedWidth(400);
    m_progress->setMaximumHeight(15);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setFormat("%p %");
    bar->addWidget(m_progress);
    auto indicator = [bar](const char* text) {
        auto* label = new QLabel(text);
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setMinimumWidth(44);
        label->setAlignment(Qt::AlignCenter);
        bar->addWidget(label);
        return label;
    };
    m_caps = indicator("");
    m_num = indicator("");
    m_scroll = indicator("");
    // What runs and how to stop it; short, as the bar's room is.
    m_running = new QLabel;
    m_running->setObjectName("lblRunning");
    bar->addWidget(m_running, 1);
    bar->addPermanentWidget(new QLabel(kProductName));
    bar->addPermanentWidget(new QLabel(QString("Версия ") + ORVANIC_VERSION));
}

void MainWindow::FormCreate()
{
    m_session.window.passwordAccepted = false;
    m_session.window.dataFolder = programDataFolder().toStdString();
    m_header->setLook(HeaderPanel::VisualStyle::Gradient, HeaderPanel::GradientScheme::System);
    showNotConnected();
    // A settings file that cannot be used gives the defaults, as without one.
    // A poll a second until the settings dialog says otherwise.
    applySettings(m_session, readSettingsFile().settings, 1);
    m_session.window.lineChoice = 0;
    m_session.window.currentPolling = m_session.window.screenPolling = m_session.window.archiveReading = false;
    m_portNames = FindComPorts(QString::fromStdString(m_session.line().port));
    setState(AppState::NotConnected);
    tmrMainTimer();
}

void MainWindow::showNotConnected()
{
    m_header->setText(QString::fromUtf8(text::kNotConnected.data(), static_cast<qsizetype>(text::kNotConnected.size())));
}

void MainWindow::DisConnect()
{
    m_connection->DisConnect();
}

void MainWindow::setFieldsKnown(bool known)
{
    m_fieldsKnown = known;
    applyCommandStates();
}

void MainWindow::setState(AppState state)
{
    m_state = state;
    const std::string_view running = runningText(state);
    m_running->setText(QString::fromUtf8(running.data(), static_cast<qsizetype>(running.size())));
    applyCommandStates();
}

void MainWindow::markRunning()
{
    for (const auto& [name, state] : kRunningCommands) {
        m_actions["N" + name]->setChecked(m_state == state);
        m_actions["btn" + name]->setChecked(m_state == state);
    }
}

void MainWindow::stopRunning()
{
    if (m_state == AppState::CurrentDataPolling)
        m_polls->ReadCurrentData();
    else if (m_state == AppState::ScreenDataPolling)
        m_polls->ReadScreenData();
    else if (m_state == AppState::ArchiveRunning)
        m_archive->ReadArchiveData();
}

void MainWindow::showFileName(const QString& file)
{
    setWindowTitle(file.isEmpty() ? kProductName : QFileInfo(file).fileName() + " — " + kProductName);
}

void MainWindow::applyCommandStates()
{
    CommandStates c = commandStatesFor(m_state, m_fieldsKnown);
    // After a disconnect, a new connection waits until the last worker has
    // let go of the port.
    c.connect = c.connect && m_runner.idle();
    // Between an accepted password and the editor's opening, at most a second,
    // no exchange may start that would still run under the editor.
    if (m_session.window.passwordAccepted)
        c.dateTime = c.currentData = c.screenData = c.readData = c.mcuParam = false;
    const std::pair<const char*, bool> pairs[] = {
        {"Connect", c.connect},         {"Disconnect", c.disconnect},   {"DateTime", c.dateTime},
        {"CurrentData", c.currentData}, {"ScreenData", c.screenData},   {"ReadData", c.readData},
    };
    for (const auto& [name, on] : pairs) {
        m_actions["N" + QString(name)]->setEnabled(on);
        m_actions["btn" + QString(name)]->setEnabled(on);
    }
    m_actions["NConfigFields"]->setEnabled(c.configFields);
    // The search needs the port to itself, as a new connection does.
    m_actions["NScan"]->setEnabled(c.scan && m_runner.idle());
    m_actions["btnMCUParam"]->setEnabled(c.mcuParam);
    m_actions["NStop"]->setEnabled(c.stop);
    markRunning();
}

void MainWindow::afterWorkerEnded()
{
    if (!m_runner.idle())
        return;
    if (m_closePortWhenIdle) {
        m_closePortWhenIdle = false;
        m_session.link.closePort();
    }
    applyCommandStates();
    if (m_closeWhenIdle)
        close();
}

void MainWindow::stopExchanges()
{
    m_session.window.currentPolling = m_session.window.screenPolling = m_session.window.archiveReading = false;
    m_runner.stop();
}

void MainWindow::VisualStyleClick(int tag)
{
    auto style = HeaderPanel::VisualStyle::Gradient;
    auto scheme = HeaderPanel::GradientScheme::System;
    if (tag == 1)
        style = HeaderPanel::VisualStyle::Classic;
    else if (tag == 2)
        style = HeaderPanel::VisualStyle::WindowsXP;
    else if (tag == 4)
        scheme = HeaderPanel::GradientScheme::Office;
    else if (tag == 5)
        scheme = HeaderPanel::GradientScheme::Custom;
    m_header->setLook(style, scheme);
    // Check marks rather than an exclusive group's radio dots.
    for (std::size_t i = 0; i < m_styleItems.size(); ++i)
        m_styleItems[i]->setChecked(static_cast<int>(i) + 1 == tag);
}

void MainWindow::tmrMainTimer()
{
    const std::optional<LockKeys> keys = readLockKeys();
    m_caps->setText(keys ? "CAPS" : "");
    m_num->setText(keys ? "NUM" : "");
    m_scroll->setText(keys ? "SCRL" : "");
    if (keys) {
        m_caps->setEnabled(keys->caps);
        m_num->setEnabled(keys->num);
        m_scroll->setEnabled(keys->scroll);
    }
    // Last, as the editor holds this tick until it closes.
    m_service->openEditorAfterPassword();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Asked before anything stops; the close given again once the workers
    // have ended was answered already.
    if (!m_closeWhenIdle && !m_unsaved->mayDiscard()) {
        event->ignore();
        return;
    }
    if (!m_runner.idle()) {
        // Exit waits for the workers to let go of the port, without blocking
        // the window: the close is given again when the last has ended.
        m_closeWhenIdle = true;
        stopExchanges();
        event->ignore();
        return;
    }
    ProgramExit();
    event->accept();
}

void MainWindow::ProgramExit()
{
    if (m_session.link.isOpen()) {
        m_session.window.currentPolling = m_session.window.screenPolling = m_session.window.archiveReading = false;
        m_session.link.closePort();
        forgetModel(m_session);
    }
    if (!writeSettingsFile(currentSettings(m_session))) {
        // The program still ends, but the operator learns that the settings
        // will not be there next time, and where they could not go.
        std::error_code error;
        std::filesystem::path file = std::filesystem::absolute(kSettingsFileName, error);
        if (error)
            file = kSettingsFileName;
        showMessage(this, fileNotWritten(file));
    }
}

}  // namespace orvanic::gui
