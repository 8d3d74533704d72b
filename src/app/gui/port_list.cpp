/*
 * Gathers the serial port names for the settings from Qt's detected ports, the symlinks under
 * /dev/serial/by-id and the configured port when its path exists, then drops duplicates and caps
 * the list.
 */
#include "app/gui/port_list.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include "link/port_name.h"

namespace orvanic::gui {
namespace {

constexpr int kMaxPortNames = 100;

}  // namespace

QStringList FindComPorts(const QString& configuredPort)
{
    QStringList names;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        names << info.portName();
    for (const QFileInfo& link : QDir("/dev/serial/by-id").entryInfoList(QDir::System | QDir::Files))
        names << link.absoluteFilePath();
    // A network address is no device here; the port field offers it itself.
    const auto configured = parsePortName(configuredPort.toStdString());
    if (configured && !configured->isNetwork() && !names.contains(configuredPort) &&
        QFileInfo::exists(QString::fromStdString(configured->path)))
        names << configuredPort;
    // removeDuplicates keeps the first occurrence, so the order stays: detected ports, then by-id
    // links, then the configured port.
    names.removeDuplicates();
    // mid(0, 100) drops every name past the hundredth; a shorter list comes back whole.
    return names.mid(0, kMaxPortNames);
}

}  // namespace orvanic::gui
