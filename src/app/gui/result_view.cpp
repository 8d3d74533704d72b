#include "app/gui/result_view.h"

#include <QApplication>
#include <QHeaderView>
#include <algorithm>

#include "acquire/table_row.h"
#include "gui/status_text.h"
#include "link/identification.h"
#include "session/connect_device.h"
#include "gui/session.h"

namespace orvanic::gui {
namespace {

constexpr int kColumnWidth = 50;

QFont tableFont()
{
    QFont f = QApplication::font();
    f.setPixelSize(14);
    return f;
}

}  // namespace

ResultView::ResultView(Session& session, QWidget* parent)
    : QTableView(parent)
    , m_session(session)
    , m_model(new ResultTableModel(this))
{
    setObjectName("lstMain");
    setModel(m_model);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are chosen, not cells: Tab does not walk unseen through a row.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(tableFont());
    setIconSize(QSize(16, 16));
    verticalHeader()->setDefaultSectionSize(QFontMetrics(tableFont()).height() + 6);
    setWordWrap(false);
    connect(m_model, &QAbstractItemModel::headerDataChanged, this,
            [this](Qt::Orientation, int first, int last) { fitCaptions(first, last); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ResultView::tellSelectedPeriod);
}

void ResultView::tellSelectedPeriod(const QModelIndex& current)
{
    if (!current.isValid())
        return;
    const ResultTableModel::Row& row = m_model->rows()[static_cast<std::size_t>(current.row())];
    if (!row.period.isEmpty())
        tellInStatusBar(this, "«" + row.caption + "» — " + periodTip(row.period).toLower());
}

void ResultView::fitCaptions(int first, int last)
{
    for (int c = first; c <= last && c < m_model->columnCount(); ++c)
        setColumnWidth(c, std::max(columnWidth(c), horizontalHeader()->sectionSizeHint(c)));
}

void ResultView::showConnectedColumns()
{
    QStringList captions;
    for (const std::string& caption : columnCaptions(m_session))
        captions << QString::fromStdString(caption);
    m_model->setColumns(captions);
    m_fits.clear();
    // Columns are 50 wide, or as wide as their caption needs to be read.
    for (int c = 0; c < captions.size(); ++c) {
        resizeColumnToContents(c);
        setColumnWidth(c, std::max(kColumnWidth, columnWidth(c)));
    }
    horizontalHeader()->show();
}

void ResultView::showFileTable(const OpenedDataFile& opened)
{
    QStringList titles;
    for (const std::string& title : opened.table.columnTitles)
        titles << QString::fromStdString(title);
    m_model->setColumns(titles);
    m_fits.clear();
    for (int c = 0; c < titles.size(); ++c)
        setColumnWidth(c, kColumnWidth);
    fitCaptions(0, static_cast<int>(titles.size()) - 1);
    std::vector<ResultTableModel::Row> rows = modelRows(opened.table, opened.icons);
    for (std::size_t r = 0; r < rows.size() && r < 50; ++r)
        growColumnsFor(rows[r]);
    m_model->appendRows(std::move(rows));
    horizontalHeader()->show();
}

void ResultView::captionExtraColumns(const QString& hour, const QString& second)
{
    // Only a Modbus link has the two extra columns; each command names them.
    if (protocolOf(m_session.line().protocol) != Protocol::Modbus)
        return;
    const int columns = m_model->columnCount();
    m_model->setColumnCaption(columns - 2, hour);
    m_model->setColumnCaption(columns - 1, second);
}

void ResultView::showOnly(const RowTexts& texts, bool dataRow)
{
    ResultTableModel::Row row = modelRow(texts, dataRow);
    growColumnsFor(row);
    m_model->clearRows();
    m_model->appendRow(std::move(row));
}

void ResultView::append(const RowTexts& texts, bool dataRow, const QString& period)
{
    ResultTableModel::Row row = modelRow(texts, dataRow);
    if (!dataRow)
        row.period = period;
    growColumnsFor(row);
    m_model->appendRow(std::move(row));
    scrollToBottom();
}

TableSnapshot ResultView::snapshot() const
{
    TableSnapshot table;
    for (const QString& title : m_model->columnCaptions())
        table.columnTitles.push_back(title.toStdString());
    for (const ResultTableModel::Row& row : m_model->rows()) {
        std::vector<std::string> texts = {row.caption.toStdString()};
        for (const QString& cell : row.cells)
            texts.push_back(cell.toStdString());
        table.rows.push_back(std::move(texts));
    }
    return table;
}

ResultTableModel::Row ResultView::modelRow(const RowTexts& texts, bool dataRow) const
{
    // The decoder said what the row is: a long regional date in a data
    // row's caption must not make it pass for a message.
    ResultTableModel::Row row;
    row.caption = QString::fromStdString(texts[0]);
    if (dataRow) {
        for (int c = 1; c < m_model->columnCount(); ++c)
            row.cells << QString::fromStdString(texts[static_cast<std::size_t>(c)]);
        row.icon = dataRowIcon(texts, m_session.device().indexes);
    }
    row.message = !dataRow;
    return row;
}

void ResultView::growColumnsFor(const ResultTableModel::Row& row)
{
    // Columns grow to show each new row's texts whole; they never shrink
    // under the operator's hands. Measuring one row keeps long archives
    // fast; both forms of its values are measured, so a switch between them
    // need not measure the table again.
    constexpr int kTextMargin = 12;
    constexpr int kIconRoom = 24;
    const QFontMetrics metrics(font());
    const int columns = std::min(m_model->columnCount(), static_cast<int>(row.cells.size()) + 1);
    if (m_fits.size() < static_cast<std::size_t>(columns))
        m_fits.resize(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const int extra = kTextMargin + (c == 0 ? kIconRoom : 0);
        const QString full = m_model->shownText(row, c, true);
        const QString shortest = m_model->shownText(row, c, false);
        const int fullNeeds = metrics.horizontalAdvance(full) + extra;
        const int shortestNeeds = shortest == full ? fullNeeds : metrics.horizontalAdvance(shortest) + extra;
        ColumnFit& fit = m_fits[static_cast<std::size_t>(c)];
        fit.full = std::max(fit.full, fullNeeds);
        fit.shortest = std::max(fit.shortest, shortestNeeds);
        const int needed = m_model->fullPrecision() ? fullNeeds : shortestNeeds;
        if (columnWidth(c) < needed)
            setColumnWidth(c, needed);
    }
}

void ResultView::setFullPrecision(bool full)
{
    m_model->setFullPrecision(full);
    // Each column as wide as its caption and the texts measured need in
    // the form now shown: the shortest values give back their room.
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const ColumnFit fit = static_cast<std::size_t>(c) < m_fits.size() ? m_fits[static_cast<std::size_t>(c)] : ColumnFit{};
        setColumnWidth(c, std::max({kColumnWidth, horizontalHeader()->sectionSizeHint(c), full ? fit.full : fit.shortest}));
    }
}

}  // namespace orvanic::gui
