/*
 * Builds the service-password dialog and checks what is typed into it. The constructor lays out a
 * labelled entry, a show-characters box and two buttons, wires each to its click handler, and then
 * calls FormCreate so the entry starts masked. The check box switches the echo mode. Confirm tests
 * the text against the device model's service password and, on a match, sets the session's window
 * flags before accept. Cancel rejects.
 */
#include "app/gui/password_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/window_placement.h"
#include "session/service_password.h"
#include "gui/session.h"

namespace orvanic::gui {

PasswordDialog::PasswordDialog(Session& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_passwd(new QLineEdit)
    , m_show(new QCheckBox("Показать &символы"))
{
    setObjectName("frmPassword");
    setWindowTitle("Введите пароль");
    // A title bar without a close box: the dialog is left by its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    m_passwd->setObjectName("edtPasswd");
    m_show->setObjectName("ckbPasswd");
    m_show->setChecked(false);
    auto* ok = new QPushButton("По&дтвердить");
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Отмена");
    cancel->setObjectName("btnCancel");

    // A label in the same row, so Alt leads back to the entry and the
    // dialog keeps its height.
    auto* label = new QLabel("&Пароль");
    label->setBuddy(m_passwd);
    auto* entry = new QHBoxLayout;
    entry->setSpacing(6);
    entry->addWidget(label);
    entry->addWidget(m_passwd, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addLayout(entry);
    layout->addWidget(m_show);
    layout->addLayout(buttons);
    // The size is fixed at 192 by 86 after the layout is built, so the window cannot be resized
    // whatever the layout would ask.
    setFixedSize(192, 86);
    keepTitleReadable(*this);

    connect(m_show, &QCheckBox::clicked, this, &PasswordDialog::ckbPasswdClick);
    connect(ok, &QPushButton::clicked, this, &PasswordDialog::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &PasswordDialog::btnCancelClick);
    // FormCreate runs last, once the entry exists and is laid out, so the dialog opens with the
    // characters hidden.
    FormCreate();
}

void PasswordDialog::FormCreate()
{
    // "*" rather than the style's own dot.
    m_passwd->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
    m_passwd->setEchoMode(QLineEdit::Password);
}

void PasswordDialog::ckbPasswdClick()
{
    // The box's state is read after the click, so checking it shows the text plainly and
    // unchecking masks it again.
    m_passwd->setEchoMode(m_show->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void PasswordDialog::btnOkClick()
{
    // The dialog is accepted whether or not the text matched; only the session flags differ. A
    // caller must therefore look at passwordAccepted, not at exec's result.
    if (isServicePassword(m_session.device().model, m_passwd->text().toStdString())) {
        m_session.window.passwordAccepted = true;
        m_session.window.serviceAccess = true;
    }
    accept();
}

void PasswordDialog::btnCancelClick()
{
    reject();
}

}  // namespace orvanic::gui
