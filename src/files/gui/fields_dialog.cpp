/*
 * Builds the field configurator: a one-column list with one check box per entry of the session's
 * field selection, filled by FormActivate from m_session.window.fieldSelection. The boxes are only
 * the dialog's own state until btnOkClick passes checks() to applySelection and accepts; Отмена
 * rejects and leaves the selection as it was. Save and load go through the device's field-set
 * file, pairing each row's name from names() with its box from checks(). Row 0 is pinned ticked
 * and disabled both when the list is filled and when a file is loaded.
 */
#include "files/gui/fields_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "files/field_set_file.h"
#include "gui/message_box.h"
#include "gui/status_text.h"
#include "gui/window_placement.h"
#include "gui/session.h"

namespace orvanic::gui {

FieldsDialog::FieldsDialog(Session& session, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_fields(new QTreeWidget)
{
    setWindowTitle("Конфигуратор полей");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_fields->setObjectName("lstFields");
    m_fields->setColumnCount(1);
    m_fields->setHeaderLabels({"Наименование полей"});
    m_fields->setRootIsDecorated(false);
    m_fields->header()->resizeSection(0, 220);

    auto* ok = new QPushButton("&Применить");
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    auto* config = new QPushButton("&Конфигурация");
    config->setObjectName("btnConfig");
    auto* menu = new QMenu(config);
    menu->setObjectName("ppmFields");
    QAction* save = menu->addAction("&Сохранить");
    save->setObjectName("NSave");
    QAction* load = menu->addAction("&Загрузить");
    load->setObjectName("NLoad");
    config->setMenu(menu);

    auto* cancel = new QPushButton("&Отмена");
    cancel->setObjectName("btnCancel");
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(config);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_fields);
    layout->addLayout(buttons);
    // Wider than 242 only as the three buttons need.
    setFixedSize(std::max(242, layout->minimumSize().width()), 366);
    setTabOrder(m_fields, ok);
    setTabOrder(ok, config);
    setTabOrder(config, cancel);
    m_fields->setFocus();
    keepTitleReadable(*this);

    connect(ok, &QPushButton::clicked, this, &FieldsDialog::btnOkClick);
    connect(save, &QAction::triggered, this, &FieldsDialog::NSaveClick);
    connect(load, &QAction::triggered, this, &FieldsDialog::NLoadClick);
    // The list is filled only after every widget exists; FormActivate clears the tree first, so
    // calling it again rebuilds the list rather than appending to it.
    FormActivate();
}

void FieldsDialog::FormActivate()
{
    m_fields->clear();
    const FieldSelection& list = m_session.window.fieldSelection;
    // Rows follow the selection in order, so tree row i is FieldItem[i]; checks() and names()
    // depend on this index match when their vectors go back to applySelection or the file.
    for (std::size_t i = 0; i < list.Count; ++i) {
        auto* item = new QTreeWidgetItem(m_fields, {QString::fromStdString(list.FieldItem[i].NameField)});
        item->setCheckState(0, list.FieldItem[i].Flag ? Qt::Checked : Qt::Unchecked);
    }
    // Column 0, the date and time of each row, is always written: its box
    // is ticked and cannot be cleared.
    if (QTreeWidgetItem* first = m_fields->topLevelItem(0)) {
        first->setCheckState(0, Qt::Checked);
        // Removing ItemIsEnabled as well as ItemIsUserCheckable greys the row and stops both mouse
        // and keyboard from toggling it.
        first->setFlags(first->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled));
        first->setToolTip(0, "Дата и время записываются всегда");
    }
}

std::vector<std::string> FieldsDialog::names() const
{
    std::vector<std::string> out;
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i)
        out.push_back(m_fields->topLevelItem(i)->text(0).toStdString());
    return out;
}

std::vector<bool> FieldsDialog::checks() const
{
    std::vector<bool> out;
    for (int i = 0; i < m_fields->topLevelItemCount(); ++i)
        out.push_back(m_fields->topLevelItem(i)->checkState(0) == Qt::Checked);
    return out;
}

void FieldsDialog::setChecks(const std::vector<bool>& checks)
{
    // Column 0 stays ticked whatever a file says.
    for (int i = 1; i < m_fields->topLevelItemCount() && static_cast<std::size_t>(i) < checks.size(); ++i)
        m_fields->topLevelItem(i)->setCheckState(0, checks[static_cast<std::size_t>(i)] ? Qt::Checked : Qt::Unchecked);
}

void FieldsDialog::btnOkClick()
{
    // Only here do the boxes reach the field selection, including boxes set by Загрузить.
    applySelection(m_session.window.fieldSelection, checks());
    accept();
}

void FieldsDialog::NSaveClick()
{
    // Save and load build the same name from the data folder and the device name, so a saved set
    // is found again only for a device of that name in that folder.
    const auto file = fieldSetFileName(m_session.window.dataFolder, m_session.device().layout.DeviceName);
    if (const auto failed = saveFieldSetFile(file, names(), checks()))
        showMessage(this, *failed);
    else
        tellInStatusBar(this, "Набор полей сохранён в файл " + QDir::toNativeSeparators(QString::fromStdString(file.string())));
}

void FieldsDialog::NLoadClick()
{
    // current starts as the present boxes and is handed to loadFieldSetFile to change; setChecks
    // writes it back even when a problem is returned, before the message is shown, and never
    // touches row 0.
    std::vector<bool> current = checks();
    const auto file = fieldSetFileName(m_session.window.dataFolder, m_session.device().layout.DeviceName);
    const auto problem = loadFieldSetFile(file, names(), current);
    setChecks(current);
    if (problem)
        showMessage(this, *problem);
}

}  // namespace orvanic::gui
