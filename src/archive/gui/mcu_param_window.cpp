/*
 * Builds a four-page dialog of parameter grids, each with two fixed-width columns of name and
 * value. A parameter read or write runs on a worker thread through the shared WorkerRunner, and
 * both button handlers return at once while the runner is busy for this window. A successful read
 * refills every page with one row per value. A write takes the value-column texts on the window's
 * thread and shows the worker's message when it ends. Closing while a worker runs stops it, and
 * the window closes only when the worker's end callback fires.
 */
#include "archive/gui/mcu_param_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "acquire/gui/regional_format.h"
#include "archive/gui/mcu_param_worker.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"
#include "gui/worker_runner.h"
#include "session/session.h"

namespace orvanic::gui {
namespace {

// Two 280-wide columns fit inside the fixed 592-wide window, which is why the horizontal scroll
// bar is switched off.
constexpr int kColumnWidth = 280;
// Before the first read: the header row and one empty parameter row.
constexpr int kFirstRowCount = 2;

struct PageNames {
    const char* page;
    const char* grid;
};
// Object names for each page and its grid, in the same order as kParameterPageCaptions and
// m_grids.
constexpr std::array<PageNames, kParameterPageCount> kPageNames = {{
    {"tabMain", "stgMain"}, {"tabAdditional", "stgAdditional"}, {"tabCoef", "stgCoef"}, {"tabParam", "stgParam"}}};

QString fromStd(std::string_view text)
{
    // The size is passed explicitly because a string_view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QTableWidget* newGrid(const char* name)
{
    // Starts with kFirstRowCount - 1 table rows, because the header row is the horizontal header
    // and not a table row.
    auto* grid = new QTableWidget(kFirstRowCount - 1, 2);
    grid->setObjectName(name);
    grid->setHorizontalHeaderItem(0, new QTableWidgetItem);
    grid->setHorizontalHeaderItem(1, new QTableWidgetItem);
    grid->horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Any key pressed on a selected value cell starts an edit, so the operator can type straight
    // over a value.
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                          | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    return grid;
}

// The first column is fixed: the parameter names, shaded like the header
// and not for editing.
QTableWidgetItem* nameItem(const QTableWidget& grid)
{
    auto* item = new QTableWidgetItem;
    // Only ItemIsEnabled: the name cell can be neither selected nor edited.
    item->setFlags(Qt::ItemIsEnabled);
    item->setBackground(grid.palette().button());
    return item;
}

void setParameterRows(QTableWidget& grid, int parameters)
{
    // setRowCount drops or adds rows, and every row then gets fresh name and value items,
    // replacing whatever text the previous read left.
    grid.setRowCount(parameters);
    for (int row = 0; row < parameters; ++row) {
        grid.setItem(row, 0, nameItem(grid));
        grid.setItem(row, 1, new QTableWidgetItem);
    }
}

}  // namespace

TfrmMCUParam::TfrmMCUParam(Session& session, WorkerRunner& runner, QWidget* parent)
    : QDialog(parent)
    , m_session(session)
    , m_runner(runner)
    , m_pages(new QTabWidget)
{
    setObjectName("frmMCUParam");
    setWindowTitle("Редактирование параметров МВУ");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    m_pages->setObjectName("pgcMCUParam");
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        auto* page = new QWidget;
        page->setObjectName(kPageNames[i].page);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        m_grids[i] = newGrid(kPageNames[i].grid);
        setParameterRows(*m_grids[i], kFirstRowCount - 1);
        pageLayout->addWidget(m_grids[i]);
        // Each page's first letter opens it with Alt; the four differ.
        m_pages->addTab(page, "&" + fromStd(kParameterPageCaptions[i]));
    }

    auto* read = new QPushButton("&Считать");
    read->setObjectName("btnMCURead");
    auto* write = new QPushButton("&Записать");
    write->setObjectName("btnMCUWrite");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(read);
    buttons->addWidget(write);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 8);
    layout->addWidget(m_pages);
    layout->addLayout(buttons);
    // A fixed window size matched to the column widths above.
    setFixedSize(592, 391);
    // No default button, not even the one last focused: Enter in a grid
    // ends an edit and must never write the parameters to the device or
    // read over the operator's edits. Space presses a focused button.
    for (QPushButton* button : {read, write})
        button->setAutoDefault(false);
    keepTitleReadable(*this);

    connect(read, &QPushButton::clicked, this, &TfrmMCUParam::btnMCUReadClick);
    connect(write, &QPushButton::clicked, this, &TfrmMCUParam::btnMCUWriteClick);
}

TfrmMCUParam::~TfrmMCUParam()
{
    // Only ends a worker when the window is destroyed without closing; the
    // wake makes that short.
    m_runner.finishNow(this);
}

void TfrmMCUParam::done(int result)
{
    if (m_runner.busy(this)) {
        // A read must not outlive the window; it is woken, and the window
        // closes when it has ended.
        m_closeWith = result;
        m_runner.stop();
        return;
    }
    QDialog::done(result);
}

void TfrmMCUParam::run(QThread* worker, std::function<void()> ended)
{
    // If done was called during the run, the end callback closes the window with the stored
    // result; otherwise it runs `ended`. The worker's result is read only there, after the thread
    // has finished.
    m_runner.start(worker, this, [this, ended = std::move(ended)] {
        if (m_closeWith)
            QDialog::done(*m_closeWith);
        else
            ended();
    });
}

void TfrmMCUParam::btnMCUReadClick()
{
    if (m_runner.busy(this))
        return;  // one exchange at a time
    auto* worker = new TReadMCUDat(m_session, this);
    run(worker, [this, worker] {
        const ParameterReadResult& result = worker->result();
        // Only a Good outcome replaces the grids. Any other outcome keeps them and shows
        // parameterReadMessage's text when there is one.
        if (result.outcome == ParameterReadOutcome::Good)
            showPages(result.pages);
        else if (const auto message = parameterReadMessage(result))
            showMessage(this, *message);
    });
}

void TfrmMCUParam::showPages(const ParameterPages& pages)
{
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        QTableWidget& grid = *m_grids[i];
        const std::vector<std::string>& values = pages[i];
        // Row counts follow the read, so a page may grow or shrink between reads.
        setParameterRows(grid, static_cast<int>(values.size()));
        grid.horizontalHeaderItem(1)->setText("Значение параметра");
        for (std::size_t p = 0; p < values.size(); ++p)
            grid.item(static_cast<int>(p), 1)->setText(QString::fromStdString(values[p]));
    }
}

void TfrmMCUParam::btnMCUWriteClick()
{
    if (m_runner.busy(this))
        return;
    // The grid texts are taken here on the window's thread, because Qt widgets may only be touched
    // from that thread.
    auto* worker = new TWriteMCUDat(gridTexts(), decimalSeparator(), this);
    run(worker, [this, worker] { showMessage(this, worker->message()); });
}

ParameterTexts TfrmMCUParam::gridTexts() const
{
    ParameterTexts texts;
    for (std::size_t i = 0; i < kParameterPageCount; ++i) {
        const QTableWidget& grid = *m_grids[i];
        for (int row = 0; row < grid.rowCount(); ++row) {
            const QTableWidgetItem* item = grid.item(row, 1);
            // A row without a value item yields an empty string, so each page keeps one text per
            // row.
            texts[i].push_back(item ? item->text().toStdString() : std::string());
        }
    }
    return texts;
}

}  // namespace orvanic::gui
