#pragma once

#include <QDateTime>
#include <QDialog>
#include <functional>

class QDateEdit;
class QLabel;
class QPushButton;
class QTimeEdit;
class QTimer;

namespace orvanic {
class Session;
}

namespace orvanic::gui {

class WorkerRunner;

// "Дата и время": the device clock as read, to be corrected and sent with
// "Подтвердить". Closing it any other way sends nothing. Beside the time
// stands how far the device clock was off the computer's at the read
// (`readAt`, the computer's clock then). "Время компьютера" makes the fields
// follow the computer's clock (`clock`) second by second until the operator
// edits them; "Подтвердить" then sends the computer's time of that moment.
class ClockDialog : public QDialog {
    Q_OBJECT
public:
    using ComputerClock = std::function<QDateTime()>;

    ClockDialog(Session& session, WorkerRunner& runner, const QDate& date, const QTime& time, QWidget* parent = nullptr,
                 const QDateTime& readAt = QDateTime::currentDateTime(),
                 ComputerClock clock = [] { return QDateTime::currentDateTime(); });

protected:
    void reject() override;

private:
    // What the fields hold and what the difference beside them measures.
    enum class Fields {
        AsRead,     // the device's time as read: its offset at the read
        Following,  // the computer's clock, ticking: what would be set now
        Edited,     // the operator's: what would be set now, against the ticking clock
    };

    void btnOkClick();
    void btnComputerTimeClick();
    void fieldsEdited();
    void tick();
    // Puts `at` into the fields without it counting as the operator's edit.
    void showInFields(const QDateTime& at);
    void showDifference(const QDateTime& device, const QDateTime& computer);

    Session& m_session;
    WorkerRunner& m_runner;
    ComputerClock m_clock;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLabel* m_difference;
    QPushButton* m_computerTime;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QTimer* m_tick;
    Fields m_fields = Fields::AsRead;
    bool m_filling = false;  // the dialog itself is writing the fields
    QDateTime m_shown;       // what it last wrote there
};

}  // namespace orvanic::gui
