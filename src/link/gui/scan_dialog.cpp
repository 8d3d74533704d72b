/*
 * Runs a device search from a dialog. Starting switches the session to the chosen port and speed,
 * hands a ScanWorker to the runner and fills the table from the worker's callbacks. When the
 * runner reports the end, the session's earlier port and speed are put back and the outcome is
 * shown. Connecting switches back to the scanned line, sets the chosen device's address and
 * protocol, and accepts. Asked during a search, it stops the search and connects once the search
 * has ended.
 */
#include "link/gui/scan_dialog.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/line_speeds.h"
#include "gui/message_box.h"
#include "gui/port_field.h"
#include "gui/window_placement.h"
#include "gui/worker_runner.h"
#include "link/gui/scan_worker.h"

namespace orvanic::gui {
namespace {

// In the order of the protocol choice.
constexpr ScanProtocols kProtocolChoices[] = {ScanProtocols::Both, ScanProtocols::Own, ScanProtocols::Modbus};

// Lists the protocols a device answered, in the order given; any value other than Modbus is shown
// as Orvanic.
QString protocolText(const std::vector<Protocol>& protocols)
{
    QStringList names;
    for (const Protocol protocol : protocols)
        names << (protocol == Protocol::Modbus ? "Modbus" : "Orvanic");
    return names.join(", ");
}

// A spin box for one end of the address range, limited to 0 through kMaxAddress.
QSpinBox* addressBox(const char* name, int value)
{
    auto* box = new QSpinBox;
    box->setObjectName(name);
    box->setRange(0, kMaxAddress);
    box->setValue(value);
    return box;
}

}  // namespace

ScanDialog::ScanDialog(Session& session, const QStringList& portNames, WorkerRunner& runner, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_runner(runner)
    , m_port(makePortField())
    , m_speed(new QComboBox)
    , m_from(addressBox("edtFrom", 0))
    , m_to(addressBox("edtTo", kMaxAddress))
    , m_protocols(new QComboBox)
    , m_start(new QPushButton("&Начать"))
    , m_progress(new QProgressBar)
    , m_status(new QLabel)
    , m_devices(new QTableWidget(0, 4))
    , m_connect(new QPushButton("По&дключить"))
{
    setWindowTitle("Поиск устройств");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    fillPortField(m_port, portNames, session);
    m_speed->setObjectName("cmbSpeed");
    m_speed->addItems(kLineSpeeds);
    const auto speed = kLineSpeeds.indexOf(QString::fromStdString(session.speedText()));
    // A speed the list does not hold falls back to 9600.
    m_speed->setCurrentIndex(static_cast<int>(speed >= 0 ? speed : kLineSpeeds.indexOf("9600")));
    m_protocols->setObjectName("cmbProtocol");
    m_protocols->addItems({"Оба", "Orvanic", "Modbus"});
    m_start->setObjectName("btnStart");
    m_progress->setObjectName("pgsScan");
    m_progress->setValue(0);
    m_status->setObjectName("lblStatus");
    m_connect->setObjectName("btnConnect");

    m_devices->setObjectName("tblDevices");
    m_devices->setHorizontalHeaderLabels({"Адрес", "Протокол", "Прибор", "Номер"});
    m_devices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are chosen, not cells: Tab leaves the list at once.
    m_devices->setTabKeyNavigation(false);
    m_devices->verticalHeader()->hide();
    m_devices->horizontalHeader()->setStretchLastSection(true);
    m_devices->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_devices->setColumnWidth(0, 60);
    m_devices->setColumnWidth(1, 80);
    m_devices->setColumnWidth(2, 160);

    auto* fromLabel = new QLabel("с &адреса");
    fromLabel->setBuddy(m_from);
    auto* toLabel = new QLabel("п&о адрес");
    toLabel->setBuddy(m_to);
    auto* range = new QHBoxLayout;
    range->addWidget(fromLabel);
    range->addWidget(m_from);
    range->addWidget(toLabel);
    range->addWidget(m_to);
    range->addStretch();
    auto* form = new QFormLayout;
    form->addRow("&Порт", m_port);
    form->addRow("&Скорость", m_speed);
    form->addRow("Диапазон", range);
    form->addRow("П&ротокол", m_protocols);

    auto* progress = new QHBoxLayout;
    progress->addWidget(m_start);
    progress->addWidget(m_progress, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addWidget(m_connect);
    // As the close box: a search that runs is stopped first. The letter О
    // is the range's.
    auto* cancel = new QPushButton("От&мена");
    cancel->setObjectName("btnCancel");
    connect(cancel, &QPushButton::clicked, this, &ScanDialog::reject);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(progress);
    layout->addWidget(m_devices, 1);
    layout->addLayout(bottom);
    resize(460, 420);
    keepTitleReadable(*this);
    // A window of its own: the main window's menu and tool bar stay in sight.
    if (parent)
        placeBeside(*this, *parent->window());

    // An empty range cannot be chosen: the end follows the start up.
    connect(m_from, &QSpinBox::valueChanged, m_to, &QSpinBox::setMinimum);
    connect(m_start, &QPushButton::clicked, this, &ScanDialog::btnStartClick);
    connect(m_connect, &QPushButton::clicked, this, &ScanDialog::btnConnectClick);
    connect(m_devices, &QTableWidget::cellDoubleClicked, this, &ScanDialog::btnConnectClick);
    connect(m_devices, &QTableWidget::itemSelectionChanged, this, &ScanDialog::updateButtons);
    updateButtons();
}

void ScanDialog::btnStartClick()
{
    if (m_scanning)
        stopScan();
    else
        startScan();
}

void ScanDialog::startScan()
{
    // When the port field is refused, the session is left as it was and no search starts.
    if (!checkPortField(m_port))
        return;
    // The line in use before the search, put back when the search ends so the session is not left
    // on the scanned port.
    const LineSettings before{m_session.line().port, m_session.speedText()};
    // m_scanned keeps the searched port and speed, so connectToChosen can switch back to them
    // after the restore.
    m_scanned = {m_port->currentText().toStdString(), m_speed->currentText().toStdString()};
    useLine(m_scanned);
    rememberPort(m_session, m_scanned.port);

    // Results of the previous search are cleared so that table rows and m_found stay aligned index
    // for index.
    m_found.clear();
    m_devices->setRowCount(0);
    m_progress->setValue(0);
    m_status->setText("Идёт поиск…");
    m_scanning = true;
    // A connect left pending by an earlier search must not fire at the end of this one.
    m_connectWhenEnded = false;
    updateButtons();

    // The protocol combo's index selects from kProtocolChoices, whose order matches the items
    // Both, Orvanic, Modbus.
    const ScanRequest request{static_cast<std::uint8_t>(m_from->value()), static_cast<std::uint8_t>(m_to->value()),
                              kProtocolChoices[m_protocols->currentIndex()]};
    // The callbacks add each device to the table and update the bar as the worker reports them.
    auto* worker = new ScanWorker(m_session, request, this,
                                  {[this](const FoundDevice& d) { addDevice(d); },
                                   [this](int done, int total) { showProgress(done, total); }},
                                  parentWidget());
    // The end callback restores the old line first, whatever the outcome, then shows the outcome
    // only if the dialog is still open.
    m_runner.start(worker, this, [this, before, worker] {
        useLine(before);
        // A dialog closed during the search has nothing more to show.
        if (isVisible())
            scanEnded(worker->outcome());
    });
}

void ScanDialog::stopScan()
{
    // The worker's wait ends at once; the dialog learns it from scanEnded.
    m_runner.stop();
}

void ScanDialog::scanEnded(const ScanOutcome& outcome)
{
    m_scanning = false;
    // An interrupted search with two devices found and one garbled answer reads "Поиск остановлен.
    // Найдено приборов: 2, ответов с ошибкой: 1".
    QString status = outcome.end == ScanEnd::Interrupted ? "Поиск остановлен. " : "";
    status += QString("Найдено приборов: %1").arg(outcome.found);
    if (outcome.garbled > 0)
        status += QString(", ответов с ошибкой: %1").arg(outcome.garbled);
    // When the port was unavailable, the status line is cleared instead.
    m_status->setText(outcome.end == ScanEnd::PortUnavailable ? QString() : status);
    updateButtons();
    // The devices found are chosen with the arrows and connected with Enter.
    if (m_devices->rowCount() > 0)
        m_devices->setFocus(Qt::OtherFocusReason);
    // A message takes precedence over a pending connect, so a search that ended with a message
    // does not go on to connect.
    if (outcome.message)
        showMessage(this, *outcome.message);
    else if (m_connectWhenEnded)
        connectToChosen();
}

void ScanDialog::addDevice(const FoundDevice& device)
{
    // m_found and the table grow together: row n describes m_found[n], which connectToChosen
    // relies on.
    m_found.push_back(device);
    const int row = m_devices->rowCount();
    m_devices->insertRow(row);
    const QString cells[] = {QString::number(device.address), protocolText(device.protocols),
                             QString::fromStdString(device.name), QString::fromStdString(device.number)};
    for (int c = 0; c < 4; ++c)
        m_devices->setItem(row, c, new QTableWidgetItem(cells[c]));
    // The first device found is chosen, so one click connects to it.
    if (m_devices->currentRow() < 0)
        m_devices->selectRow(row);
}

void ScanDialog::showProgress(int done, int total)
{
    // The maximum is set again on each report, so the bar follows whatever total the worker gives.
    m_progress->setMaximum(total);
    m_progress->setValue(done);
}

void ScanDialog::btnConnectClick()
{
    // With no row chosen, there is no device to connect to.
    if (m_devices->currentRow() < 0)
        return;
    if (!m_scanning) {
        connectToChosen();
        return;
    }
    // The port is the search's until it has ended.
    m_connectWhenEnded = true;
    // scanEnded then connects, unless the search ended with a message.
    stopScan();
}

void ScanDialog::connectToChosen()
{
    // The current row indexes m_found, which holds the devices in table order.
    const FoundDevice& device = m_found[static_cast<std::size_t>(m_devices->currentRow())];
    // The runner's end callback put the old line back, so the scanned port and speed are applied
    // again for this device.
    useLine(m_scanned);
    ExchangeSettings line = m_session.line();
    line.address = device.address;
    // The protocol of the settings if the device answers it, else the first
    // it answered.
    const Protocol set = line.protocol == 1 ? Protocol::Modbus : Protocol::Own;
    const bool answersSet = std::ranges::find(device.protocols, set) != device.protocols.end();
    // With the settings on Modbus and a device that answers only Orvanic, Orvanic is chosen; with
    // an empty protocol list, the settings' protocol stays.
    const Protocol chosen = answersSet || device.protocols.empty() ? set : device.protocols.front();
    line.protocol = chosen == Protocol::Modbus ? 1 : 0;
    m_session.setLine(line);
    accept();
}

void ScanDialog::useLine(const LineSettings& line)
{
    ExchangeSettings settings = m_session.line();
    settings.port = line.port;
    settings.speed = velocityValue(line.velocity);
    m_session.setLine(settings, line.velocity);
}

void ScanDialog::reject()
{
    if (m_scanning) {
        // A pending connect is dropped. Once the dialog is hidden, the end callback only restores
        // the old line and skips scanEnded.
        m_connectWhenEnded = false;
        stopScan();
    }
    QDialog::reject();
}

void ScanDialog::updateButtons()
{
    // One key starts and stops the search.
    m_start->setText(m_scanning ? "Оста&новить" : "&Начать");
    // Port, speed, range and protocol are locked while a search runs, so m_scanned and the request
    // stay what the search uses.
    for (QWidget* setting : std::initializer_list<QWidget*>{m_port, m_speed, m_from, m_to, m_protocols})
        setting->setEnabled(!m_scanning);
    // Enter does the next step: search until a device is found, then
    // connect to it.
    const bool canConnect = m_devices->currentRow() >= 0;
    m_connect->setEnabled(canConnect);
    m_start->setDefault(!canConnect);
    m_connect->setDefault(canConnect);
}

}  // namespace orvanic::gui
