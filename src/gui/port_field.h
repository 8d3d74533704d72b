#pragma once

#include <QStringList>
#include <string>

class QComboBox;

namespace orvanic {
class Session;
}

namespace orvanic::gui {

// The "Порт" field of the settings and of the bus search: an editable list
// offering the serial ports present, the session's port and the network
// addresses used before (kept beside the program's own files, see
// session/network_ports.h).
QComboBox* makePortField();

// Fills the field: `serialPorts`, the session's port when it is in neither
// list, then the remembered network addresses, most recent first. The
// session's port is shown, whether listed or not.
void fillPortField(QComboBox* field, const QStringList& serialPorts, const Session& session);

// False when the field holds a name that fits no form: the operator has
// been told, and the field has the focus. An empty field passes; the port
// then stays as it was.
bool checkPortField(QComboBox* field);

// After a network address has been used: it goes to the front of the
// remembered ones.
void rememberPort(const Session& session, const std::string& name);

}  // namespace orvanic::gui
