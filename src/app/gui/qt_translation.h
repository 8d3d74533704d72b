#pragma once

class QCoreApplication;

namespace orvanic::gui {

// Installs Qt's own Russian texts (file dialogs, standard buttons, edit
// fields' context menus) on the application. False when Qt's translation is
// not installed; Qt's texts then stay English and the program works on.
bool installQtTranslation(QCoreApplication& app);

}  // namespace orvanic::gui
