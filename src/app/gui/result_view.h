#pragma once

#include <QTableView>
#include <vector>

#include "acquire/record_decoder.h"
#include "app/gui/result_table_model.h"
#include "files/data_file.h"
#include "files/table_snapshot.h"

namespace orvanic {
class Session;
}

namespace orvanic::gui {

// The result table as the operator sees it: the rows the commands bring,
// in columns wide enough to read them.
class ResultView : public QTableView {
    Q_OBJECT
public:
    ResultView(Session& session, QWidget* parent = nullptr);

    ResultTableModel& rows() { return *m_model; }

    // The connected device's columns.
    void showConnectedColumns();
    // An opened data file's columns and rows.
    void showFileTable(const OpenedDataFile& opened);
    // Names the two extra columns of a Modbus link after the command that
    // fills them; other links have none.
    void captionExtraColumns(const QString& hour, const QString& second);
    // A poll's answer: the table holds only the latest row.
    void showOnly(const RowTexts& texts, bool dataRow);
    // An archive's next row, kept in sight; a message row keeps its
    // period, shown as its tooltip and, once selected, in the status bar.
    void append(const RowTexts& texts, bool dataRow, const QString& period);
    TableSnapshot snapshot() const;
    // Full value texts or the shortest ones; the columns follow the texts.
    void setFullPrecision(bool full);

private:
    void tellSelectedPeriod(const QModelIndex& current);
    // Captions set later (the Modbus columns) are read whole too.
    void fitCaptions(int first, int last);
    ResultTableModel::Row modelRow(const RowTexts& texts, bool dataRow) const;
    void growColumnsFor(const ResultTableModel::Row& row);

    Session& m_session;
    ResultTableModel* m_model;
    // The widths the rows measured so far need, values shown either way.
    struct ColumnFit {
        int shortest = 0;
        int full = 0;
    };
    std::vector<ColumnFit> m_fits;
};

}  // namespace orvanic::gui
