#include "app/gui/help_window.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "app/gui/install_paths.h"
#include "gui/window_placement.h"

namespace orvanic::gui {
namespace {

// Images made from the page's inline drawings go by this scheme.
const QString kIconScheme = "help-icon";
// Drawn at twice their size, so they stay sharp on a high-density screen.
constexpr int kIconScale = 2;

QImage drawnIcon(const QByteArray& svg, const QSize& size)
{
    QBuffer buffer;
    buffer.setData(svg);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "svg");
    reader.setScaledSize(size * kIconScale);
    QImage image = reader.read();
    image.setDevicePixelRatio(kIconScale);
    return image;
}

int sizeAttribute(const QString& tag, const QString& name)
{
    const QRegularExpression attribute("\\b" + name + "=\"(\\d+)\"");
    const QRegularExpressionMatch match = attribute.match(tag);
    return match.hasMatch() ? match.captured(1).toInt() : 16;
}

// A text browser that shows the page's inline SVG drawings, which its HTML
// reader skips: each becomes an image, or goes when it cannot be drawn, so
// no stray markup shows either way.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && name.scheme() == kIconScheme)
            return m_icons.value(name.path());
        if (type == QTextDocument::HtmlResource && name.isLocalFile()) {
            QFile file(name.toLocalFile());
            if (file.open(QIODevice::ReadOnly))
                return withDrawingsAsImages(QString::fromUtf8(file.readAll()));
        }
        return QTextBrowser::loadResource(type, name);
    }

private:
    QString withDrawingsAsImages(const QString& html)
    {
        static const QRegularExpression drawing("(<svg\\b[^>]*>).*?</svg>",
            QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
        m_icons.clear();
        QString result;
        qsizetype done = 0;
        for (QRegularExpressionMatchIterator it = drawing.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            result += QStringView(html).mid(done, match.capturedStart() - done);
            done = match.capturedEnd();
            const QSize size(sizeAttribute(match.captured(1), "width"), sizeAttribute(match.captured(1), "height"));
            const QImage image = drawnIcon(match.captured().toUtf8(), size);
            if (image.isNull())
                continue;
            const QString key = QString::number(m_icons.size() + 1);
            m_icons.insert(key, image);
            result += QString("<img src=\"%1:%2\" width=\"%3\" height=\"%4\"/>")
                          .arg(kIconScheme, key)
                          .arg(size.width())
                          .arg(size.height());
        }
        result += QStringView(html).mid(done);
        return result;
    }

    QHash<QString, QImage> m_icons;
};

QString unreadablePageText(const QString& path)
{
    const QString shown = "<code>" + path.toHtmlEscaped() + "</code>";
    const QString what = QFileInfo::exists(path) ? "Файл справки " + shown + " не удалось прочитать."
                                                 : "Файл справки не найден: " + shown + ".";
    return "<h2>Справка недоступна</h2><p>" + what
           + "</p><p>Файл <code>qn.html</code> входит в поставку программы. Установите программу заново "
             "или положите этот файл рядом с программой.</p>";
}

}  // namespace

HelpWindow::HelpWindow(const QString& pagePath, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new HelpBrowser)
    , m_search(new QLineEdit)
    , m_notFound(new QLabel)
    , m_back(new QPushButton("&Назад"))
    , m_forward(new QPushButton("&Вперёд"))
{
    setObjectName("frmHelp");
    setWindowTitle("Справка");
    // The program still ends when its main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);

    m_back->setObjectName("btnBack");
    m_back->setToolTip("Alt+←");
    m_back->setEnabled(false);
    m_forward->setObjectName("btnForward");
    m_forward->setToolTip("Alt+→");
    m_forward->setEnabled(false);
    auto* searchLabel = new QLabel("&Поиск:");
    searchLabel->setBuddy(m_search);
    m_search->setObjectName("edtSearch");
    m_search->setClearButtonEnabled(true);
    m_search->setToolTip("Ctrl+F");
    auto* next = new QPushButton("&Следующее");
    next->setObjectName("btnFindNext");
    next->setToolTip("Enter, F3");
    auto* previous = new QPushButton("П&редыдущее");
    previous->setObjectName("btnFindPrevious");
    previous->setToolTip("Shift+F3");
    m_notFound->setObjectName("lblNotFound");
    m_notFound->setStyleSheet("color: #C62828; font-weight: bold;");
    // Room for the text from the start, so the row does not jump when it shows.
    m_notFound->setMinimumWidth(m_notFound->fontMetrics().horizontalAdvance("Не найдено") * 6 / 5);

    m_browser->setObjectName("memHelp");
    m_browser->setOpenExternalLinks(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addSpacing(16);
    bar->addWidget(searchLabel);
    bar->addWidget(m_search, 1);
    bar->addWidget(next);
    bar->addWidget(previous);
    bar->addWidget(m_notFound);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_browser, 1);
    resize(800, 620);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QPushButton::setEnabled);
    // A followed link leaves the text cursor on itself, far from the place
    // now shown, and the history would keep it: going forward again would
    // show the link instead of its target. The cursor moves to the place
    // shown; going back or forward then restores the history's own.
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::putCursorInView);
    connect(m_search, &QLineEdit::textEdited, this, [this] { find(false, true); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { find(false); });
    connect(next, &QPushButton::clicked, this, [this] { find(false); });
    connect(previous, &QPushButton::clicked, this, [this] { find(true); });

    const auto key = [this](const QKeySequence& keys, auto action) {
        connect(new QShortcut(keys, this), &QShortcut::activated, this, action);
    };
    key(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { m_browser->backward(); });
    key(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { m_browser->forward(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { focusSearch(); });
    key(QKeySequence(Qt::Key_F3), [this] { find(false); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { find(true); });
    key(QKeySequence(Qt::Key_Escape), [this] { close(); });
    // F3 and Ctrl+F stay the search's here.
    if (parent)
        shareCommandKeys(*this, *parent->window());

    if (QFile page(pagePath); page.open(QIODevice::ReadOnly))
        m_browser->setSource(QUrl::fromLocalFile(pagePath));
    else
        m_browser->setHtml(unreadablePageText(pagePath));
    m_browser->setFocus();
}

void HelpWindow::find(bool backward, bool fromMatchStart)
{
    const QString text = m_search->text();
    if (text.isEmpty()) {
        showFound(true);
        focusSearch();
        return;
    }
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor from = m_browser->textCursor();
    if (fromMatchStart)
        from.setPosition(from.selectionStart());
    QTextCursor found = m_browser->document()->find(text, from, flags);
    if (found.isNull()) {
        // Round the end of the page to its other end.
        QTextCursor end(m_browser->document());
        if (backward)
            end.movePosition(QTextCursor::End);
        found = m_browser->document()->find(text, end, flags);
    }
    if (found.isNull()) {
        // No old match stays marked as if it were the text sought; the
        // search goes on from there.
        from = m_browser->textCursor();
        from.setPosition(from.selectionStart());
        m_browser->setTextCursor(from);
    } else {
        QScrollBar& scroll = *m_browser->verticalScrollBar();
        const int before = scroll.value();
        m_browser->setTextCursor(found);
        m_browser->ensureCursorVisible();
        // A match brought into view goes to the upper third, with its
        // surroundings, rather than onto the window's edge.
        if (scroll.value() != before)
            scroll.setValue(scroll.value() + m_browser->cursorRect().top() - m_browser->viewport()->height() / 3);
    }
    showFound(!found.isNull());
}

void HelpWindow::putCursorInView()
{
    const int across = m_browser->horizontalScrollBar()->value();
    const int down = m_browser->verticalScrollBar()->value();
    m_browser->setTextCursor(m_browser->cursorForPosition(QPoint(0, 0)));
    m_browser->horizontalScrollBar()->setValue(across);
    m_browser->verticalScrollBar()->setValue(down);
}

void HelpWindow::showFound(bool found)
{
    m_notFound->setText(found ? QString() : "Не найдено");
    m_search->setStyleSheet(found ? QString() : "QLineEdit { background: #FFEBEE; }");
}

void HelpWindow::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

void showHelp(QWidget* mainWindow)
{
    QWidget* owner = mainWindow ? mainWindow->window() : nullptr;
    static QPointer<HelpWindow> withoutOwner;
    HelpWindow* help = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : withoutOwner.data();
    if (!help) {
        // Closing only hides it, so it opens again where it was left.
        help = new HelpWindow(helpPagePath(), owner);
        if (owner)
            placeBeside(*help, *owner);
        else
            withoutOwner = help;
    }
    help->show();
    help->raise();
    help->activateWindow();
}

}  // namespace orvanic::gui
