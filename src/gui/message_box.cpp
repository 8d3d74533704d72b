#include "gui/message_box.h"

#include <QMessageBox>

namespace orvanic::gui {
namespace {

std::function<void(const UserMessage&)>& sink()
{
    static std::function<void(const UserMessage&)> s;
    return s;
}

QMessageBox::Icon boxIcon(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        break;
    }
    return QMessageBox::Critical;
}

}  // namespace

void showMessage(QWidget* parent, const UserMessage& message)
{
    if (sink()) {
        sink()(message);
        return;
    }
    QMessageBox box(boxIcon(message.kind), QString::fromStdString(message.caption), QString::fromStdString(message.text),
                    QMessageBox::Ok, parent);
    box.exec();
}

void setMessageSink(std::function<void(const UserMessage&)> s)
{
    sink() = std::move(s);
}

}  // namespace orvanic::gui
