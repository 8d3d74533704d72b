#pragma once

#include <QPointer>

namespace orvanic::gui {

class ExchangeMonitorWindow;
class MainWindow;

// The settings and the windows beside the table: "Параметры",
// "Конфигурация полей", "График", "Монитор обмена", the parameter editor
// behind its password, and help.
class ServiceCommands {
public:
    explicit ServiceCommands(MainWindow& window) : m_window(window) {}
    // The monitor watches the session's link, so it goes first.
    ~ServiceCommands();

    void Parametr();
    void NConfigFieldsClick();
    void NChartClick();
    void NMonitorClick();
    void btnMCUParamClick();
    void NHelpClick();
    // Opens the editor once the password has been accepted.
    void openEditorAfterPassword();

private:
    MainWindow& m_window;
    QPointer<ExchangeMonitorWindow> m_monitor;
};

}  // namespace orvanic::gui
