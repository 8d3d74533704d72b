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

// While a sink is set, messages go to it instead of a box (tests read them
// there). An empty function restores the boxes.
void setMessageSink(std::function<void(const UserMessage&)> sink);
// While an answerer is set, questions go to it instead of a box (tests).
void setQuestionAnswerer(std::function<bool(const std::string& text)> answerer);

}  // namespace orvanic::gui
