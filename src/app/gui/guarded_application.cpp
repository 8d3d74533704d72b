/*
 * Wraps every event delivery so that an out-of-memory failure in a handler becomes an error
 * message, with false returned for that event.
 */
#include "app/gui/guarded_application.h"

#include <new>

#include "gui/message_box.h"

namespace orvanic::gui {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        showMessage(activeWindow(), UserMessage::error("Недостаточно памяти: команда не выполнена. Закройте другие программы "
                                                       "и повторите.",
                                                       caption::kError));
        // False: the event counts as not handled.
        return false;
    }
}

}  // namespace orvanic::gui
