#include "gui/port_field.h"

#include <QComboBox>
#include <QLineEdit>

#include "gui/message_box.h"
#include "link/port_name.h"
#include "session/network_ports.h"
#include "gui/session.h"

namespace orvanic::gui {
namespace {

std::filesystem::path rememberedFile(const Session& session)
{
    return std::filesystem::path(session.window.dataFolder) / kNetworkPortsFileName;
}

}  // namespace

QComboBox* makePortField()
{
    auto* field = new QComboBox;
    field->setObjectName("cmbPort");
    field->setEditable(true);
    // Enter applies the dialog; it does not add what was typed to the list.
    field->setInsertPolicy(QComboBox::NoInsert);
    // The names offered are few and differ early; completing a typed address
    // from them would only get in the way.
    field->setCompleter(nullptr);
    return field;
}

void fillPortField(QComboBox* field, const QStringList& serialPorts, const Session& session)
{
    QStringList remembered;
    for (const std::string& port : readNetworkPorts(rememberedFile(session)))
        remembered << QString::fromStdString(port);
    const QString current = QString::fromStdString(session.line().port);
    QStringList names = serialPorts;
    if (!current.isEmpty() && !serialPorts.contains(current) && !remembered.contains(current))
        names << current;
    names << remembered;
    names.removeDuplicates();
    field->clear();
    field->addItems(names);
    const auto index = names.indexOf(current);
    field->setCurrentIndex(static_cast<int>(index));
    field->setEditText(current);
}

bool checkPortField(QComboBox* field)
{
    const std::string name = field->currentText().toStdString();
    if (name.empty() || parsePortName(name))
        return true;
    showMessage(field->window(), UserMessage::warning(badPortNameText(name), caption::kAttention));
    field->setFocus();
    field->lineEdit()->selectAll();
    return false;
}

void rememberPort(const Session& session, const std::string& name)
{
    rememberNetworkPort(rememberedFile(session), name);
}

}  // namespace orvanic::gui
