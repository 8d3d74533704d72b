#pragma once

#include <QDialog>

#include "archive/archive_walk.h"

class QComboBox;
class QDateEdit;
class QLabel;

namespace orvanic::gui {

// "Архивные данные": the kind of record, the date range and, for hourly
// records, the hours. "Считать" accepts dates the device can hold, in a range
// that is in order and has begun, and opens with the last request read.
class ArchiveDialog : public QDialog {
    Q_OBJECT
public:
    explicit ArchiveDialog(QWidget* parent = nullptr);

    ArchiveType type() const;
    CalendarDate beginDate() const;
    CalendarDate endDate() const;
    int beginHour() const;
    int endHour() const;

    void accept() override;

private:
    void cmbTypeChange(int index);
    // The kind, dates and hours of the last request read, kept in the
    // window preferences.
    void restoreLastRequest();
    void rememberRequest() const;
    // Why the range cannot be read, or null when it can.
    const char* rangeFault() const;

    QComboBox* m_type;
    QDateEdit* m_begin;
    QDateEdit* m_end;
    QLabel* m_hoursFrom;
    QComboBox* m_beginHour;
    QLabel* m_hoursTo;
    QComboBox* m_endHour;
};

}  // namespace orvanic::gui
