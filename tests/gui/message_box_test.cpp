// The message box shows the icon of the message's kind, whatever its caption.

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "gui/message_box.h"
#include "support/modal_dialog.h"

using namespace orvanic;
using namespace orvanic::gui;

// These declarations let the enum types travel through QTest data columns, which addColumn and
// QFETCH need for any type that is not built in.
Q_DECLARE_METATYPE(QMessageBox::Icon)
Q_DECLARE_METATYPE(SaveAnswer)

class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void iconFollowsTheKind_data()
    {
        // The message column is an index into the messages array built in iconFollowsTheKind, so
        // rows 0, 1 and 2 pick the information, CRC and error messages in that order.
        QTest::addColumn<int>("message");
        QTest::addColumn<QMessageBox::Icon>("icon");
        // The same caption for the first two: only the kind may tell them apart.
        QTest::newRow("information") << 0 << QMessageBox::Information;
        QTest::newRow("warning") << 1 << QMessageBox::Warning;
        QTest::newRow("error") << 2 << QMessageBox::Critical;
    }

    void iconFollowsTheKind()
    {
        QFETCH(int, message);
        QFETCH(QMessageBox::Icon, icon);
        const UserMessage messages[] = {
            UserMessage::information("Нет данных для графика: таблица пуста.", "Внимание"),
            crcErrorMessage(),
            UserMessage::error("Не удалось записать файл /nowhere/a.dat.", "Ошибка"),
        };
        const UserMessage& shown = messages[message];
        QString title, text;
        QMessageBox::Icon seen = QMessageBox::NoIcon;
        // The handler is registered before showMessage opens the box. It copies what the box shows
        // into the captured locals and accepts the box, so that showMessage returns and the
        // comparisons after it can read those copies.
        test::whenOpen<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            seen = box.icon();
            box.accept();
        });
        showMessage(nullptr, shown);
        QCOMPARE(seen, icon);
        QCOMPARE(title, QString::fromStdString(shown.caption));
        QCOMPARE(text, QString::fromStdString(shown.text));
    }

    // "Сохранить изменения?": Enter and Esc keep the changes on screen.
    void saveQuestionAnswers_data()
    {
        // A value starting with "btn" is a button's object name and is clicked. Any other value is
        // a key name, and only "Return" maps to Enter; everything else is sent as Escape.
        QTest::addColumn<QString>("press");  // a button's name, or a key
        QTest::addColumn<SaveAnswer>("answer");
        QTest::newRow("save") << "btnSave" << SaveAnswer::Save;
        QTest::newRow("discard") << "btnDiscard" << SaveAnswer::Discard;
        QTest::newRow("cancel") << "btnCancel" << SaveAnswer::Cancel;
        QTest::newRow("Enter") << "Return" << SaveAnswer::Cancel;
        QTest::newRow("Esc") << "Escape" << SaveAnswer::Cancel;
    }

    void saveQuestionAnswers()
    {
        QFETCH(QString, press);
        QFETCH(SaveAnswer, answer);
        QStringList buttons;
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        test::whenOpen<QMessageBox>([&](QMessageBox& box) {
            title = box.windowTitle();
            text = box.text();
            icon = box.icon();
            // The three buttons are found by object name, so askToSave must give them exactly
            // these names. Their captions are collected in this order and compared as one list
            // below.
            for (const char* name : {"btnSave", "btnDiscard", "btnCancel"})
                buttons << box.findChild<QPushButton*>(name)->text();
            if (press.startsWith("btn"))
                box.findChild<QPushButton*>(press)->click();
            else
                QTest::keyClick(&box, press == "Return" ? Qt::Key_Return : Qt::Key_Escape);
        });
        QCOMPARE(askToSave(nullptr, SaveQuestion{"Сохранение таблицы", "Сохранить изменения?"}), answer);
        QCOMPARE(title, QString("Сохранение таблицы"));
        QCOMPARE(text, QString("Сохранить изменения?"));
        QCOMPARE(icon, QMessageBox::Question);
        // The '&' in each caption marks that button's Alt letter.
        QCOMPARE(buttons, (QStringList{"&Сохранить", "&Не сохранять", "&Отмена"}));
    }
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
