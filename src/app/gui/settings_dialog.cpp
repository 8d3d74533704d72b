/*
 * Shows and applies the link and unit settings. The constructor builds two tabs, one for port,
 * speed, bits, poll interval, protocol and log and one for the energy unit, with Apply and Cancel.
 * Every showEvent refills the fields from the session through FormActivate. Apply checks the port,
 * starts from the session's current Settings, overlays the fields, applies them with the poll
 * interval and remembers the port. It warns when the energy unit differs from its value at
 * opening.
 */
#include "app/gui/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/line_speeds.h"
#include "gui/message_box.h"
#include "gui/port_field.h"
#include "gui/window_placement.h"
#include "gui/session.h"

namespace orvanic::gui {
namespace {

// Returns a named combo box filled with the items; it becomes owned by the widget whose layout it
// is added to.
QComboBox* dropDown(const QStringList& items, const char* name)
{
    auto* box = new QComboBox;
    box->addItems(items);
    box->setObjectName(name);
    return box;
}

}  // namespace

SettingsDialog::SettingsDialog(Session& session, const QStringList& portNames, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_portNames(portNames)
    , m_port(makePortField())
    , m_speed(dropDown(kLineSpeeds, "cmbSpeed"))
    , m_bits(dropDown({"7", "8"}, "cmbBits"))
    , m_interval(new QSpinBox)
    , m_own(new QRadioButton("Протокол &Orvanic"))
    , m_modbus(new QRadioButton("Протокол &Modbus (режим RTU)"))
    , m_log(new QCheckBox("&Log-файл"))
    , m_energy(dropDown({"ГДж", "Гкал"}, "cmbEnergy"))
{
    setWindowTitle("Параметры");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_interval->setObjectName("sedInterval");
    // 1 to 60 seconds; QSpinBox clamps a stored value outside this range when it is set.
    m_interval->setRange(1, 60);
    m_own->setObjectName("rbOwn");
    m_modbus->setObjectName("rbModbus");
    m_log->setObjectName("chkLog");

    auto* link = new QWidget;
    auto* form = new QFormLayout;
    // The port spans the form: a network address is longer than the other
    // fields are wide, and is read whole.
    auto* portLabel = new QLabel("&Порт");
    portLabel->setBuddy(m_port);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(portLabel);
    portRow->addWidget(m_port, 1);
    form->addRow(portRow);
    form->addRow("&Скорость", m_speed);
    form->addRow("&Количество бит", m_bits);
    form->addRow("&Время между опросами, сек", m_interval);
    auto* protocol = new QGroupBox("Протокол");
    auto* protocolLayout = new QVBoxLayout(protocol);
    protocolLayout->addWidget(m_own);
    protocolLayout->addWidget(m_modbus);
    auto* logGroup = new QGroupBox("Журнал обмена");
    (new QVBoxLayout(logGroup))->addWidget(m_log);
    auto* linkLayout = new QVBoxLayout(link);
    linkLayout->addLayout(form);
    linkLayout->addWidget(protocol);
    linkLayout->addWidget(logGroup);
    linkLayout->addStretch();

    auto* units = new QWidget;
    auto* unitsForm = new QFormLayout(units);
    unitsForm->addRow("Единица измерения &энергии", m_energy);

    auto* pages = new QTabWidget;
    pages->addTab(link, "Свя&зь с прибором");
    pages->addTab(units, "&Единицы измерения");

    auto* ok = new QPushButton("При&менить");
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::btnOkClick);
    // Nothing reaches the session before "Применить", so there is nothing to undo.
    auto* cancel = new QPushButton("&Отмена");
    cancel->setObjectName("btnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    // The size is fixed at 392 by 366 after the layout is built, so the tabs cannot resize the
    // window.
    setFixedSize(392, 366);
    keepTitleReadable(*this);
}

void SettingsDialog::showEvent(QShowEvent* event)
{
    // The fields are filled before Qt shows the dialog, so every opening shows the session's
    // current values.
    FormActivate();
    QDialog::showEvent(event);
}

void SettingsDialog::FormActivate()
{
    fillPortField(m_port, m_portNames, m_session);
    const auto speed = kLineSpeeds.indexOf(QString::fromStdString(m_session.speedText()));
    // A stored speed text missing from kLineSpeeds selects 9600.
    m_speed->setCurrentIndex(static_cast<int>(speed >= 0 ? speed : kLineSpeeds.indexOf("9600")));
    const ExchangeSettings& line = m_session.line();
    // Index 0 is "7" and 1 is "8", so any stored value other than 7 shows as 8.
    m_bits->setCurrentIndex(line.dataBits == 7 ? 0 : 1);
    m_own->setChecked(line.protocol == 0);
    m_modbus->setChecked(line.protocol == 1);
    // Any unit value other than 1 maps to index 0. The value is saved so Apply can tell whether
    // the operator changed it.
    m_energyUnitOnOpen = line.energyUnit == 1 ? 1 : 0;
    m_energy->setCurrentIndex(m_energyUnitOnOpen);
    m_log->setChecked(line.logging);
    m_interval->setValue(line.pollSeconds);
}

void SettingsDialog::btnOkClick()
{
    // An invalid port keeps the dialog open with nothing applied.
    if (!checkPortField(m_port))
        return;
    // A poll may be running: the change reaches its next exchange.
    Settings settings = currentSettings(m_session);
    // The index is stored as is: 0 for ГДж and 1 for Гкал, as the list is built.
    settings.devTypeEnergy = static_cast<std::uint8_t>(m_energy->currentIndex());
    // Kept as typed: QN.cfg stores the name the operator gave.
    const std::string port = m_port->currentText().toStdString();
    // An empty port field keeps the port already in the settings.
    if (!port.empty())
        settings.devPort = port;
    // With no speed selected (index -1) the previous speed is kept.
    if (m_speed->currentIndex() >= 0)
        settings.devVelocity = m_speed->currentText().toStdString();
    // 7 plus the index maps the two entries to 7 and 8 bits.
    settings.devBits = static_cast<std::uint8_t>(7 + m_bits->currentIndex());
    // If neither button is checked, the stored protocol stays as it was.
    if (m_own->isChecked())
        settings.devProtocol = 0;
    else if (m_modbus->isChecked())
        settings.devProtocol = 1;
    settings.devLogFile = m_log->isChecked();
    applySettings(m_session, settings, m_interval->value());
    // The port remembered is the one finally applied, which is the previous one if the field was
    // empty.
    rememberPort(m_session, settings.devPort);
    // The comparison is with the unit at opening, not the session's, so changing it and changing
    // it back in one visit gives no warning.
    if (m_energy->currentIndex() != m_energyUnitOnOpen)
        showMessage(this,
                    UserMessage::warning("Было изменение единиц измерения энергии. Перезагрузите данные.", caption::kAttention));
    // accept comes after applying, so the caller's exec returns with the settings already in the
    // session.
    accept();
}

}  // namespace orvanic::gui
