/*
 * Builds the connection dialog and writes each change straight into the session: the link choice
 * when it is selected and the address as it is typed. Cancel and the close box only reject. Apply
 * sets the flag the caller reads through ConnectConfirmed, but the session holds the edited values
 * either way.
 */
#include "link/gui/connection_dialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/line_speeds.h"
#include "gui/window_placement.h"
#include "gui/session.h"

namespace orvanic::gui {

ConnectionDialog::ConnectionDialog(Session& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_link(new QComboBox)
    , m_address(new QSpinBox)
{
    setWindowTitle("Подключение");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_link->setObjectName("cmbLink");
    m_link->addItems({"RS-232C", "RS-485"});
    // Only a stored choice of 1 selects RS-485; any other value shows RS-232C.
    m_link->setCurrentIndex(session.window.lineChoice == 1 ? 1 : 0);
    m_address->setObjectName("edtAddress");
    // Typing past 255 is allowed and brought back to 255 as the operator types.
    m_address->setRange(0, 999);
    m_address->setValue(session.line().address);

    auto* ok = new QPushButton("При&менить");
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    // As the close box and Esc: no connection.
    auto* cancel = new QPushButton("&Отмена");
    cancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow("&Подключение по", m_link);
    form->addRow("&Адрес устройства", m_address);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addLayout(buttons);
    setFixedSize(242, 216);
    keepTitleReadable(*this);

    connect(m_link, &QComboBox::activated, this, &ConnectionDialog::cmbLinkSelect);
    connect(m_address, &QSpinBox::textChanged, this, &ConnectionDialog::edtAddressChange);
    connect(ok, &QPushButton::clicked, this, &ConnectionDialog::btnOkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ConnectionDialog::cmbLinkSelect(int index)
{
    // The combo's index becomes the stored choice: 0 for RS-232C, 1 for RS-485.
    m_session.window.lineChoice = static_cast<std::uint8_t>(index);
}

void ConnectionDialog::edtAddressChange()
{
    // A typed value over kMaxAddress, such as 300, is set back to the limit; setValue fires
    // textChanged again, and that call finds the value in range.
    if (m_address->value() > kMaxAddress)
        m_address->setValue(kMaxAddress);
    // While the box is empty, the session keeps its last address.
    if (!m_address->cleanText().isEmpty()) {
        ExchangeSettings line = m_session.line();
        line.address = static_cast<std::uint8_t>(m_address->value());
        m_session.setLine(line);
    }
}

void ConnectionDialog::btnOkClick()
{
    // Set before accept, so that after exec returns the caller can tell Apply from a dismissal.
    m_confirmed = true;
    accept();
}

}  // namespace orvanic::gui
