// A poll row's caption is the date and time in the regional formats. Some
// formats make it 20 characters or longer ("2026. 12. 13. 9:05:06" in
// Hungarian); the row is still a data row, because the window goes by what
// the decoder returned, not by the caption's length.

#include <QAction>
#include <QApplication>
#include <QtTest>

#include "app/gui/main_window.h"
#include "app/gui/result_table_model.h"
#include "support/sim_process.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

class LongCaptionTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void dataRowWithALongCaptionShowsItsValues()
    {
        // The second answer is garbled: its message row follows the data
        // row in the same table and still shows no values.
        test::SimProcess sim({}, "fault request=3 crc\n");
        auto w = m_fixture.connectedWindow(sim, 0);
        QVERIFY(w);
        w->findChild<QAction*>("btnCurrentData")->trigger();
        auto row = [&] { return w->table().rows().empty() ? ResultTableModel::Row{} : w->table().rows()[0]; };

        QTRY_VERIFY(!row().caption.isEmpty());
        const ResultTableModel::Row data = row();
        QVERIFY2(data.caption.size() >= 20, qPrintable(data.caption));
        QCOMPARE(data.cells.mid(0, 5), (QStringList{"100", "200", "300", "01:00:00", ""}));
        QCOMPARE(data.icon, RowIcon::Ok);

        QTRY_COMPARE_WITH_TIMEOUT(row().caption, QString("Ошибка CRC"), 4000);
        QVERIFY(row().cells.isEmpty());
        QCOMPARE(row().icon, RowIcon::Plain);

        w->findChild<QAction*>("btnCurrentData")->trigger();
        QTRY_COMPARE(w->state(), AppState::ConnectedIdle);
        QVERIFY(m_fixture.messages().empty());
    }
};

int main(int argc, char** argv)
{
    // Before the application reads the regional formats.
    qputenv("LC_ALL", "hu_HU.UTF-8");
    qputenv("LANG", "hu_HU.UTF-8");
    QApplication app(argc, argv);
    LongCaptionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "long_caption_test.moc"
