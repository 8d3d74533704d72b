#include "app/gui/connection_commands.h"

#include <QApplication>
#include <QProgressBar>
#include <utility>

#include "app/gui/main_window.h"
#include "app/gui/unsaved_table.h"
#include "gui/message_box.h"
#include "gui/status_text.h"
#include "link/gui/connect_worker.h"
#include "link/gui/connection_dialog.h"
#include "link/gui/scan_dialog.h"
#include "session/connect_device.h"

namespace orvanic::gui {
namespace {

// Instead of the device's banner, once it has stopped answering.
constexpr const char* kSilentDeviceHeader =
    "Прибор не отвечает: проверьте кабель и питание. Следующая команда подключит его заново";

}  // namespace

void ConnectionCommands::ConnectFrm()
{
    ConnectionDialog dialog(m_window.session(), &m_window);
    dialog.exec();
    if (dialog.ConnectConfirmed())
        Connect();
}

void ConnectionCommands::NScanClick()
{
    // A search closed midway still hands its progress to the dialog until it
    // has ended, so the dialog goes only then.
    auto* dialog = new ScanDialog(m_window.session(), m_window.PortNames(), m_window.runner(), &m_window);
    const bool chosen = dialog->exec() == QDialog::Accepted;
    m_window.runner().deleteWhenEnded(dialog);
    if (chosen)
        Connect();
    else
        m_window.applyCommandStates();  // a search closed midway holds the port a moment longer
}

void ConnectionCommands::Connect()
{
    if (!m_window.unsavedTable().mayDiscard())
        return;
    m_window.table().clearAll();
    m_window.showNotConnected();
    m_window.showFileName({});
    m_deviceSilent = false;
    beginConnecting(m_window.session());
    startConnectWorker("Подключение: ");
}

void ConnectionCommands::startConnectWorker(const QString& statusText)
{
    m_cancelConnect = false;
    m_window.setState(AppState::Connecting);
    // The attempt may take seconds (a silent device, a network address):
    // the operator sees that it runs and where it goes.
    m_target = QString::fromStdString(connectionTarget(m_window.session().line()));
    tellInStatusBar(&m_window, statusText + m_target + "…", 0);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto* worker = new ConnectWorker(m_window.session(), &m_window);
    const bool again = m_deviceSilent;
    m_window.runner().start(worker, &m_window, [this, worker, again] {
        if (again)
            reconnectFinished(*worker);
        else
            connectFinished(*worker);
    });
}

void ConnectionCommands::deviceDidNotAnswer()
{
    if (m_window.state() == AppState::NotConnected || m_window.state() == AppState::Connecting)
        return;
    m_deviceSilent = true;
    m_window.header().setText(kSilentDeviceHeader);
}

bool ConnectionCommands::reconnectFirst(std::function<void()> command)
{
    if (!m_deviceSilent)
        return false;
    m_afterReconnect = std::move(command);
    startConnectWorker("Повторное подключение: ");
    return true;
}

void ConnectionCommands::reconnectFinished(const ConnectWorker& worker)
{
    QApplication::restoreOverrideCursor();
    tellInStatusBar(&m_window, {});
    const std::function<void()> command = std::exchange(m_afterReconnect, {});
    if (m_cancelConnect || m_window.closing()) {
        // "Отключить" has ended the connection already.
        m_window.closePortWhenIdle();
        return;
    }
    Session& session = m_window.session();
    const ConnectOutcome& outcome = worker.outcome();
    if (!outcome.status.ok() || !worker.device()) {
        // The line is closed again; the window stays with the silent device,
        // and the next command tries once more.
        m_window.setState(AppState::ConnectedIdle);
        if (!outcome.message)
            return;
        UserMessage message = *outcome.message;
        message.text = withDetail(message.text, "Повторное подключение не удалось: " + m_target.toStdString()
                                                    + ". Проверьте кабель и питание прибора и повторите команду.");
        showMessage(&m_window, message);
        return;
    }
    // The same device keeps the operator's choice of fields; another one at
    // the address is taken as a new connection takes it.
    const DeviceDescription& found = *worker.device();
    const Protocol protocol = protocolOf(session.line().protocol);
    if (columnCaptions(found.layout, protocol) == columnCaptions(session.device().layout, protocol)) {
        session.setDevice(found);
    } else {
        takeDevice(session, found);
        m_window.results().showConnectedColumns();
    }
    m_deviceSilent = false;
    m_window.header().setText(QString::fromStdString(connectedHeaderText(session.device().layout)));
    m_window.setState(AppState::ConnectedIdle);
    tellInStatusBar(&m_window, "Связь с прибором восстановлена: " + m_target + ".");
    if (command)
        command();
}

void ConnectionCommands::connectFinished(const ConnectWorker& worker)
{
    QApplication::restoreOverrideCursor();
    const ConnectOutcome& outcome = worker.outcome();
    if (worker.device())
        takeDevice(m_window.session(), *worker.device());
    tellInStatusBar(&m_window, {});
    if (outcome.status.ok() && !m_cancelConnect && !m_window.closing()) {
        m_window.results().showConnectedColumns();
        m_window.header().setText(QString::fromStdString(connectedHeaderText(m_window.session().device().layout)));
        m_window.setState(AppState::ConnectedIdle);
        return;
    }
    m_window.closePortWhenIdle();
    m_window.setState(AppState::NotConnected);
    if (!outcome.message || m_cancelConnect || m_window.closing())
        return;
    UserMessage message = *outcome.message;
    if (outcome.status.code == StatusCode::PortUnavailable || outcome.status.code == StatusCode::NoAnswer)
        message.text = withDetail(message.text, "Подключение: " + m_target.toStdString() + ".");
    showMessage(&m_window, message);
}

void ConnectionCommands::DisConnect()
{
    // The port is closed once every worker has let go of it; none waits
    // out a time-out, as stopping wakes their waits.
    m_cancelConnect = m_window.state() == AppState::Connecting;
    m_deviceSilent = false;
    m_window.stopExchanges();
    if (m_window.runner().idle())
        m_window.session().link.closePort();
    else
        m_window.closePortWhenIdle();
    forgetModel(m_window.session());
    m_window.session().window.serviceAccess = false;
    m_window.setFieldsKnown(false);
    m_window.setState(AppState::NotConnected);
    m_window.showNotConnected();
    m_window.progress().setValue(0);
}

}  // namespace orvanic::gui
