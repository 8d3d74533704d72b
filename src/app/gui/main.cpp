// visual-orvanic: the desktop program.

#include "app/gui/guarded_application.h"
#include "app/gui/main_window.h"
#include "app/gui/qt_translation.h"

int main(int argc, char** argv)
{
    // The application object is made first, as Qt needs one before any widget exists.
    orvanic::gui::GuardedApplication app(argc, argv);
    QApplication::setApplicationName("Visual Orvanic");
    QApplication::setApplicationVersion(ORVANIC_VERSION);
    // Installed before the window is built, so texts made while building it can use the
    // translation.
    orvanic::gui::installQtTranslation(app);
    orvanic::gui::MainWindow window;
    window.show();
    return QApplication::exec();
}
