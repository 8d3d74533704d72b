#include "app/gui/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace orvanic::gui {

bool installQtTranslation(QCoreApplication& app)
{
    // Whatever the system's language: every text of the program is Russian,
    // and Qt's English buttons among them would only make a mixed window.
    auto* translator = new QTranslator(&app);
    if (!translator->load("qtbase_ru", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace orvanic::gui
