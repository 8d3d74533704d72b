#pragma once

#include <functional>
#include <string>

#include "link/user_message.h"

class QWidget;

namespace orvanic::gui {

// Every message box of the program goes through here: modal, one OK button.
void showMessage(QWidget* parent, const UserMessage& message);

// A question with "Да" and "Нет", "Нет" the default so that Enter never
// does what the question asks; true for "Да".
bool askYesNo(QWidget* parent, const std::string& caption, const std::string& text);

// The answers to "Сохранить изменения?".
enum class SaveAnswer { Save, Discard, Cancel };

// Asked before changes not kept anywhere yet would be lost. The first two
// buttons name what they do where it is asked; "Отмена" is the third.
struct SaveQuestion {
    std::string caption;
    std::string text;
    std::string save = "&Сохранить";
    std::string discard = "&Не сохранять";
};

// The question with its three buttons, "Отмена" the default and the
// answer to Esc, so that no key alone loses the changes.
SaveAnswer askToSave(QWidget* parent, const SaveQuestion& question);

// While a sink is set, messages go to it instead of a box (tests read them
// there). An empty function restores the boxes.
void setMessageSink(std::function<void(const UserMessage&)> sink);
// While an answerer is set, questions go to it instead of a box (tests).
void setQuestionAnswerer(std::function<bool(const std::string& text)> answerer);
// The same for the questions of askToSave.
void setSaveAnswerer(std::function<SaveAnswer(const SaveQuestion&)> answerer);

}  // namespace orvanic::gui
