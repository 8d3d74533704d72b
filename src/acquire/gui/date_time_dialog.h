#pragma once

#include <QDateTime>
#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;

namespace orvanic {
class Session;
}

namespace orvanic::gui {

class WorkerRunner;

// "Дата и время": the device clock as read, to be corrected and sent with
// "Подтвердить". Closing it any other way sends nothing. Beside the time
// stands how far the device clock was off the computer's at the read
// (`readAt`, the computer's clock then).
class ClockDialog : public QDialog {
    Q_OBJECT
public:
    ClockDialog(Session& session, WorkerRunner& runner, const QDate& date, const QTime& time, QWidget* parent = nullptr,
                 const QDateTime& readAt = QDateTime::currentDateTime());

protected:
    void reject() override;

private:
    void btnOkClick();
    void btnComputerTimeClick();

    Session& m_session;
    WorkerRunner& m_runner;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLabel* m_difference;
    QPushButton* m_computerTime;
    QPushButton* m_ok;
};

}  // namespace orvanic::gui
