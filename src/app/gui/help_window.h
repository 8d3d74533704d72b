#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;

namespace orvanic::gui {

// "Справка": the help page in a window of the program's own, so that help
// works on a machine without a web browser. Links inside the page are
// followed here, with Back and Forward; links to the web go to the
// desktop's browser. A search field finds text in the page.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Shows the page at `pagePath`, or a message naming that path when the
    // page cannot be read.
    explicit HelpWindow(const QString& pagePath, QWidget* parent = nullptr);

private:
    // Finds the search text after the current match (before it when
    // `backward`), going round the page's end; `fromMatchStart` lets a
    // match being typed grow in place instead of moving on.
    void find(bool backward, bool fromMatchStart = false);
    void putCursorInView();
    void showFound(bool found);
    void focusSearch();

    QTextBrowser* m_browser;
    QLineEdit* m_search;
    QLabel* m_notFound;
    QPushButton* m_back;
    QPushButton* m_forward;
};

// Opens the help beside the main window; when it is open already, that
// window comes forward instead of a second one.
void showHelp(QWidget* mainWindow);

}  // namespace orvanic::gui
