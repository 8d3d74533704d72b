#pragma once

#include <QApplication>

namespace orvanic::gui {

// The program's application object. An exception must not cross Qt's event
// loop; running out of memory in a command (a huge table saved or exported)
// ends that command with a message instead of the program.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace orvanic::gui
