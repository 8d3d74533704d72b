/*
 * Holds the result table's column captions and rows and serves them to views. Rows arrive one at a
 * time, in one batched insertion, or converted from a file snapshot by modelRows. Each row stores
 * its caption, cell texts, icon, period and message flag. data shows column 0 as the caption, or
 * as the rephrased message with its period for a message row. It shortens number cells through
 * shortestNumberText unless full precision is on. Switching precision signals one dataChanged over
 * the value columns.
 */
#include "app/gui/result_table_model.h"

#include <QBrush>
#include <QColor>

#include "acquire/gui/regional_format.h"
#include "acquire/shortest_number.h"

namespace orvanic::gui {
namespace {

// A muted brown: a message, not an alarm, and still readable on white.
constexpr QRgb kMessageRowColour = 0x8A5A00;

// A message row's first cell names its period before the message, which
// the stored text gives after " - " or whole ("Ошибка CRC").
QString messageRowText(const ResultTableModel::Row& row)
{
    QString message = row.caption;
    // Example: the caption "Архив - нет ответа" with an empty period gives "Нет ответа"; with the
    // period "P" it gives "P — нет ответа".
    const qsizetype dash = message.indexOf(" - ");
    // Adding 3 skips the three-character separator; a caption without " - " is kept whole.
    if (dash >= 0)
        message = message.mid(dash + 3);
    message = message.trimmed();
    if (row.period.isEmpty()) {
        // Only the first character is uppercased, because the message now starts the cell on its
        // own.
        if (!message.isEmpty())
            message[0] = message[0].toUpper();
        return message;
    }
    return row.period + " — " + message;
}

}  // namespace

ResultTableModel::ResultTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_plain(":/icons/row_plain.svg")
    , m_ok(":/icons/row_ok.svg")
    , m_stopped(":/icons/row_stopped.svg")
    , m_message(":/icons/row_message.svg")
    , m_decimalSeparator(decimalSeparator().toStdString())
{
}

void ResultTableModel::setFullPrecision(bool full)
{
    if (full == m_fullPrecision)
        return;
    m_fullPrecision = full;
    // Column 0 holds captions, which are never shortened, so only columns 1 onward are repainted.
    // With no rows or no value columns there is nothing to signal.
    if (!m_rows.empty() && m_captions.size() > 1)
        emit dataChanged(index(0, 1), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole});
}

QString ResultTableModel::shownText(const Row& row, int column, bool fullPrecision) const
{
    if (column == 0)
        return row.message ? messageRowText(row) : row.caption;
    const int cell = column - 1;
    // A row with fewer cells than there are columns shows its extra columns blank.
    if (cell < 0 || cell >= row.cells.size())
        return {};
    const QString& stored = row.cells[cell];
    // Empty cells stay empty instead of going through shortestNumberText.
    if (fullPrecision || stored.isEmpty())
        return stored;
    // Only the displayed form is shortened, using the separator read at construction; the stored
    // text is left unchanged.
    return QString::fromStdString(shortestNumberText(stored.toStdString(), m_decimalSeparator));
}

void ResultTableModel::setColumns(const QStringList& captions)
{
    beginResetModel();
    m_captions = captions;
    endResetModel();
}

void ResultTableModel::setColumnCaption(int column, const QString& caption)
{
    if (column < 0 || column >= m_captions.size())
        return;
    m_captions[column] = caption;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ResultTableModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void ResultTableModel::clearAll()
{
    beginResetModel();
    m_rows.clear();
    m_captions.clear();
    endResetModel();
}

void ResultTableModel::appendRow(Row row)
{
    // The new row's index is the current count, so it lands last.
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void ResultTableModel::appendRows(std::vector<Row> rows)
{
    if (rows.empty())
        return;
    const int at = static_cast<int>(m_rows.size());
    // Inserting n rows at index at covers at through at+n-1; for example, 3 rows appended to 10
    // signal rows 10 to 12.
    beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
    // On an empty model the whole vector is moved in instead of being inserted element by element.
    if (m_rows.empty())
        m_rows = std::move(rows);
    else
        m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

std::vector<ResultTableModel::Row> modelRows(const TableSnapshot& table, const std::vector<RowIcon>& icons)
{
    auto text = [](const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); };
    std::vector<ResultTableModel::Row> rows;
    rows.reserve(table.rows.size());
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::vector<std::string>& texts = table.rows[r];
        ResultTableModel::Row row;
        // An empty source row gives an empty caption and no cells.
        if (!texts.empty())
            row.caption = text(texts.front());
        row.cells.reserve(static_cast<qsizetype>(texts.size()));
        // The first text is the caption, so the cells start at index 1.
        for (std::size_t c = 1; c < texts.size(); ++c)
            row.cells.append(text(texts[c]));
        // Rows beyond the icon list's length fall back to Plain, so a short or empty icon list is
        // accepted.
        row.icon = r < icons.size() ? icons[r] : RowIcon::Plain;
        rows.push_back(std::move(row));
    }
    return rows;
}

int ResultTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ResultTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const
{
    // An index beyond the stored rows gets an empty value.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return shownText(row, index.column());
    if (role == Qt::ToolTipRole && !row.period.isEmpty())
        return periodTip(row.period);
    if (role == Qt::ForegroundRole && row.message)
        return QBrush(QColor(kMessageRowColour));
    // Icons appear only in column 0. A message row takes the message icon whatever its icon field
    // holds.
    if (role == Qt::DecorationRole && index.column() == 0) {
        if (row.message)
            return m_message;
        switch (row.icon) {
        case RowIcon::Ok: return m_ok;
        case RowIcon::Stopped: return m_stopped;
        case RowIcon::Plain: return m_plain;
        }
    }
    return {};
}

QString periodTip(const QString& period)
{
    return "Период: " + period;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions within range are answered; every other section and role
    // gets an empty value.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_captions.size())
        return m_captions[section];
    return {};
}

}  // namespace orvanic::gui
