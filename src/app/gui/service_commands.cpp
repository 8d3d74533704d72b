/*
 * Opens the settings, fields, chart, exchange monitor, password, parameter editor and help windows
 * for the main window. The editor takes two steps. btnMCUParamClick runs the password dialog and
 * refreshes the command states. openEditorAfterPassword then opens the editor only if the session
 * flag was set, clearing the flag first.
 */
#include "app/gui/service_commands.h"

#include "app/gui/help_window.h"
#include "app/gui/main_window.h"
#include "app/gui/settings_dialog.h"
#include "app/gui/password_dialog.h"
#include "archive/gui/parameter_window.h"
#include "files/gui/chart_window.h"
#include "files/gui/fields_dialog.h"
#include "link/gui/exchange_monitor_window.h"

namespace orvanic::gui {

ServiceCommands::~ServiceCommands()
{
    // The QPointer is null once the monitor has closed and deleted itself, so this deletes only a
    // window that is still open.
    delete m_monitor;
}

void ServiceCommands::Parametr()
{
    SettingsDialog dialog(m_window.session(), m_window.PortNames(), &m_window);
    dialog.exec();
}

void ServiceCommands::NConfigFieldsClick()
{
    FieldsDialog dialog(m_window.session(), &m_window);
    dialog.exec();
}

void ServiceCommands::NChartClick()
{
    openChart(&m_window, m_window.results().snapshot(), m_window.session().window.fieldSelection,
              m_window.table().fullPrecision());
}

void ServiceCommands::NMonitorClick()
{
    // One monitor at a time: a second click brings the existing window forward instead of building
    // another.
    if (!m_monitor) {
        m_monitor = new ExchangeMonitorWindow(m_window.session().link.monitor, &m_window);
        // The window deletes itself on close and the QPointer resets, so the next click builds a
        // new one.
        m_monitor->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_monitor->show();
    m_monitor->raise();
    m_monitor->activateWindow();
}

void ServiceCommands::btnMCUParamClick()
{
    PasswordDialog dialog(m_window.session(), &m_window);
    dialog.exec();
    m_window.applyCommandStates();
}

void ServiceCommands::openEditorAfterPassword()
{
    Session& session = m_window.session();
    if (!session.window.passwordAccepted)
        return;
    // Cleared before the editor opens, so each accepted password opens it once and the command
    // states are refreshed with the flag already off.
    session.window.passwordAccepted = false;
    m_window.applyCommandStates();
    ParameterWindow editor(session, m_window.runner(), &m_window);
    editor.exec();
}

void ServiceCommands::NHelpClick()
{
    showHelp(&m_window);
}

}  // namespace orvanic::gui
