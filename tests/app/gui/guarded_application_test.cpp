// Running out of memory inside a command ends the command with a message;
// the program goes on.

#include <QtTest>
#include <new>

#include "app/gui/guarded_application.h"
#include "gui/message_box.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// Fails its first event as a command that runs out of memory would.
class ExhaustedCommand : public QObject {
public:
    int handled = 0;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (++handled == 1)
            throw std::bad_alloc();
        return true;
    }
};

}  // namespace

class GuardedApplicationTest : public QObject {
    Q_OBJECT

private slots:
    void outOfMemoryInAnEventIsAMessage()
    {
        std::vector<UserMessage> messages;
        setMessageSink([&](const UserMessage& m) { messages.push_back(m); });
        ExhaustedCommand command;
        QEvent first(QEvent::User);
        QCOMPARE(QCoreApplication::sendEvent(&command, &first), false);
        QCOMPARE(messages.size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(messages[0].caption), QString("Сообщение об ошибке"));
        QVERIFY(QString::fromStdString(messages[0].text).startsWith("Недостаточно памяти"));
        QEvent second(QEvent::User);
        QVERIFY(QCoreApplication::sendEvent(&command, &second));
        QCOMPARE(command.handled, 2);
        setMessageSink({});
    }
};

int main(int argc, char** argv)
{
    GuardedApplication app(argc, argv);
    GuardedApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "guarded_application_test.moc"
