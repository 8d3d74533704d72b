#include "acquire/gui/date_time_dialog.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "acquire/clock_difference.h"
#include "acquire/gui/date_time_worker.h"
#include "gui/status_text.h"
#include "gui/window_placement.h"
#include "gui/worker_runner.h"
#include "gui/session.h"

namespace orvanic::gui {
namespace {

// Day, month, four-digit year, with the regional date separator.
QString dateFormat()
{
    const QString shortFormat = QLocale::system().dateFormat(QLocale::ShortFormat);
    QChar separator = '.';
    for (const QChar c : shortFormat) {
        if (!c.isLetter()) {
            separator = c;
            break;
        }
    }
    return QString("dd%1MM%1yyyy").arg(separator);
}

constexpr const char* kTimeFormat = "HH:mm:ss";

CalendarDate calendar(const QDate& d)
{
    return {d.year(), d.month(), d.day()};
}

TimeOfDay timeOfDay(const QTime& t)
{
    return {t.hour(), t.minute(), t.second()};
}

// The device clock counts whole seconds.
QDateTime clockDialogWholeSecond(const QDateTime& at)
{
    const QTime t = at.time();
    return QDateTime(at.date(), QTime(t.hour(), t.minute(), t.second()));
}

}  // namespace

ClockDialog::ClockDialog(Session& session, WorkerRunner& runner, const QDate& date, const QTime& time, QWidget* parent,
                           const QDateTime& readAt, ComputerClock clock)
    : QDialog(parent)
    , m_session(session)
    , m_runner(runner)
    , m_clock(std::move(clock))
    , m_date(new QDateEdit(date))
    , m_time(new QTimeEdit(time))
    , m_difference(new QLabel)
    , m_computerTime(new QPushButton("Время &компьютера"))
    , m_ok(new QPushButton("&Подтвердить"))
    , m_cancel(new QPushButton("&Отмена"))
    , m_tick(new QTimer(this))
    , m_shown(date, time)
{
    setWindowTitle("Дата и время");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_date->setObjectName("edtDate");
    m_date->setDisplayFormat(dateFormat());
    m_time->setObjectName("edtTime");
    m_time->setDisplayFormat(kTimeFormat);
    m_difference->setObjectName("lblClockDifference");
    // As read, the difference is the device's own offset, fixed at the read:
    // the device time in the fields does not tick, so measuring it against
    // the running clock would show a drift the device does not have. Once the
    // fields are the computer's clock or the operator's, it is what sending
    // them now would set, against the computer's clock, and follows it.
    showDifference(QDateTime(date, time), readAt);
    m_difference->setToolTip("Насколько часы прибора спешат (+) или отстают (−) от часов компьютера: "
                             "при чтении, а после изменения даты и времени — после «Подтвердить»");
    m_computerTime->setObjectName("btnComputerTime");
    m_ok->setObjectName("btnOk");
    m_ok->setDefault(true);
    m_cancel->setObjectName("btnCancel");

    auto* dateLabel = new QLabel("&Дата");
    dateLabel->setBuddy(m_date);
    auto* timeLabel = new QLabel("&Время");
    timeLabel->setBuddy(m_time);
    auto* fields = new QGridLayout;
    fields->addWidget(dateLabel, 0, 0);
    fields->addWidget(m_date, 0, 1);
    fields->addWidget(timeLabel, 1, 0);
    fields->addWidget(m_time, 1, 1);
    fields->addWidget(m_difference, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_computerTime);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(m_date, m_time);
    setTabOrder(m_time, m_computerTime);
    setTabOrder(m_computerTime, m_ok);
    setTabOrder(m_ok, m_cancel);
    keepTitleReadable(*this);

    connect(m_ok, &QPushButton::clicked, this, &ClockDialog::btnOkClick);
    connect(m_computerTime, &QPushButton::clicked, this, &ClockDialog::btnComputerTimeClick);
    connect(m_cancel, &QPushButton::clicked, this, &ClockDialog::reject);
    connect(m_date, &QDateEdit::dateChanged, this, &ClockDialog::fieldsEdited);
    connect(m_time, &QTimeEdit::timeChanged, this, &ClockDialog::fieldsEdited);
    m_tick->setSingleShot(true);
    m_tick->setTimerType(Qt::PreciseTimer);
    connect(m_tick, &QTimer::timeout, this, &ClockDialog::tick);
}

void ClockDialog::reject()
{
    // Once the frame is on its way the dialog waits for it.
    if (m_ok->isEnabled())
        QDialog::reject();
}

void ClockDialog::btnComputerTimeClick()
{
    m_fields = Fields::Following;
    tick();
}

void ClockDialog::fieldsEdited()
{
    // Enter in a field reports its value again unchanged: no edit.
    if (m_filling || !m_ok->isEnabled() || QDateTime(m_date->date(), m_time->time()) == m_shown)
        return;
    // The operator's value is kept as typed; the difference goes on following
    // the computer's clock.
    m_fields = Fields::Edited;
    if (!m_tick->isActive())
        tick();
}

void ClockDialog::tick()
{
    const QDateTime now = m_clock();
    if (m_fields == Fields::Following)
        showInFields(now);
    showDifference(QDateTime(m_date->date(), m_time->time()), now);
    // Just past the computer's next whole second, so the fields change with it.
    m_tick->start(1000 - now.time().msec() + 5);
}

void ClockDialog::showInFields(const QDateTime& at)
{
    const QDateTime shown = clockDialogWholeSecond(at);
    m_shown = shown;
    m_filling = true;
    m_date->setDate(shown.date());
    m_time->setTime(shown.time());
    m_filling = false;
}

void ClockDialog::showDifference(const QDateTime& device, const QDateTime& computer)
{
    const QDateTime at = clockDialogWholeSecond(computer);
    const long long seconds = clockDifferenceSeconds(calendar(device.date()), timeOfDay(device.time()),
                                                     calendar(at.date()), timeOfDay(at.time()));
    m_difference->setText(QString::fromStdString(clockDifferenceText(seconds)));
}

void ClockDialog::btnOkClick()
{
    m_tick->stop();
    // Following, the computer's clock of this moment is sent, not the last
    // tick's: to the nearest second, as the device starts its second anew.
    if (m_fields == Fields::Following)
        showInFields(m_clock().addMSecs(500));
    const QDate d = m_date->date();
    const QTime t = m_time->time();
    m_ok->setEnabled(false);
    m_computerTime->setEnabled(false);
    m_cancel->setEnabled(false);
    auto* worker = new ClockSetWorker(m_session, calendar(d), timeOfDay(t), this);
    // The dialog closes once the frame is out and the line is quiet again.
    // The device does not confirm the frame, so the text says it was sent.
    m_runner.start(worker, this, [this, d, t] {
        tellInStatusBar(this, "Прибору отправлены дата и время: " + d.toString(dateFormat()) + " " + t.toString(kTimeFormat));
        accept();
    });
}

}  // namespace orvanic::gui
