/*
 * Shows message boxes and asks questions. Each function first checks whether its replacement
 * function has been set and, if so, calls it instead of building a dialog. The three replacements
 * are function-local statics filled by the set functions; an empty one brings the dialogs back.
 */
#include "gui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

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

std::function<SaveAnswer(const SaveQuestion&)>& saveAnswerer()
{
    static std::function<SaveAnswer(const SaveQuestion&)> a;
    return a;
}

// Error, and any value outside the enum, gets the critical icon.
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
    // The answerer receives only the text, not the caption.
    if (answerer())
        return answerer()(text);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

SaveAnswer askToSave(QWidget* parent, const SaveQuestion& question)
{
    if (saveAnswerer())
        return saveAnswerer()(question);
    QMessageBox box(QMessageBox::Question, QString::fromStdString(question.caption), QString::fromStdString(question.text),
                    QMessageBox::NoButton, parent);
    QPushButton* save = box.addButton(QString::fromStdString(question.save), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QString::fromStdString(question.discard), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton("&Отмена", QMessageBox::RejectRole);
    // The object names make each button findable by name with findChild.
    save->setObjectName("btnSave");
    discard->setObjectName("btnDiscard");
    cancel->setObjectName("btnCancel");
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // The answer comes from comparing the clicked button with the pointers kept above; anything
    // other than save or discard, including Esc or no click, gives Cancel.
    if (box.clickedButton() == save)
        return SaveAnswer::Save;
    if (box.clickedButton() == discard)
        return SaveAnswer::Discard;
    return SaveAnswer::Cancel;
}

void setMessageSink(std::function<void(const UserMessage&)> s)
{
    sink() = std::move(s);
}

void setQuestionAnswerer(std::function<bool(const std::string&)> a)
{
    answerer() = std::move(a);
}

void setSaveAnswerer(std::function<SaveAnswer(const SaveQuestion&)> a)
{
    saveAnswerer() = std::move(a);
}

}  // namespace orvanic::gui
