#include "gui/message_box.h"

#include <QMessageBox>

namespace orvanic::gui {
namespace {

std::function<void(const UserMessage&)>& sink()
{
    static std::function<void(const UserMessage&)> s;
    return s;
}

std::function<bool(const std::string&)>& answerer()
{
    static std::function<bool(const std::string&)> a;
    return a;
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

bool askYesNo(QWidget* parent, const std::string& caption, const std::string& text)
{
    if (answerer())
        return answerer()(text);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void setMessageSink(std::function<void(const UserMessage&)> s)
{
    sink() = std::move(s);
}

void setQuestionAnswerer(std::function<bool(const std::string&)> a)
{
    answerer() = std::move(a);
}

}  // namespace orvanic::gui
