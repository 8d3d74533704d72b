// What the result table shows against what it keeps for the files: values
// in their shortest form (or in full on request), message rows naming
// their period.

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QTableView>
#include <QtTest>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "files/data_file.h"
#include "gui/window_preferences.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

// Stored cell text, then what the screen shows of it.
const std::pair<const char*, const char*> kValueCells[] = {
    {"2212,06005859375", "2212,06"},       // whole expansion of a single
    {"23,8845996856689", "23,8846"},       // a single's 15 digits
    {"0,100000001490116", "0,1"},
    {"-1,5", "-1,5"},                      // short already
    {"1,0000000116861E-7", "1E-7"},
    {"3,40282346638529E38", "3,4028235E38"},
    {"16777217", "16777217"},              // no single holds it
    {"34:17:30", "34:17:30"},              // a time counter
    {"Обрыв, Перегрузка", "Обрыв, Перегрузка"},
    {"", ""},
};

OpenedDataFile fileOfValueCells()
{
    OpenedDataFile opened;
    opened.table.columnTitles = {"Дата и время"};
    std::vector<std::string> row = {"05.03.2017"};
    for (const auto& [stored, shown] : kValueCells) {
        opened.table.columnTitles.push_back("P" + std::to_string(row.size()));
        row.emplace_back(stored);
    }
    opened.table.rows = {row};
    return opened;
}

QStringList shownRow(const ResultTableModel& model, int row)
{
    QStringList texts;
    for (int c = 0; c < model.columnCount(); ++c)
        texts << model.index(row, c).data().toString();
    return texts;
}

QList<int> columnWidths(QTableView& view)
{
    QList<int> widths;
    for (int c = 0; c < view.model()->columnCount(); ++c)
        widths << view.columnWidth(c);
    return widths;
}

}  // namespace

class ValueTextsWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    // The screen shows each value's shortest form, the columns as wide as
    // that needs; "Полная точность значений" shows the full texts and is
    // remembered. The table keeps the full texts for the files throughout.
    void valuesShowShortestAndFullOnRequest()
    {
        const OpenedDataFile opened = fileOfValueCells();
        QStringList stored = {"05.03.2017"}, shortest = {"05.03.2017"};
        for (const auto& [full, shown] : kValueCells) {
            stored << QString::fromUtf8(full);
            shortest << QString::fromUtf8(shown);
        }
        auto keepsFileTexts = [&](MainWindow& w) {
            const TableSnapshot snapshot = w.results().snapshot();
            return snapshot.rows == opened.table.rows && snapshot.columnTitles == opened.table.columnTitles;
        };

        auto w = std::make_unique<MainWindow>();
        auto* item = w->findChild<QAction*>("NFullPrecision");
        QVERIFY(item && item->isCheckable() && !item->isChecked());
        w->results().showFileTable(opened);
        QCOMPARE(shownRow(w->table(), 0), shortest);
        QVERIFY(keepsFileTexts(*w));
        auto& view = *w->findChild<QTableView*>("lstMain");
        const QList<int> narrow = columnWidths(view);

        item->trigger();
        QCOMPARE(shownRow(w->table(), 0), stored);
        QVERIFY(keepsFileTexts(*w));
        const QList<int> wide = columnWidths(view);
        QVERIFY2(wide[1] > narrow[1], qPrintable(QString("%1 %2").arg(wide[1]).arg(narrow[1])));
        for (int c = 0; c < wide.size(); ++c)  // each text still reads whole
            QVERIFY(wide[c] >= view.fontMetrics().horizontalAdvance(stored[c]));
        QCOMPARE(preference("view/fullPrecision").toBool(), true);

        // The next start remembers the choice.
        w = std::make_unique<MainWindow>();
        QVERIFY(w->findChild<QAction*>("NFullPrecision")->isChecked());
        w->results().showFileTable(opened);
        QCOMPARE(shownRow(w->table(), 0), stored);
        w->findChild<QAction*>("NFullPrecision")->trigger();
        QCOMPARE(shownRow(w->table(), 0), shortest);
        QCOMPARE(columnWidths(*w->findChild<QTableView*>("lstMain")), narrow);
        QVERIFY(keepsFileTexts(*w));
    }

    // A message row's first cell names its period; its stored text, the
    // files' one, stays. It is drawn as a message, unlike a data row.
    void messageRowsNameTheirPeriod_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("shown");
        QTest::newRow("hourly, no data") << " - данные отсутствуют" << "05.03.2017, час 10"
                                         << "05.03.2017, час 10 — данные отсутствуют";
        QTest::newRow("daily, checksum") << "Ошибка CRC" << "05.03.2017" << "05.03.2017 — Ошибка CRC";
        QTest::newRow("monthly, structure") << "01:01.03.2017 - Ошибка структуры данных" << "03.2017"
                                            << "03.2017 — Ошибка структуры данных";
        QTest::newRow("poll, no period") << " - данные отсутствуют" << "" << "Данные отсутствуют";
    }

    void messageRowsNameTheirPeriod()
    {
        QFETCH(QString, caption);
        QFETCH(QString, period);
        QFETCH(QString, shown);
        ResultTableModel model;
        model.setColumns({"Дата и время", "W1 [ГДж]"});
        for (RowIcon condition : {RowIcon::Ok, RowIcon::Stopped, RowIcon::Plain})
            model.appendRow({"05.03.2017 09:00", {"2212,06005859375"}, condition, {}, false});
        model.appendRow({caption, {}, RowIcon::Plain, period, true});

        const QModelIndex message = model.index(3, 0);
        QCOMPARE(message.data().toString(), shown);
        QCOMPARE(model.rows()[3].caption, caption);
        QVERIFY(message.data(Qt::ForegroundRole).isValid());
        const auto icon = [](const QModelIndex& i) { return i.data(Qt::DecorationRole).value<QIcon>(); };
        QVERIFY(!icon(message).isNull());
        for (int r = 0; r < 3; ++r) {
            QVERIFY(!model.index(r, 0).data(Qt::ForegroundRole).isValid());
            QVERIFY(icon(message).cacheKey() != icon(model.index(r, 0)).cacheKey());
        }
    }
};

QTEST_MAIN(ValueTextsWindowTest)
#include "value_texts_window_test.moc"
