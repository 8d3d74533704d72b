#pragma once

#include <QLocale>
#include <QString>
#include <QWidget>
#include <vector>

#include "files/chart_series.h"

class QChart;
class QChartView;
class QLabel;

namespace orvanic::gui {

// "График": the lines of the table's selected number columns against the
// period, one y axis per unit. The point under the mouse is read out below
// the chart; a dragged rectangle zooms in, a right click steps back out.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    // The read-out gives each value's shortest decimal, or with
    // fullPrecision the table's full text of it.
    explicit ChartWindow(const std::vector<ChartSeries>& lines, QWidget* parent = nullptr, bool fullPrecision = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void addLines(const std::vector<ChartSeries>& lines);
    void readOutNear(QPointF viewportPosition);
    void btnSavePictureClick();
    QString valueText(double value) const;

    QChart* m_chart;
    QChartView* m_view;
    QLabel* m_readOut;
    QString m_timeFormat;  // of the periods in the read-out
    QLocale m_numbers = QLocale::system();
    bool m_fullPrecision;
};

// Opens a chart window of the table, or says in a message box why there is
// nothing to draw.
void openChart(QWidget* parent, const TableSnapshot& table, const FieldSelection& fields, bool fullPrecision = false);

}  // namespace orvanic::gui
