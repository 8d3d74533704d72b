#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <string>
#include <vector>

#include "acquire/table_row.h"
#include "files/table_snapshot.h"

namespace orvanic::gui {

// The result table: column 0 is the row caption, the others follow the
// device's fields. Read-only; rows are kept here, so tens of thousands stay fast.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr);

    struct Row {
        QString caption;
        QStringList cells;  // columns 1 ...
        RowIcon icon = RowIcon::Plain;
        // A message row's period, which its text does not name; its tooltip.
        QString period;
        // A row that reports a failed exchange instead of values.
        bool message = false;
    };

    void setColumns(const QStringList& captions);
    void setColumnCaption(int column, const QString& caption);
    QStringList columnCaptions() const { return m_captions; }
    void clearRows();
    void clearAll();  // rows and columns
    void appendRow(Row row);
    // Many rows in one insertion, so views relayout once.
    void appendRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }

    // Values show in their shortest form unless the operator asked for the
    // full texts the files get ("Полная точность значений").
    void setFullPrecision(bool full);
    bool fullPrecision() const { return m_fullPrecision; }
    // A cell as the screen shows it, as now or in the form asked for; the
    // row keeps the text the files get.
    QString shownText(const Row& row, int column) const { return shownText(row, column, m_fullPrecision); }
    QString shownText(const Row& row, int column, bool fullPrecision) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_captions;
    std::vector<Row> m_rows;
    QIcon m_plain, m_ok, m_stopped, m_message;
    bool m_fullPrecision = false;
    std::string m_decimalSeparator;  // the one the cells' number texts use
};

// "Период: …", as a message row's tooltip says it.
QString periodTip(const QString& period);

// The rows of a table read from the files, in the model's form; a row
// without an icon of its own is plain.
std::vector<ResultTableModel::Row> modelRows(const TableSnapshot& table, const std::vector<RowIcon>& icons);

}  // namespace orvanic::gui
