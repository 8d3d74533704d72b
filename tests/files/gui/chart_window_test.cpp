// "График" in the real window (offscreen): the chart of an hourly archive
// read from the simulated device, and of the same table saved and opened.

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QValueAxis>
#include <QtTest>
#include <map>
#include <memory>

#include "acquire/shortest_number.h"
#include "acquire/value_texts.h"
#include "app/gui/main_window.h"
#include "archive/gui/archive_dialog.h"
#include "files/gui/chart_window.h"
#include "gui/file_dialogs.h"
#include "sim/record_values.h"
#include "support/modal_dialog.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// The device has no record for 10:00; every other hour of the day is read.
constexpr std::string_view kMissingHour = "fault period=05.03.2017/10 nodata\n";

// Each line of the chart by name: the points of its stretches, in order.
using Lines = std::map<QString, std::vector<QList<QPointF>>>;

Lines linesOf(QChart& chart)
{
    Lines lines;
    for (QAbstractSeries* series : chart.series())
        lines[series->name()].push_back(static_cast<QLineSeries*>(series)->points());
    return lines;
}

qreal hourOf5March(int hour)
{
    return static_cast<qreal>(QDateTime(QDate(2017, 3, 5), QTime(hour, 0)).toMSecsSinceEpoch());
}

// What the table shows for the field at that hour, as a number again.
double deviceValue(int field, int hour)
{
    return QString::fromStdString(numberText(sim::archiveFieldValue(field, {17, 3, 5, hour}), ".")).toDouble();
}

QPoint viewportPositionOf(QChartView& view, QPointF point, QAbstractSeries* series)
{
    return view.mapFromScene(view.chart()->mapToScene(view.chart()->mapToPosition(point, series)));
}

}  // namespace

class ChartWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;
    std::vector<UserMessage>& m_messages = m_fixture.messages();
    QString m_nextFileName;

    std::unique_ptr<MainWindow> windowWithArchive(const test::SimProcess& sim)
    {
        auto w = m_fixture.connectedWindow(sim, 0);
        test::whenOpen<ArchiveDialog>([](ArchiveDialog& d) {
            d.findChild<QDateEdit*>("edtBeginDate")->setDate(QDate(2017, 3, 5));
            d.findChild<QDateEdit*>("edtEndDate")->setDate(QDate(2017, 3, 5));
            d.findChild<QPushButton*>("btnRead")->click();
        });
        w->findChild<QAction*>("btnReadData")->trigger();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ArchiveRunning, 5000); }();
        [&] { QTRY_COMPARE_WITH_TIMEOUT(w->state(), AppState::ConnectedIdle, 15000); }();
        return w;
    }

    // "График"; the window it opened, or null.
    static ChartWindow* chartOf(MainWindow& w)
    {
        w.findChild<QAction*>("NChart")->trigger();
        const auto charts = w.findChildren<ChartWindow*>();
        return charts.isEmpty() ? nullptr : charts.back();
    }

    // What the read-out says with the mouse by W1's point at 05:00. The
    // chart lays itself out after it shows: the mouse moves until it does.
    static QString readOutAt5(ChartWindow& chart)
    {
        auto& view = *chart.findChild<QChartView*>("chvChart");
        QAbstractSeries* w1 = view.chart()->series().front();
        const QPointF at5 = static_cast<QLineSeries*>(w1)->at(5);
        auto* readOut = chart.findChild<QLabel*>("lblReadOut");
        for (int tries = 0; tries < 50 && readOut->text().isEmpty(); ++tries) {
            QTest::mouseMove(view.viewport(), QPoint(1, 1));  // a move to where the mouse is is none
            QTest::mouseMove(view.viewport(), viewportPositionOf(view, at5, w1) + QPoint(3, 2));
            QTest::qWait(20);
        }
        return readOut->text();
    }

    // "График" while "Полная точность значений" is on.
    static ChartWindow* fullPrecisionChartOf(MainWindow& w)
    {
        w.findChild<QAction*>("NFullPrecision")->setChecked(true);
        ChartWindow* chart = chartOf(w);
        w.findChild<QAction*>("NFullPrecision")->setChecked(false);
        return chart;
    }

private slots:
    void init()
    {
        m_fixture.setUp();
        setFileNameSource([this](FileDialogKind) { return m_nextFileName; });
    }

    void cleanup()
    {
        setFileNameSource({});
        m_fixture.tearDown();
    }

    void linesOfTheSelectedNumberColumnsWithAGapForTheMissingHour()
    {
        test::SimProcess sim({}, kMissingHour);
        auto w = windowWithArchive(sim);
        QCOMPARE(w->table().rowCount(), 24);
        QCOMPARE(w->table().rows()[10].caption, QString(" - данные отсутствуют"));
        w->session().window.fieldSelection.FieldItem[2].Flag = false;  // V1 [м3]

        ChartWindow* chart = chartOf(*w);
        QVERIFY(chart);
        QVERIFY(m_messages.empty());
        QCOMPARE(chart->windowTitle(), QString("График"));
        QChart& c = *chart->findChild<QChartView*>("chvChart")->chart();
        const Lines lines = linesOf(c);
        // tраб (time texts) and Статус (words) are no lines; V1 is not selected.
        QStringList names;
        for (const auto& line : lines)
            names << line.first;
        QCOMPARE(names, (QStringList{"T1 [°С]", "W1 [ГДж]"}));
        for (const auto& [name, field] : {std::pair{QString("W1 [ГДж]"), 1}, std::pair{QString("T1 [°С]"), 3}}) {
            const auto& stretches = lines.at(name);
            QCOMPARE(stretches.size(), std::size_t(2));
            QCOMPARE(stretches[0].size(), 10);  // 00:00 .. 09:00
            QCOMPARE(stretches[1].size(), 13);  // 11:00 .. 23:00
            const QPointF at9 = stretches[0].back();
            const QPointF at11 = stretches[1].front();
            QCOMPARE(at9.x(), hourOf5March(9));
            QCOMPARE(at11.x(), hourOf5March(11));
            QCOMPARE(at9.y(), deviceValue(field, 9));
            QCOMPARE(at11.y(), deviceValue(field, 11));
        }

        // A column's stretches share its colour, one legend entry and a y
        // axis titled with its unit.
        std::map<QString, QColor> colours;
        for (QAbstractSeries* series : c.series()) {
            const QColor colour = static_cast<QLineSeries*>(series)->color();
            QCOMPARE(colours.emplace(series->name(), colour).first->second, colour);
        }
        QVERIFY(colours.at("W1 [ГДж]") != colours.at("T1 [°С]"));
        QStringList legend;
        for (QLegendMarker* marker : c.legend()->markers()) {
            if (marker->isVisible())
                legend << marker->label();
        }
        QCOMPARE(legend, (QStringList{"W1 [ГДж]", "T1 [°С]"}));
        QStringList unitAxes;
        for (QAbstractAxis* axis : c.axes(Qt::Vertical))
            unitAxes << axis->titleText();
        QCOMPARE(unitAxes, (QStringList{"ГДж", "°С"}));
        QCOMPARE(c.axes(Qt::Horizontal).size(), 1);
        QVERIFY(qobject_cast<QDateTimeAxis*>(c.axes(Qt::Horizontal).front()));

        // Nothing selected: said instead of an empty window.
        for (auto& item : w->session().window.fieldSelection.FieldItem)
            item.Flag = false;
        chartOf(*w);
        QCOMPARE(w->findChildren<ChartWindow*>().size(), 1);
        QCOMPARE(m_fixture.messageTexts(),
                 QStringList{"Нет данных для графика: в выбранных столбцах таблицы нет чисел. / Внимание"});
    }

    void readOutZoomAndPicture()
    {
        test::SimProcess sim({}, kMissingHour);
        auto w = windowWithArchive(sim);
        ChartWindow* chart = chartOf(*w);
        QVERIFY(chart);
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        auto& view = *chart->findChild<QChartView*>("chvChart");
        QChart& c = *view.chart();

        // The value under the mouse in its shortest form (1305,05), or in
        // full (1305,05004882812) when the table shows values in full.
        const float w1At5 = sim::archiveFieldValue(1, {17, 3, 5, 5});
        QCOMPARE(readOutAt5(*chart), "05.03.2017 05:00   W1 [ГДж] = " + QString::fromStdString(*shortestSingleText(w1At5, ",")));

        auto* time = static_cast<QDateTimeAxis*>(c.axes(Qt::Horizontal).front());
        const auto whole = std::pair{time->min(), time->max()};
        c.zoomIn(QRectF(c.plotArea().center(), c.plotArea().size() / 4));
        QVERIFY(time->max() - time->min() < whole.second - whole.first);
        chart->findChild<QPushButton*>("btnZoomReset")->click();
        QCOMPARE((std::pair{time->min(), time->max()}), whole);

        m_nextFileName = QString::fromStdString((m_fixture.dir().path() / "chart").string());
        chart->findChild<QPushButton*>("btnSavePicture")->click();
        QFile picture(m_nextFileName + ".png");
        QVERIFY(picture.open(QIODevice::ReadOnly));
        QCOMPARE(picture.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
        QVERIFY(m_messages.empty());

        m_nextFileName = QString::fromStdString((m_fixture.dir().path() / "no such folder" / "chart.png").string());
        chart->findChild<QPushButton*>("btnSavePicture")->click();
        QCOMPARE(m_fixture.messageTexts(), QStringList{"Не удалось записать файл " + m_nextFileName + ". / Ошибка"});

        delete chart;
        ChartWindow* full = fullPrecisionChartOf(*w);
        QVERIFY(QTest::qWaitForWindowExposed(full));
        QCOMPARE(readOutAt5(*full), "05.03.2017 05:00   W1 [ГДж] = " + QString::fromStdString(numberText(w1At5, ",")));
    }

    void anOpenedDataFileChartsTheSame()
    {
        test::SimProcess sim({}, kMissingHour);
        auto w = windowWithArchive(sim);
        const Lines read = linesOf(*chartOf(*w)->findChild<QChartView*>("chvChart")->chart());
        QCOMPARE(read.size(), std::size_t(3));
        m_nextFileName = "archive.dat";
        w->findChild<QAction*>("NSaveAs")->trigger();
        w->DisConnect();
        w->findChild<QAction*>("NOpen")->trigger();
        QCOMPARE(w->table().rowCount(), 23);  // the file keeps no message rows
        QCOMPARE(linesOf(*chartOf(*w)->findChild<QChartView*>("chvChart")->chart()), read);
        QVERIFY(m_messages.empty());
    }

    void emptyTableIsSaid()
    {
        MainWindow w;
        QVERIFY(!chartOf(w));
        QCOMPARE(m_fixture.messageTexts(), QStringList{"Нет данных для графика: таблица пуста. / Внимание"});
    }

    // The chart leaves the main window's menu and tool bar in reach: beside
    // the main window where the screen has room, else (as on the offscreen
    // screen, narrower than the chart) below its tool bar. Esc closes it.
    void placedClearOfTheMenuAndToolBarAndClosedByEscape()
    {
        QMainWindow main;
        main.menuBar()->addMenu("Файл");
        main.addToolBar("Команды")->addAction("Подключить");
        main.setCentralWidget(new QWidget);
        const QRect screen = main.screen()->availableGeometry();
        main.setGeometry(screen.left(), screen.top(), screen.width() / 2, screen.height() / 2);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        const TableSnapshot table{{"Дата и время", "W1 [ГДж]"}, {{"05.03.2017", "1,5"}, {"06.03.2017", "2,5"}}};
        openChart(&main, table, FillFieldList(table.columnTitles));
        const auto charts = main.findChildren<ChartWindow*>();
        QCOMPARE(charts.size(), 1);
        QPointer<ChartWindow> chart = charts.front();
        QVERIFY(QTest::qWaitForWindowExposed(chart));
        const QRect placed = chart->frameGeometry();
        for (QWidget* bar : {static_cast<QWidget*>(main.menuBar()), static_cast<QWidget*>(main.findChild<QToolBar*>())}) {
            const QRect barOnScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            QVERIFY2(!placed.intersects(barOnScreen), qPrintable(QString("chart %1,%2 %3x%4 over %5")
                                                                   .arg(placed.x()).arg(placed.y()).arg(placed.width())
                                                                   .arg(placed.height()).arg(bar->metaObject()->className())));
        }
        QVERIFY(screen.contains(placed.topLeft()));

        chart->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(chart));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : chart.data(), Qt::Key_Escape);
        QTRY_VERIFY(!chart);  // closed, and gone with it
    }
};

QTEST_MAIN(ChartWindowTest)
#include "chart_window_test.moc"
