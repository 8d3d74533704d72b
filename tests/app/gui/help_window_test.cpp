// "Справка" in the real window (offscreen): the help page with its key
// table and drawings, a contents link and the way back, search, a missing
// page, and the window opened beside the main one by F1's call.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextTable>
#include <QtTest>
#include <memory>

#include "app/gui/help_window.h"
#include "app/gui/main_window.h"
#include "support/window_checks.h"
#include "support/window_fixture.h"

using namespace orvanic;
using namespace orvanic::gui;

namespace {

QTextBrowser& browserOf(const HelpWindow& window)
{
    return *window.findChild<QTextBrowser*>("memHelp");
}

// Selects from the cell's first to its last cursor position. simplified() collapses runs of
// whitespace, so a cell that wraps over lines compares as one line.
QString cellText(QTextTable& table, int row, int column)
{
    const QTextTableCell cell = table.cellAt(row, column);
    QTextCursor cursor = cell.firstCursorPosition();
    cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cursor.selectedText().simplified();
}

// Every "Команда | Клавиши" row of the page's tables, as laid out.
QMap<QString, QString> keyRows(const QTextDocument& document)
{
    QMap<QString, QString> rows;
    // Only direct child frames of the root are searched. A table counts when it has two columns
    // and its header cell (0,1) reads "Клавиши". Row 0 is the header and is skipped; a repeated
    // command name keeps the last row's key.
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table || table->columns() != 2 || cellText(*table, 0, 1) != "Клавиши")
            continue;
        for (int row = 1; row < table->rows(); ++row)
            rows.insert(cellText(*table, row, 0), cellText(*table, row, 1));
    }
    return rows;
}

QStringList imageNames(const QTextDocument& document)
{
    QStringList names;
    // Visits every fragment of every block, so images are listed in document order.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                names << it.fragment().charFormat().toImageFormat().name();
        }
    }
    return names;
}

int matchStart(const QTextBrowser& browser)
{
    // -1 when nothing is selected, so a failed search never equals a match offset.
    return browser.textCursor().hasSelection() ? browser.textCursor().selectionStart() : -1;
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Keys go to whichever widget has focus, as they would for a user.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

// Typed as a user types it: the test library's own typing knows only ASCII.
void type(QWidget* field, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The window's own activation, which comes a little after the show.
bool becomesActive(const QWidget& window)
{
    return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT

private:
    test::WindowFixture m_fixture;

private slots:
    void init() { m_fixture.setUp(); }
    void cleanup() { m_fixture.tearDown(); }

    void showsThePageWithItsKeyTable()
    {
        HelpWindow window(ORVANIC_HELP_PAGE);
        QVERIFY(test::showActive(window));
        QCOMPARE(window.windowTitle(), "Справка");
        const QTextDocument& page = *browserOf(window).document();

        const QMap<QString, QString> keys = keyRows(page);
        const QList<std::pair<QString, QString>> expected = {
            {"Программа → Открыть", "Ctrl+O"},
            {"Прибор → Подключить МВУ", "F3"},
            {"Данные → Текущие данные (пуск и остановка опроса)", "F5"},
            {"Остановить опрос или чтение архива", "Esc"},
            {"Сервис → Монитор обмена", "Ctrl+M"},
            {"Справка → По программе", "F1"},
            {"Меню", "F10 или Alt"},
            {"Отменить или закрыть окно", "Esc"},
            {"Найти предыдущее", "Shift+F3"},
        };
        // Only checks that these rows are present with exactly these keys; other rows may exist.
        for (const auto& [command, key] : expected)
            QVERIFY2(keys.value(command) == key, qPrintable(command + " → " + keys.value(command, "(no row)")));

        // The row icons, drawn inline in the page, show as images.
        const QStringList images = imageNames(page);
        // The page must hold exactly four inline images, and each must load through the browser as
        // a non-null image.
        QCOMPARE(images.size(), 4);
        for (const QString& name : images)
            QVERIFY2(!browserOf(window).loadResource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().isNull(),
                qPrintable(name));

        const QStringList problems = test::keyboardProblems(window);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join("; ")));
    }

    void followsAContentsLinkAndComesBack()
    {
        HelpWindow window(ORVANIC_HELP_PAGE);
        QVERIFY(test::showActive(window));
        QTextBrowser& browser = browserOf(window);
        auto* back = window.findChild<QPushButton*>("btnBack");
        auto* forward = window.findChild<QPushButton*>("btnForward");
        QVERIFY(!back->isEnabled() && !forward->isEnabled());

        // A click on "Клавиши" in the contents.
        const QTextCursor entry = browser.document()->find("Клавиши");
        QCOMPARE(entry.charFormat().anchorHref(), "#keys");
        QTextCursor inside(browser.document());
        // Two characters into the link, so the click falls inside its text rather than on an edge.
        inside.setPosition(entry.selectionStart() + 2);
        const QPoint at = browser.cursorRect(inside).center();
        QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(browser.source().fragment(), "keys");
        // Kept so that Back and Forward can be checked to return to this scroll position.
        const int atKeys = browser.verticalScrollBar()->value();
        QVERIFY(atKeys > 0);
        QVERIFY(back->isEnabled());

        // Alt+Left acts as Back and Alt+Right as Forward, like the buttons.
        press(Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(browser.source().fragment(), QString());
        QCOMPARE(browser.verticalScrollBar()->value(), 0);
        QVERIFY(forward->isEnabled());
        forward->click();
        QCOMPARE(browser.source().fragment(), "keys");
        QCOMPARE(browser.verticalScrollBar()->value(), atKeys);
        back->click();
        QCOMPARE(browser.verticalScrollBar()->value(), 0);
        press(Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(browser.verticalScrollBar()->value(), atKeys);
    }

    void findsTextRoundThePage()
    {
        HelpWindow window(ORVANIC_HELP_PAGE);
        QVERIFY(test::showActive(window));
        QTextBrowser& browser = browserOf(window);
        auto* search = window.findChild<QLineEdit*>("edtSearch");
        auto* notFound = window.findChild<QLabel*>("lblNotFound");

        QList<int> places;
        // Collects every match offset in order. find is case-insensitive by default, so "Монитор"
        // is included. At least four matches are needed for the wrap-around steps below.
        for (QTextCursor c = browser.document()->find("монитор"); !c.isNull(); c = browser.document()->find("монитор", c))
            places << c.selectionStart();
        QVERIFY(places.size() >= 4);

        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), search);
        // Found as typed, whatever the case.
        type(search, "монитор");
        // Typing jumps to the first match; Return and F3 go forward, Shift+F3 goes back. From
        // places[1], two Shift+F3 presses reach places[0] and then wrap to the last match; F3 then
        // wraps to the first.
        QCOMPARE(matchStart(browser), places[0]);
        QCOMPARE(browser.textCursor().selectedText(), "Монитор");
        press(Qt::Key_Return);
        QCOMPARE(matchStart(browser), places[1]);
        press(Qt::Key_F3);
        QCOMPARE(matchStart(browser), places[2]);
        press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(matchStart(browser), places[1]);
        press(Qt::Key_F3, Qt::ShiftModifier);
        press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(matchStart(browser), places.last());
        press(Qt::Key_F3);
        QCOMPARE(matchStart(browser), places[0]);
        QCOMPARE(notFound->text(), QString());

        // Selecting all lets the new text replace the old search.
        search->selectAll();
        type(search, "абракадабра");
        QCOMPARE(notFound->text(), "Не найдено");
        QVERIFY(notFound->isVisible());
        // A failed search clears the selection, and F3 keeps reporting "Не найдено".
        QVERIFY(!browser.textCursor().hasSelection());
        press(Qt::Key_F3);
        QCOMPARE(notFound->text(), "Не найдено");
        search->selectAll();
        type(search, "CRC");
        QCOMPARE(notFound->text(), QString());
        QCOMPARE(browser.textCursor().selectedText(), "CRC");
    }

    void tellsWhichFileIsMissing()
    {
        // A folder that does not exist under the fixture's directory. The message must name the
        // full path.
        const QString path = m_fixture.dir().path().c_str() + QString("/нет/qn.html");
        HelpWindow window(path);
        window.show();
        const QString text = browserOf(window).toPlainText();
        QVERIFY2(text.contains("Файл справки не найден: " + path), qPrintable(text));
    }

    void opensOnceBesideTheMainWindowAndEscapeCloses()
    {
        MainWindow main;
        QVERIFY(test::showActive(main));
        showHelp(&main);
        auto* help = main.findChild<HelpWindow*>();
        QVERIFY(help && help->isVisible());
        QVERIFY(becomesActive(*help));

        // The main window's menu and tool bar stay in sight.
        const QRect mainFrame = main.frameGeometry();
        // The area from the main frame's top to just above the central widget holds the menu and
        // tool bar; the help frame must not overlap it.
        const int tableTop = main.centralWidget()->mapToGlobal(QPoint(0, 0)).y();
        const QRect menuAndTools(mainFrame.topLeft(), QPoint(mainFrame.right(), tableTop - 1));
        QVERIFY2(!help->frameGeometry().intersects(menuAndTools), qPrintable(QString("help at %1,%2").arg(help->x()).arg(help->y())));

        // A second call reuses the existing window instead of adding one.
        showHelp(&main);
        QCOMPARE(main.findChildren<HelpWindow*>().size(), 1);

        press(Qt::Key_Escape);
        QTRY_VERIFY(!help->isVisible());
        // Escape only hides the window: the same object is found and shown again.
        showHelp(&main);
        QCOMPARE(main.findChild<HelpWindow*>(), help);
        QVERIFY(help->isVisible());
    }
};

QTEST_MAIN(HelpWindowTest)
#include "help_window_test.moc"
