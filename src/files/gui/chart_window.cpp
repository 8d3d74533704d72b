/*
 * Draws chosen table columns as a line chart in a window of its own. openChart checks the table
 * and the series from chartSeries, then builds a ChartWindow. The window adds one time axis and
 * one value axis per unit through UnitAxes. Each unbroken stretch of a column becomes its own line
 * series, and the stretches of a column share its pen and its legend entry. Points sit at the
 * milliseconds of their local wall-clock time, and an event filter on the view writes the nearest
 * point's time, name and value below the chart. Buttons reset the zoom and save the view as a PNG.
 */
#include "files/gui/chart_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "acquire/shortest_number.h"
#include "gui/file_dialogs.h"
#include "gui/message_box.h"
#include "gui/window_placement.h"
#include "link/atomic_file.h"

namespace orvanic::gui {
namespace {

constexpr qint64 kMsPerDay = 86'400'000;
constexpr qint64 kMsPerHour = 3'600'000;
constexpr qreal kReadOutReach = 12;  // pixels from a point that still read it out
constexpr qint64 kMaxTimeIntervals = 6;

// The wall-clock moment of a day count from 30.12.1899, in local time as
// the device and the table give it.
QDateTime localDateTime(double dateTime)
{
    // Whole days and the fraction are split with floor. A day count of 42705 plus 5/24 gives day
    // 42705 and 18,000,000 ms, that is 05:00 on 01.12.2016.
    const double day = std::floor(dateTime);
    const auto ms = static_cast<qint64>(std::llround((dateTime - day) * kMsPerDay));
    return QDateTime(QDate(1899, 12, 30).addDays(static_cast<qint64>(day)), QTime(0, 0)).addMSecs(ms);
}

// Months, days, hours or seconds: as fine as the periods need.
QString timeFormatOf(const std::vector<ChartSeries>& lines)
{
    bool midnights = true;
    bool firstDays = true;
    bool wholeMinutes = true;
    for (const ChartSeries& line : lines) {
        for (const auto& run : line.runs) {
            for (const ChartPoint& point : run) {
                const QDateTime at = localDateTime(point.dateTime);
                midnights = midnights && at.time() == QTime(0, 0);
                firstDays = firstDays && at.date().day() == 1;
                wholeMinutes = wholeMinutes && at.time().second() == 0;
            }
        }
    }
    // A format is chosen only if it suits every point. All at midnight and on the 1st gives
    // MM.yyyy, and midnight alone gives dd.MM.yyyy. Whole minutes add HH:mm, otherwise seconds are
    // shown; with no points at all the result stays MM.yyyy.
    if (midnights)
        return firstDays ? "MM.yyyy" : "dd.MM.yyyy";
    return wholeMinutes ? "dd.MM.yyyy HH:mm" : "dd.MM.yyyy HH:mm:ss";
}

// Ticks on whole minutes, hours or days from the first day's midnight, the
// finest that keeps to a few intervals; the axis ends on the last tick.
void fitTimeAxis(QDateTimeAxis& axis, qint64 first, qint64 last)
{
    static constexpr qint64 kSteps[] = {
        60'000,      300'000,         900'000,         1'800'000,       kMsPerHour,     2 * kMsPerHour,  3 * kMsPerHour,
        6 * kMsPerHour, 12 * kMsPerHour, kMsPerDay,     2 * kMsPerDay,   7 * kMsPerDay, 14 * kMsPerDay,
    };
    // start is first rounded down to a whole step counted from its day's midnight. The intervals
    // are (last-start)/step rounded up, at least 1. From 05:00 to 17:00 on one day: a 1 h step
    // gives 12 intervals, and a 2 h step from 04:00 gives 7, so 3 h wins with ticks from 03:00 to
    // 18:00.
    const qint64 midnight = QDateTime::fromMSecsSinceEpoch(first).date().startOfDay().toMSecsSinceEpoch();
    auto startFor = [&](qint64 step) { return midnight + (first - midnight) / step * step; };
    auto intervalsFor = [&](qint64 step) { return std::max<qint64>(1, (last - startFor(step) + step - 1) / step); };
    qint64 step = 0;
    for (qint64 candidate : kSteps) {
        if (intervalsFor(candidate) <= kMaxTimeIntervals) {
            step = candidate;
            break;
        }
    }
    // Spans too long for 14-day steps get a step of whole days, large enough that at most six
    // intervals from the midnight cover them.
    if (step == 0)
        step = ((last - midnight) / kMaxTimeIntervals / kMsPerDay + 1) * kMsPerDay;
    const qint64 start = startFor(step);
    const qint64 intervals = intervalsFor(step);
    axis.setFormat(step < kMsPerDay ? "dd.MM HH:mm" : "dd.MM.yyyy");
    axis.setTickCount(static_cast<int>(intervals + 1));
    axis.setRange(QDateTime::fromMSecsSinceEpoch(start), QDateTime::fromMSecsSinceEpoch(start + intervals * step));
}

struct Range {
    // Starts inverted so the first take sets both ends; low <= high later tells that any value was
    // taken.
    qreal low = std::numeric_limits<qreal>::max();
    qreal high = std::numeric_limits<qreal>::lowest();
    void take(qreal v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

// One y axis per unit, in the order the units come; left and right in turn.
class UnitAxes {
public:
    explicit UnitAxes(QChart& chart)
        : m_chart(chart)
    {
    }

    QValueAxis* axisFor(const std::string& unit)
    {
        const auto known = std::ranges::find(m_units, unit);
        if (known != m_units.end())
            return m_axes[static_cast<std::size_t>(known - m_units.begin())];
        auto* axis = new QValueAxis;
        axis->setTitleText(QString::fromStdString(unit));
        // Axes alternate sides in the order units first appear: the first unit left, the second
        // right, the third left again.
        m_chart.addAxis(axis, m_axes.size() % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
        m_units.push_back(unit);
        m_axes.push_back(axis);
        m_ranges.emplace_back();
        return axis;
    }

    // index finds the axis by pointer among those axisFor made, since m_ranges runs parallel to
    // m_axes.
    void take(QValueAxis* axis, qreal value) { m_ranges[index(axis)].take(value); }

    void fitRanges()
    {
        for (std::size_t i = 0; i < m_axes.size(); ++i) {
            Range range = m_ranges[i];
            if (range.high == range.low) {  // a flat line still gets an axis around it
                // A flat line gets a tenth of its value on each side, at least 1. A constant 50
                // gives 45 to 55, and a constant 0 gives -1 to 1.
                const qreal margin = std::max<qreal>(1, std::fabs(range.low) / 10);
                range.low -= margin;
                range.high += margin;
            }
            m_axes[i]->setRange(range.low, range.high);
            m_axes[i]->applyNiceNumbers();
        }
    }

private:
    std::size_t index(QValueAxis* axis) const
    {
        return static_cast<std::size_t>(std::ranges::find(m_axes, axis) - m_axes.begin());
    }

    QChart& m_chart;
    std::vector<std::string> m_units;
    std::vector<QValueAxis*> m_axes;
    std::vector<Range> m_ranges;
};

}  // namespace

ChartWindow::ChartWindow(const std::vector<ChartSeries>& lines, QWidget* parent, bool fullPrecision)
    : QWidget(parent, Qt::Window)
    , m_chart(new QChart)
    , m_view(new QChartView(m_chart))
    , m_readOut(new QLabel)
    , m_timeFormat(timeFormatOf(lines))
    , m_fullPrecision(fullPrecision)
{
    // The read-out writes values as the table does: the regional decimal
    // separator and no thousands separator.
    m_numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    setObjectName("frmChart");
    setWindowTitle("График");
    resize(960, 600);

    m_chart->setLocalizeNumbers(true);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_view->setObjectName("chvChart");
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::RectangleRubberBand);
    // Mouse tracking sends moves without a button held, and the filter on the viewport turns them
    // into the read-out.
    m_view->viewport()->setMouseTracking(true);
    m_view->viewport()->installEventFilter(this);
    addLines(lines);

    m_readOut->setObjectName("lblReadOut");
    auto* zoomReset = new QPushButton("&Сбросить масштаб");
    zoomReset->setObjectName("btnZoomReset");
    auto* savePicture = new QPushButton("Сохранить &рисунок");
    savePicture->setObjectName("btnSavePicture");
    connect(zoomReset, &QPushButton::clicked, this, [this] { m_chart->zoomReset(); });
    connect(savePicture, &QPushButton::clicked, this, &ChartWindow::btnSavePictureClick);

    // A window of its own has no Esc of a dialog: it gets one.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    if (parent)
        shareCommandKeys(*this, *parent->window());

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_readOut, 1);
    bottom->addWidget(zoomReset);
    bottom->addWidget(savePicture);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    layout->addLayout(bottom);
}

void ChartWindow::addLines(const std::vector<ChartSeries>& lines)
{
    auto* timeAxis = new QDateTimeAxis;
    m_chart->addAxis(timeAxis, Qt::AlignBottom);
    UnitAxes unitAxes(*m_chart);
    Range times;

    for (const ChartSeries& line : lines) {
        QValueAxis* valueAxis = unitAxes.axisFor(line.unit);
        QPen pen;  // the theme's colour the first stretch gets, drawn wider
        for (const auto& run : line.runs) {
            // The stretches of one column share its pen and its one legend entry.
            auto* series = new QLineSeries;
            series->setName(QString::fromStdString(line.caption));
            for (const ChartPoint& point : run) {
                // x is milliseconds since the epoch of the local wall-clock time, which the time
                // axis and the read-out turn back into local time.
                const auto x = static_cast<qreal>(localDateTime(point.dateTime).toMSecsSinceEpoch());
                series->append(x, point.value);
                times.take(x);
                unitAxes.take(valueAxis, point.value);
            }
            series->setPointsVisible(run.size() == 1);  // a lone point has no line to show it
            // The first stretch's pen is read after the stretch is added to the chart, then
            // widened. Later stretches reuse that pen and have their legend markers hidden.
            if (&run == &line.runs.front()) {
                m_chart->addSeries(series);
                pen = series->pen();
                pen.setWidthF(2);
                series->setPen(pen);
            } else {
                series->setPen(pen);
                m_chart->addSeries(series);
                m_chart->legend()->markers(series).front()->setVisible(false);
            }
            series->attachAxis(timeAxis);
            series->attachAxis(valueAxis);
        }
    }
    // With no points at all, the time axis is left as it is.
    if (times.low <= times.high)
        fitTimeAxis(*timeAxis, static_cast<qint64>(times.low), static_cast<qint64>(times.high));
    unitAxes.fitRanges();
}

bool ChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseMove)
        readOutNear(static_cast<QMouseEvent*>(event)->position());
    // Events still go on to the viewport as usual; the filter only watches them.
    return QWidget::eventFilter(watched, event);
}

void ChartWindow::readOutNear(QPointF viewportPosition)
{
    // The cursor goes from viewport to scene to chart coordinates, the space that mapToPosition
    // gives points in.
    const QPointF at = m_chart->mapFromScene(m_view->mapToScene(viewportPosition.toPoint()));
    qreal nearest = kReadOutReach;
    QString text;
    // Points are looked for only near the plot area. A point wins only if it is closer than 12
    // pixels and closer than every earlier one, so on a tie the first found stays. With no winner
    // the read-out is cleared.
    if (m_chart->plotArea().adjusted(-kReadOutReach, -kReadOutReach, kReadOutReach, kReadOutReach).contains(at)) {
        for (QAbstractSeries* abstract : m_chart->series()) {
            // Every series on this chart is a QLineSeries made by addLines.
            auto* series = static_cast<QLineSeries*>(abstract);
            for (const QPointF& point : series->points()) {
                const QPointF shown = m_chart->mapToPosition(point, series);
                const qreal distance = std::hypot(shown.x() - at.x(), shown.y() - at.y());
                if (distance >= nearest)
                    continue;
                nearest = distance;
                text = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(point.x())).toString(m_timeFormat) + "   "
                    + series->name() + " = " + valueText(point.y());
            }
        }
    }
    m_readOut->setText(text);
}

QString ChartWindow::valueText(double value) const
{
    if (!m_fullPrecision) {
        // Unless full precision is asked for, the text is shortestSingleText's when it gives one.
        // Otherwise it is 15 significant digits with the locale's decimal point.
        if (const auto shortest = shortestSingleText(value, m_numbers.decimalPoint().toStdString()))
            return QString::fromStdString(*shortest);
    }
    return m_numbers.toString(value, 'g', 15);
}

void ChartWindow::btnSavePictureClick()
{
    QString name = chooseFile(this, FileDialogKind::SavePicture);
    // An empty name means the dialog was cancelled; a name without a suffix is saved as .png.
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += ".png";
    // Written beside the target and renamed over it, so a failure leaves no partial file.
    QSaveFile file(name);
    // The view is grabbed as shown, zoom included; a failure at any step shows the not-written
    // message.
    const bool written = file.open(QIODevice::WriteOnly) && m_view->grab().save(&file, "PNG") && file.commit();
    if (!written)
        showMessage(this, fileNotWritten(name.toStdString()));
}

void openChart(QWidget* parent, const TableSnapshot& table, const FieldSelection& fields, bool fullPrecision)
{
    // An empty table, or one with no numbers in the chosen columns, gets an information message
    // and no window.
    if (table.rows.empty()) {
        showMessage(parent, UserMessage::information("Нет данных для графика: таблица пуста.", caption::kAttention));
        return;
    }
    const std::vector<ChartSeries> lines = chartSeries(table, fields);
    if (lines.empty()) {
        showMessage(parent, UserMessage::information("Нет данных для графика: в выбранных столбцах таблицы нет чисел.",
                                                     caption::kAttention));
        return;
    }
    auto* window = new ChartWindow(lines, parent, fullPrecision);
    // The window deletes itself when closed, so nothing keeps a pointer to it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Beside the main window, so its menu and tool bar stay in reach; its
    // axes' numbers need some room, else it goes over the table.
    if (parent)
        placeBeside(*window, *parent->window(), 560);
    window->show();
}

}  // namespace orvanic::gui
