/*
 * Builds the archive request dialog: a request kind, a begin and end date and, for the hourly
 * kind, a begin and end hour, all checked when Считать is pressed. The constructor lays out the
 * widgets and connects the kind combo to cmbTypeChange before it calls restoreLastRequest, so a
 * restored non-hourly kind hides the hour row. accept first checks both dates against what the
 * device can hold, then the order of the range through rangeFault. Only a request that passes both
 * checks is saved by rememberRequest and closes the dialog. The getters read the widgets directly,
 * so callers take the request once exec has returned.
 */
#include "archive/gui/archive_dialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "acquire/device_clock.h"
#include "gui/message_box.h"
#include "gui/window_preferences.h"
#include "gui/window_placement.h"

namespace orvanic::gui {
namespace {

// Fills the combo with the hours 0 to 23 in order, so an item's index equals its hour: index 23 is
// hour 23. beginHour, endHour and the stored hour preferences rely on this.
QComboBox* hours(int selected, const char* name)
{
    auto* box = new QComboBox;
    for (int h = 0; h < 24; ++h)
        box->addItem(QString::number(h));
    box->setCurrentIndex(selected);
    box->setObjectName(name);
    return box;
}

// A date edit that starts at the computer's current date, shown as day.month.year with a calendar
// popup.
QDateEdit* today(const char* name)
{
    auto* edit = new QDateEdit(QDate::currentDate());
    edit->setDisplayFormat("dd.MM.yyyy");
    edit->setCalendarPopup(true);
    edit->setObjectName(name);
    return edit;
}

// The last request read, offered again next time.
const QString kArchiveKindKey = "archive/kind";
const QString kArchiveFromKey = "archive/from";
const QString kArchiveToKey = "archive/to";
const QString kArchiveFromHourKey = "archive/fromHour";
const QString kArchiveToHourKey = "archive/toHour";

// Copies the QDate field by field into the year, month and day triple that isDeviceDate checks and
// that callers receive.
CalendarDate calendar(const QDate& d)
{
    return {d.year(), d.month(), d.day()};
}

}  // namespace

// The hours start at 0 and 23, so a fresh hourly request covers the whole of each day, from its
// first hour to its last.
ArchiveDialog::ArchiveDialog(QWidget* parent)
    : QDialog(parent)
    , m_type(new QComboBox)
    , m_begin(today("edtBeginDate"))
    , m_end(today("edtEndDate"))
    , m_hoursFrom(new QLabel("&с"))
    , m_beginHour(hours(0, "cmbHHBegin"))
    , m_hoursTo(new QLabel("&по"))
    , m_endHour(hours(23, "cmbHHEnd"))
{
    setWindowTitle("Архивные данные");
    // With only a close button and the fixed-size hint, together with the layout's SetFixedSize
    // below, the operator cannot resize the dialog.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_type->setObjectName("cmbType");
    // The item order matters: cmbTypeChange treats index 0 as hourly, and type() casts the index
    // straight to ArchiveType.
    m_type->addItems({"по часам", "по суткам", "по месяцам"});
    m_hoursFrom->setObjectName("lblHHBegin");
    m_hoursFrom->setBuddy(m_beginHour);
    m_hoursTo->setObjectName("lblHHEnd");
    m_hoursTo->setBuddy(m_endHour);
    // The hour label "с" takes the letter С, so the button has Ч.
    auto* read = new QPushButton("С&читать");
    read->setObjectName("btnRead");
    // Default, so Enter anywhere in the dialog presses Считать and runs the checks in accept.
    read->setDefault(true);
    auto* cancel = new QPushButton("&Отмена");
    cancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* typeLabel = new QLabel("&Вид запроса");
    typeLabel->setBuddy(m_type);
    auto* beginLabel = new QLabel("&Начальная дата");
    beginLabel->setBuddy(m_begin);
    auto* endLabel = new QLabel("&Конечная дата");
    endLabel->setBuddy(m_end);

    auto* grid = new QGridLayout(this);
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(m_type, 0, 1, 1, 4);
    grid->addWidget(beginLabel, 1, 0);
    grid->addWidget(m_begin, 1, 1, 1, 4);
    grid->addWidget(endLabel, 2, 0);
    grid->addWidget(m_end, 2, 1, 1, 4);
    grid->addWidget(m_hoursFrom, 3, 1);
    grid->addWidget(m_beginHour, 3, 2);
    grid->addWidget(m_hoursTo, 3, 3);
    grid->addWidget(m_endHour, 3, 4);
    grid->addLayout(buttons, 4, 0, 1, 5);
    // The dialog takes the layout's size hint as its fixed size.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Top to bottom, the hours left to right, then the button.
    setTabOrder(m_type, m_begin);
    setTabOrder(m_begin, m_end);
    setTabOrder(m_end, m_beginHour);
    setTabOrder(m_beginHour, m_endHour);
    setTabOrder(m_endHour, read);
    setTabOrder(read, cancel);
    keepTitleReadable(*this);

    // Connected before restoreLastRequest, so restoring kind 1 or 2 fires the signal and hides the
    // hours. Restoring 0 changes nothing, and the hours stay shown as they were built.
    connect(m_type, &QComboBox::currentIndexChanged, this, &ArchiveDialog::cmbTypeChange);
    connect(read, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    restoreLastRequest();
}

void ArchiveDialog::restoreLastRequest()
{
    // What cannot be asked of the device, or is no more in the lists, keeps the default.
    const int kind = preference(kArchiveKindKey, 0).toInt();
    // The preference defaults to 0. A stored index beyond the list, for example 5 with three
    // items, is ignored.
    if (kind >= 0 && kind < m_type->count())
        m_type->setCurrentIndex(kind);
    for (const auto& [key, edit] : {std::pair(kArchiveFromKey, m_begin), std::pair(kArchiveToKey, m_end)}) {
        const QDate date = preference(key).toDate();
        // A stored date is applied only when it is valid and the device can hold it; otherwise the
        // edit keeps today.
        if (date.isValid() && isDeviceDate(calendar(date)))
            edit->setDate(date);
    }
    for (const auto& [key, box] : {std::pair(kArchiveFromHourKey, m_beginHour), std::pair(kArchiveToHourKey, m_endHour)}) {
        bool isNumber = false;
        // toInt reports whether the value was a number, so a missing preference does not quietly
        // become hour 0. A number such as 24 fails the check against the 24 items.
        const int hour = preference(key).toInt(&isNumber);
        if (isNumber && hour >= 0 && hour < box->count())
            box->setCurrentIndex(hour);
    }
}

void ArchiveDialog::rememberRequest() const
{
    // The kind and both hours are stored as combo indices, which is what restoreLastRequest checks
    // when the dialog next opens.
    setPreference(kArchiveKindKey, m_type->currentIndex());
    setPreference(kArchiveFromKey, m_begin->date());
    setPreference(kArchiveToKey, m_end->date());
    setPreference(kArchiveFromHourKey, beginHour());
    setPreference(kArchiveToHourKey, endHour());
}

void ArchiveDialog::accept()
{
    for (QDateEdit* edit : {m_begin, m_end}) {
        // The dates are checked in turn. The first one the device cannot hold gets the warning
        // with kDeviceDateRule and the focus, so the operator lands on the field to correct.
        if (!isDeviceDate(calendar(edit->date()))) {
            showMessage(this, UserMessage::warning("Неверная дата " + edit->date().toString("dd.MM.yyyy").toStdString() + ". "
                                                       + std::string(kDeviceDateRule),
                                                   caption::kAttention));
            edit->setFocus();
            return;
        }
    }
    // An order fault puts the focus on the begin date.
    if (const char* fault = rangeFault()) {
        showMessage(this, UserMessage::warning(fault, caption::kAttention));
        m_begin->setFocus();
        return;
    }
    // A request is remembered only after both checks pass, so a refused request never becomes the
    // next default.
    rememberRequest();
    QDialog::accept();
}

const char* ArchiveDialog::rangeFault() const
{
    // Only a date past the computer's today counts: the device keeps its own
    // clock, which may be some hours off the computer's.
    if (m_begin->date() > QDate::currentDate())
        return "Начало периода ещё не наступило.";
    // An hourly read starts at its begin hour on the begin date and ends at
    // its end hour on the end date; the other kinds have no hours.
    const bool hourly = type() == ArchiveType::Hourly;
    // Example: an hourly read on one day from hour 15 to hour 9 is refused, but the same input as
    // a daily read passes because hours are not compared. With different dates only the dates
    // count, so hour 20 on one day to hour 3 on the next is accepted.
    if (m_begin->date() > m_end->date() || (hourly && m_begin->date() == m_end->date() && beginHour() > endHour()))
        return "Начало периода позже его конца.";
    return nullptr;
}

void ArchiveDialog::cmbTypeChange(int index)
{
    // Qt reports -1 when the combo has no current item; the visibility is then left as it is.
    if (index < 0)
        return;
    const bool hourly = index == 0;
    for (QWidget* w : {static_cast<QWidget*>(m_hoursFrom), static_cast<QWidget*>(m_beginHour), static_cast<QWidget*>(m_hoursTo),
                       static_cast<QWidget*>(m_endHour)})
        w->setVisible(hourly);
}

ArchiveType ArchiveDialog::type() const
{
    // Relies on the combo's item order matching the ArchiveType values.
    return static_cast<ArchiveType>(m_type->currentIndex());
}

CalendarDate ArchiveDialog::beginDate() const
{
    return calendar(m_begin->date());
}

CalendarDate ArchiveDialog::endDate() const
{
    return calendar(m_end->date());
}

int ArchiveDialog::beginHour() const
{
    // The index is the hour, because hours() fills the items 0 to 23.
    return m_beginHour->currentIndex();
}

int ArchiveDialog::endHour() const
{
    return m_endHour->currentIndex();
}

}  // namespace orvanic::gui
