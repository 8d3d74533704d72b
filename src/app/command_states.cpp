/*
 * Maps the program's state to the device commands that are enabled and to the status-bar text for
 * a running job; both results depend only on the arguments.
 */
#include "app/command_states.h"

namespace orvanic {

CommandStates commandStatesFor(AppState state, bool fieldsKnown)
{
    CommandStates c;
    switch (state) {
    case AppState::NotConnected:
        c.connect = c.scan = true;
        // Without a device, the field dialog works only on the columns of an opened data file.
        c.configFields = fieldsKnown;
        break;
    case AppState::Connecting:
        c.disconnect = true;
        break;
    case AppState::ConnectedIdle:
        c.disconnect = c.dateTime = c.currentData = c.screenData = c.readData = true;
        c.configFields = true;
        // The only way to the password dialog and the parameter editor.
        c.mcuParam = true;
        break;
    case AppState::CurrentDataPolling:
        // While a job runs, its own command stays enabled as its stop, alongside Esc and
        // disconnect; the other data commands wait.
        c.disconnect = c.currentData = c.configFields = c.stop = true;
        break;
    case AppState::ScreenDataPolling:
        c.disconnect = c.screenData = c.configFields = c.stop = true;
        break;
    case AppState::ArchiveRunning:
        c.disconnect = c.readData = c.configFields = c.stop = true;
        break;
    }
    return c;
}

std::string_view runningText(AppState state)
{
    switch (state) {
    case AppState::CurrentDataPolling:
        return "Опрос текущих: Esc — стоп";
    case AppState::ScreenDataPolling:
        return "Опрос экранных: Esc — стоп";
    case AppState::ArchiveRunning:
        return "Чтение архива: Esc — стоп";
    default:
        return {};
    }
}

}  // namespace orvanic
