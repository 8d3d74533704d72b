#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace orvanic::gui {

class ResultTableModel;

// Whether the table on screen holds rows that are in no file yet: set when
// rows come from the device, cleared once the table has been saved or was
// opened from a file. Before such a table goes, the operator is asked.
// A poll's row is not asked for: it is a live view, and a data file holds
// archive rows only, so "Сохранить" could never keep it.
class UnsavedTable : public QObject {
public:
    // `save` runs "Сохранить как" and says whether the file was written.
    UnsavedTable(QWidget& window, ResultTableModel& table, std::function<bool()> save);

    bool unsaved() const;
    // The table is in a file now: written to it or read from it.
    void markSaved();
    // Asks "Сохранить изменения?" when the table is unsaved. True when the
    // table may go: nothing unsaved, saved now, or not wanted; false on
    // "Отмена" or a save that was cancelled or failed.
    bool mayDiscard();
    // The same before a poll starts; the rows that come next are the poll's.
    bool mayReplaceByPoll();

private:
    QWidget& m_window;
    ResultTableModel& m_table;
    std::function<bool()> m_save;
    bool m_unsaved = false;
    bool m_pollView = false;  // the rows are a poll's
};

}  // namespace orvanic::gui
