#include "acquire/gui/date_time_dialog.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>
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

}  // namespace

ClockDialog::ClockDialog(Session& session, WorkerRunner& runner, const QDate& date, const QTime& time, QWidget* parent,
                           const QDateTime& readAt)
    : QDialog(parent)
    , m_session(session)
    , m_runner(runner)
    , m_date(new QDateEdit(date))
    , m_time(new QTimeEdit(time))
    , m_difference(new QLabel)
    , m_computerTime(new QPushButton("Время &компьютера"))
    , m_ok(new QPushButton("&Подтвердить"))
{
    setWindowTitle("Дата и время");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    m_date->setObjectName("edtDate");
    m_date->setDisplayFormat(dateFormat());
    m_time->setObjectName("edtTime");
    m_time->setDisplayFormat(kTimeFormat);
    m_difference->setObjectName("lblClockDifference");
    const long long seconds =
        clockDifferenceSeconds(calendar(date), timeOfDay(time), calendar(readAt.date()), timeOfDay(readAt.time()));
    m_difference->setText(QString::fromStdString(clockDifferenceText(seconds)));
    m_difference->setToolTip("Насколько часы прибора спешат (+) или отстают (−) от часов компьютера");
    m_computerTime->setObjectName("btnComputerTime");
    m_ok->setObjectName("btnOk");
    m_ok->setDefault(true);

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
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(m_date, m_time);
    setTabOrder(m_time, m_computerTime);
    setTabOrder(m_computerTime, m_ok);
    keepTitleReadable(*this);

    connect(m_ok, &QPushButton::clicked, this, &ClockDialog::btnOkClick);
    connect(m_computerTime, &QPushButton::clicked, this, &ClockDialog::btnComputerTimeClick);
}

void ClockDialog::reject()
{
    // Once the frame is on its way the dialog waits for it.
    if (m_ok->isEnabled())
        QDialog::reject();
}

void ClockDialog::btnComputerTimeClick()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_date->setDate(now.date());
    m_time->setTime(now.time());
}

void ClockDialog::btnOkClick()
{
    const QDate d = m_date->date();
    const QTime t = m_time->time();
    m_ok->setEnabled(false);
    m_computerTime->setEnabled(false);
    auto* worker = new ClockSetWorker(m_session, calendar(d), timeOfDay(t), this);
    // The dialog closes once the frame is out and the line is quiet again.
    // The device does not confirm the frame, so the text says it was sent.
    m_runner.start(worker, this, [this, d, t] {
        tellInStatusBar(this, "Прибору отправлены дата и время: " + d.toString(dateFormat()) + " " + t.toString(kTimeFormat));
        accept();
    });
}

}  // namespace orvanic::gui
