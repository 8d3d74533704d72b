/*
 * Tracks whether the result table's rows exist only on screen: every row insertion raises a flag,
 * markSaved clears it, and mayDiscard asks the operator before the table goes, running the save
 * callback on "Save". While m_pollView is set, the rows belong to a poll and are never counted as
 * unsaved.
 */
#include "app/gui/unsaved_table.h"

#include "app/gui/result_table_model.h"
#include "gui/message_box.h"

namespace orvanic::gui {

UnsavedTable::UnsavedTable(QWidget& window, ResultTableModel& table, std::function<bool()> save)
    : m_window(window), m_table(table), m_save(std::move(save))
{
    // Rows from a file come the same way; opening marks them saved after.
    connect(&table, &QAbstractItemModel::rowsInserted, this, [this] { m_unsaved = true; });
}

bool UnsavedTable::unsaved() const
{
    // An empty table is never unsaved, even with the flag raised.
    return m_unsaved && !m_pollView && m_table.rowCount() > 0;
}

void UnsavedTable::markSaved()
{
    m_unsaved = false;
    m_pollView = false;
}

bool UnsavedTable::mayDiscard()
{
    if (unsaved()) {
        const SaveAnswer answer = askToSave(&m_window, SaveQuestion{"Сохранение таблицы",
                                                                    "Строки таблицы не сохранены в файл.\n"
                                                                    "Сохранить изменения?"});
        if (answer == SaveAnswer::Cancel || (answer == SaveAnswer::Save && !m_save()))
            return false;
    }
    m_pollView = false;
    return true;
}

bool UnsavedTable::mayReplaceByPoll()
{
    if (!mayDiscard())
        return false;
    m_pollView = true;
    return true;
}

}  // namespace orvanic::gui
