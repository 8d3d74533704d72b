// Qt's own widgets speak Russian once the program has installed Qt's
// translation the way it does at start-up.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>
#include <memory>

#include "app/gui/qt_translation.h"

using namespace orvanic::gui;

namespace {

// A text as shown, without its shortcut marker and shortcut key.
QString shown(QString text)
{
    // '&' is removed, then only the text before the first tab is kept, since menu actions can
    // carry their shortcut after a tab. For example, "&Вставить\tCtrl+V" becomes "Вставить".
    text.remove('&');
    return text.section('\t', 0, 0);
}

// The texts of every QPushButton anywhere under the widget are collected, in findChildren order.
QStringList buttonTexts(const QWidget& widget)
{
    QStringList out;
    for (const QPushButton* b : widget.findChildren<QPushButton*>())
        out << shown(b->text());
    return out;
}

}  // namespace

class QtTranslationTest : public QObject {
    Q_OBJECT

private slots:
    // The translation is installed once, before all test functions, and its result must be true.
    void initTestCase() { QVERIFY(installQtTranslation(*QCoreApplication::instance())); }

    void qtWidgetsShowRussianTexts()
    {
        QFileDialog files(nullptr, "Сохранить как");
        // A non-native dialog is built from Qt widgets, so findChildren can reach its push
        // buttons.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.show();
        const QStringList fileButtons = buttonTexts(files);
        QVERIFY2(fileButtons.contains("Сохранить") && fileButtons.contains("Отмена"), qPrintable(fileButtons.join(", ")));

        QMessageBox box(QMessageBox::Question, "Вопрос", "Продолжить?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        const QStringList boxButtons = buttonTexts(box);
        QVERIFY2(boxButtons.contains("Да") && boxButtons.contains("Нет") && boxButtons.contains("Отмена"),
                 qPrintable(boxButtons.join(", ")));

        QLineEdit edit;
        // The caller owns the menu that createStandardContextMenu returns; the unique_ptr deletes
        // it at scope end.
        const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList menuTexts;
        for (const QAction* a : menu->actions())
            menuTexts << shown(a->text());
        QVERIFY2(menuTexts.contains("Вставить") && menuTexts.contains("Выделить всё"), qPrintable(menuTexts.join(", ")));
    }
};

QTEST_MAIN(QtTranslationTest)
#include "qt_translation_test.moc"
