/*
 * Paints the window's header band: a fixed-height strip in one of three looks, with the text drawn
 * over it in a large bold font. setText and setLook only store their values and ask for a repaint;
 * paintEvent draws everything from them.
 */
#include "app/gui/header_panel.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace orvanic::gui {
namespace {

constexpr int kTextIndent = 10;

struct Colours {
    QColor from;
    QColor to;
};

// Office and Custom use fixed colours; System falls through to palette colours, the window colour
// lightened to 112% and the highlight colour lightened to 150%.
Colours gradientColours(HeaderPanel::GradientScheme scheme, const QPalette& palette)
{
    switch (scheme) {
    case HeaderPanel::GradientScheme::Office: return {QColor(227, 239, 255), QColor(135, 173, 228)};
    case HeaderPanel::GradientScheme::Custom: return {QColor(255, 250, 235), QColor(214, 196, 150)};
    case HeaderPanel::GradientScheme::System: break;
    }
    return {palette.color(QPalette::Window).lighter(112), palette.color(QPalette::Highlight).lighter(150)};
}

}  // namespace

HeaderPanel::HeaderPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("pnlHeader");
    setFixedHeight(41);
    // The family of the rest of the window, larger and bold.
    QFont f = QApplication::font();
    f.setPixelSize(18);
    f.setBold(true);
    setFont(f);
}

void HeaderPanel::setText(const QString& text)
{
    m_text = text;
    update();
}

void HeaderPanel::setLook(VisualStyle style, GradientScheme scheme)
{
    m_style = style;
    m_scheme = scheme;
    update();
}

void HeaderPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts one-pixel lines on pixel centres, so the antialiased borders stay
    // sharp instead of blurring across two pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    switch (m_style) {
    case VisualStyle::Classic: {
        // The flat raised panel of old dialog boxes.
        p.fillRect(rect(), palette().color(QPalette::Button));
        // Light on the top and left edges and dark on the bottom and right give the raised look.
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        break;
    }
    case VisualStyle::WindowsXP: {
        QPainterPath path;
        // The rounded path is inset by one more pixel, so its outline stays inside the widget.
        path.addRoundedRect(r.adjusted(1, 1, -1, -1), 5, 5);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(252, 252, 254));
        g.setColorAt(1, QColor(236, 233, 216));
        p.fillPath(path, g);
        p.setPen(QColor(127, 157, 185));
        p.drawPath(path);
        break;
    }
    case VisualStyle::Gradient: {
        const Colours c = gradientColours(m_scheme, palette());
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, c.from);
        g.setColorAt(1, c.to);
        p.fillRect(rect(), g);
        break;
    }
    }
    p.setPen(QColor(100, 100, 150));
    p.setFont(font());
    // The text is inset 10 pixels from both sides and centred vertically, in the same colour for
    // every look.
    p.drawText(rect().adjusted(kTextIndent, 0, -kTextIndent, 0), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

}  // namespace orvanic::gui
