/*
 * Paints a filled box with optional bevels and a centred caption, and keeps its docked children
 * laid out. Changes of bevel or border width, a resize, and the showing or hiding of a direct
 * child lead to AlignControls; colour and caption changes only repaint. DockRect and paintEvent
 * each work out the space the bevels and border take, so a change to that geometry has to be made
 * in both.
 */
#include "TPanel.h"

#include "Frame3D.h"
#include "TControlLayout.h"
#include "TPanelAccessible.h"

#include <QAccessible>
#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

void DrawBevel(QPainter& painter, const QRect& r, TBevel bevel) {
    if (bevel == TBevel::Lowered)
        Frame3D(painter, r, kShadow, kHighlight);
    else if (bevel == TBevel::Raised)
        Frame3D(painter, r, kHighlight, kShadow);
}

} // namespace

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    TPanelAccessible::Install();
}

void TPanel::SetColor(const QColor& color) {
    FColor = color;
    update();
}

// There is no update() here because setPalette sends a palette change, on which QWidget repaints.
// FontColor reads the colour back from WindowText, so that role has to stay among those set.
void TPanel::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor TPanel::FontColor() const {
    return palette().color(QPalette::WindowText);
}

void TPanel::SetCaption(const QString& caption) {
    // An unchanged caption causes neither a repaint nor a second announcement to assistive
    // technology.
    if (caption == FCaption)
        return;
    FCaption = caption;
    update();
    // The caption is the panel's accessible name (the status word).
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TPanel::SetSymbolFont(TSymbolFont font) {
    FSymbolFont = font;
    update();
}

void TPanel::SetBevelOuter(TBevel bevel) {
    FBevelOuter = bevel;
    AlignControls(this);
    update();
}

void TPanel::SetBevelInner(TBevel bevel) {
    FBevelInner = bevel;
    AlignControls(this);
    update();
}

void TPanel::SetBorderWidth(int width) {
    FBorderWidth = width;
    AlignControls(this);
    update();
}

QRect TPanel::DockRect() const {
    // With a border width of 2 and both bevels the inset is 4 on each side, so a panel of 100 by
    // 30 leaves 92 by 22 for its children.
    const int inset = FBorderWidth + (FBevelOuter != TBevel::None ? 1 : 0) +
                      (FBevelInner != TBevel::None ? 1 : 0);
    return rect().adjusted(inset, inset, -inset, -inset);
}

bool TPanel::event(QEvent* event) {
    // A panel that is hidden takes the focus from its controls and leaves
    // the window without a focused control; Qt would hand the focus on to
    // the next control by itself. The hide event comes before Qt does so.
    // (Minimising sends spontaneous hide events: the focus stays then.)
    if (event->type() == QEvent::Hide && !event->spontaneous() && isHidden()) {
        // isHidden() holds for a panel that was itself hidden; a hide event that comes from a
        // hidden ancestor leaves the focus alone here. The window's focusWidget() is asked because
        // it also answers while the window is inactive.
        QWidget* focus = window()->focusWidget();
        if (focus && isAncestorOf(focus))
            focus->clearFocus();
    }
    if (event->type() == QEvent::ChildAdded) {
        auto childEvent = static_cast<QChildEvent*>(event);
        // The child may still be under construction when this event arrives. isWidgetType() can
        // already be relied on then, but a cast to the child's own class cannot.
        if (childEvent->child()->isWidgetType())
            childEvent->child()->installEventFilter(this);
    }
    return QWidget::event(event);
}

bool TPanel::eventFilter(QObject* watched, QEvent* event) {
    // A docked child that appears or disappears gives or takes its room.
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        watched->parent() == this)
        AlignControls(this);
    return QWidget::eventFilter(watched, event);
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), FColor);
    QRect r = rect();
    if (FBevelOuter != TBevel::None) {
        DrawBevel(painter, r, FBevelOuter);
        r.adjust(1, 1, -1, -1);
    }
    r.adjust(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth);
    if (FBevelInner != TBevel::None)
        DrawBevel(painter, r, FBevelInner);
    if (FCaption.isEmpty())
        return;
    if (FSymbolFont != TSymbolFont::None) {
        for (QChar ch : FCaption)
            DrawSymbol(painter, rect(), FSymbolFont, ch, FontColor(), font().bold());
        return;
    }
    painter.setFont(font());
    painter.setPen(FontColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, FCaption);
}

void TPanel::resizeEvent(QResizeEvent* event) {
    AlignControls(this);
    QWidget::resizeEvent(event);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
