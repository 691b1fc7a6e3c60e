/*
 * Lays out, draws and filters input for the window's hand-made controls. Layout settings live as
 * dynamic properties on the widgets, so any QWidget can take part: the setters store them,
 * FreezeAnchors records edge distances at the designed size, and AlignControls reads them back to
 * place a parent's direct children. Panels call AlignControls again when they are resized, when
 * their insets change and when a child is shown or hidden, and PlaceDocked carries the layout down
 * into children that are not visible yet. Panels and both button kinds paint symbol captions
 * through DrawSymbol; the remaining functions keep text edits to a single line.
 */
#include "Controls.h"

#include "TPanelAccessible.h"

#include <QAccessible>
#include <QChildEvent>
#include <QLineEdit>
#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <limits>

namespace {

// The first four keys are set on a child, kClientFrame on the parent. A key that was never set
// reads as an invalid QVariant, and the readers rely on what that converts to.
const char* const kAlign = "pelboAlign";
const char* const kAnchors = "pelboAnchors";
const char* const kAnchorDistances = "pelboAnchorDistances";
const char* const kMinSize = "pelboMinSize";
const char* const kClientFrame = "pelboClientFrame";

// The classic 3D colours of buttons and bevels.
const QColor kButtonFace(0xD4, 0xD0, 0xC8);
const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kDarkShadow(0x00, 0x00, 0x00);

// The whole client area: anchored children keep their distances to it.
QRect ClientArea(const QWidget* parent) {
    // An unset frame converts to 0, which leaves the full rectangle.
    const int frame = parent->property(kClientFrame).toInt();
    return parent->rect().adjusted(frame, frame, -frame, -frame);
}

// For a TPanel docking starts inside its bevels and border width, while anchored children are
// still measured against ClientArea. For other parents the two areas are the same.
QRect DockArea(const QWidget* parent) {
    if (auto panel = qobject_cast<const TPanel*>(parent))
        return panel->DockRect();
    return ClientArea(parent);
}

// The first two strokes stop one pixel short, so the bottom-right colour owns the top-right and
// bottom-left corners as well as its own. The frame lies inside r and is one pixel wide.
void Frame3D(QPainter& painter, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    painter.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    painter.setPen(bottomRight);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

void DrawBevel(QPainter& painter, const QRect& r, TBevel bevel) {
    if (bevel == TBevel::Lowered)
        Frame3D(painter, r, kShadow, kHighlight);
    else if (bevel == TBevel::Raised)
        Frame3D(painter, r, kHighlight, kShadow);
}

// Moves or stretches a child so that its anchored edges keep their recorded distances. Take an
// area from x 0 to 199 and a child from 10 to 49, so the right distance is 150. When the area
// grows to 299, akRight alone moves the child to 110..149, akLeft with akRight stretches it to
// 10..149, and akLeft alone leaves it at 10..49.
void ApplyAnchors(QWidget* child, const QRect& area) {
    // Without recorded distances there is nothing to restore, so the child keeps its geometry
    // until FreezeAnchors has run.
    const QVariant distances = child->property(kAnchorDistances);
    if (!distances.isValid())
        return;
    const auto d = distances.value<QMargins>();
    const unsigned anchors = child->property(kAnchors).toUInt();
    QRect r = child->geometry();
    if ((anchors & akLeft) && (anchors & akRight)) {
        // setLeft and setRight each move one edge and so change the width; moveRight below shifts
        // the whole rectangle and keeps it.
        r.setLeft(area.left() + d.left());
        r.setRight(area.right() - d.right());
    } else if (anchors & akRight) {
        r.moveRight(area.right() - d.right());
    }
    if ((anchors & akTop) && (anchors & akBottom)) {
        r.setTop(area.top() + d.top());
        r.setBottom(area.bottom() - d.bottom());
    } else if (anchors & akBottom) {
        r.moveBottom(area.bottom() - d.bottom());
    }
    child->setGeometry(r);
}

// Gives a docked child its rectangle, enlarged to its minimum size. The top-left corner stays put,
// so a 50 pixel wide slot with a minimum of 80 makes the child run 30 pixels past the slot's right
// edge.
void PlaceDocked(QWidget* child, QRect r) {
    // An unset minimum converts to the invalid size -1 x -1, which loses against any real size;
    // the second pair of lines then lifts negative sizes to 0.
    const QSize minimum = child->property(kMinSize).toSize();
    r.setWidth(std::max(r.width(), minimum.width()));
    r.setHeight(std::max(r.height(), minimum.height()));
    r.setWidth(std::max(r.width(), 0));
    r.setHeight(std::max(r.height(), 0));
    // Must be read before setGeometry. Comparing it with the new size limits the extra layout to
    // children whose size really changed.
    const QSize before = child->size();
    child->setGeometry(r);
    // A hidden widget gets its resize event only when shown: lay it out now.
    if (!child->isVisible() && before != r.size())
        AlignControls(child);
}

} // namespace

// Takes effect at once when the control has a parent; otherwise the value waits for the next
// layout of whatever parent it gets.
void SetAlign(QWidget* control, TAlign align) {
    control->setProperty(kAlign, int(align));
    if (control->parentWidget())
        AlignControls(control->parentWidget());
}

TAlign GetAlign(const QWidget* control) {
    // An unset property converts to 0, which is TAlign::None, so a plain widget counts as anchored
    // rather than docked.
    return TAlign(control->property(kAlign).toInt());
}

void SetAnchors(QWidget* control, unsigned anchors) {
    // Only stores the value: the next AlignControls applies it, provided the distances have been
    // recorded.
    control->setProperty(kAnchors, anchors);
}

void SetConstraints(QWidget* control, int minWidth, int minHeight) {
    control->setProperty(kMinSize, QSize(minWidth, minHeight));
}

void SetClientFrame(QWidget* parent, int width) {
    // Does not lay out again, so set it before the AlignControls or FreezeAnchors call that should
    // take it into account.
    parent->setProperty(kClientFrame, width);
}

void AlignControls(QWidget* parent) {
    // Indexed by int(TAlign), so it needs a slot for each of the six enumerators and must grow
    // with the enum.
    std::vector<QWidget*> docked[6];
    std::vector<QWidget*> anchored;
    for (QObject* object : parent->children()) {
        auto child = qobject_cast<QWidget*>(object);
        // isHidden, unlike a negated isVisible, is false for a child that merely waits for its
        // parent to be shown. That lets the layout run before the window first appears.
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const TAlign align = GetAlign(child);
        if (align == TAlign::None)
            anchored.push_back(child);
        else
            docked[int(align)].push_back(child);
    }
    // Top and bottom first, then left and right, then the client dock fills
    // the rest, each group in creation order.
    QRect rest = DockArea(parent);
    // Each docked child takes a strip off rest, so an earlier child lies nearer to the edge than a
    // later one with the same alignment.
    for (QObject* object : parent->children()) {
        auto child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const TAlign align = GetAlign(child);
        if (align == TAlign::Top) {
            // The child keeps its own height, but rest gives up no more than it has. With 30
            // pixels left and a child 50 high, the child is placed 50 high and rest shrinks by 30
            // to an empty height instead of a negative one.
            const int h = std::min(child->height(), std::max(rest.height(), 0));
            PlaceDocked(child, QRect(rest.left(), rest.top(), rest.width(), child->height()));
            rest.setTop(rest.top() + h);
        } else if (align == TAlign::Bottom) {
            const int h = std::min(child->height(), std::max(rest.height(), 0));
            // QRect::bottom() is the last row inside the rectangle, hence the + 1. With rest from
            // 0 to 99 and a child 20 high, the top is 80 and the last row 99; rest then ends at
            // 79.
            PlaceDocked(child, QRect(rest.left(), rest.bottom() + 1 - child->height(), rest.width(),
                                     child->height()));
            rest.setBottom(rest.bottom() - h);
        }
    }
    // Needs the finished top and bottom pass: side children span just the height left between
    // those strips.
    for (QObject* object : parent->children()) {
        auto child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const TAlign align = GetAlign(child);
        if (align == TAlign::Left) {
            const int w = std::min(child->width(), std::max(rest.width(), 0));
            PlaceDocked(child, QRect(rest.left(), rest.top(), child->width(), rest.height()));
            rest.setLeft(rest.left() + w);
        } else if (align == TAlign::Right) {
            const int w = std::min(child->width(), std::max(rest.width(), 0));
            PlaceDocked(child, QRect(rest.right() + 1 - child->width(), rest.top(), child->width(),
                                     rest.height()));
            rest.setRight(rest.right() - w);
        }
    }
    // Client children do not divide the space: each gets the same rectangle, so several visible
    // ones cover one another.
    for (QWidget* child : docked[int(TAlign::Client)])
        PlaceDocked(child, rest);
    // Must be the same area that FreezeAnchors measured against, or anchored children would jump
    // at the first layout.
    const QRect area = ClientArea(parent);
    for (QWidget* child : anchored)
        ApplyAnchors(child, area);
}

// Walks the whole tree below root, but does not enter child windows. Call it once the designed
// geometry stands: another call takes the current sizes as the new reference. Docked children get
// no distances, yet their own children are still visited.
void FreezeAnchors(QWidget* root) {
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (GetAlign(child) == TAlign::None) {
            // A child without chosen anchors gets left and top, which keeps it in place when its
            // parent grows.
            const unsigned anchors = child->property(kAnchors).isValid()
                                         ? child->property(kAnchors).toUInt()
                                         : unsigned(akLeft | akTop);
            child->setProperty(kAnchors, anchors);
            const QRect area = ClientArea(root);
            const QRect r = child->geometry();
            // The right and bottom distances are differences of inclusive edges, the same
            // convention ApplyAnchors subtracts with, so at an unchanged size the child gets
            // exactly its old rectangle back.
            child->setProperty(kAnchorDistances,
                               QVariant::fromValue(
                                   QMargins(r.left() - area.left(), r.top() - area.top(),
                                            area.right() - r.right(), area.bottom() - r.bottom())));
        }
        FreezeAnchors(child);
    }
}

QFont LayoutFont(int pixelSize, bool bold, const QString& family) {
    QFont font(family);
    // Faces of about the same width first, then any sans-serif one.
    if (family == QLatin1String("MS Sans Serif"))
        font.setFamilies({family, QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                          QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    // The hint counts only when none of the named families is installed.
    font.setStyleHint(QFont::SansSerif);
    // A pixel size keeps the text in step with the pixel-based layout whatever the screen's DPI;
    // Qt ignores a size of 0 or less.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void DrawSymbol(QPainter& painter, const QRect& rect, TSymbolFont font, QChar glyph,
                const QColor& color, bool bold) {
    // The branches change the pen and the antialiasing hint; the matching restore keeps both from
    // reaching the caller's next drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPoint c = rect.center();
    const int pen = bold ? 2 : 1;
    // A character outside Latin-1 becomes 0, matches no hand-drawn glyph and ends in the text
    // branch.
    const char ch = glyph.toLatin1();
    if (font == TSymbolFont::Webdings && ch == ';') {
        // pause: two bars
        painter.fillRect(c.x() - 4, c.y() - 4, 3, 9, color);
        painter.fillRect(c.x() + 1, c.y() - 4, 3, 9, color);
    } else if (font == TSymbolFont::Webdings && ch == '4') {
        // play: a triangle pointing right
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath path;
        path.moveTo(c.x() - 3, c.y() - 5);
        path.lineTo(c.x() + 4, c.y());
        path.lineTo(c.x() - 3, c.y() + 5);
        path.closeSubpath();
        painter.fillPath(path, color);
    } else if (font == TSymbolFont::Webdings && ch == 'r') {
        // close: a cross
        painter.setPen(QPen(color, pen));
        painter.drawLine(c.x() - 4, c.y() - 4, c.x() + 4, c.y() + 4);
        painter.drawLine(c.x() - 4, c.y() + 4, c.x() + 4, c.y() - 4);
    } else if (font == TSymbolFont::Webdings && ch == '0') {
        // minimise: a bar at the bottom
        painter.fillRect(c.x() - 4, c.y() + 2, 9, pen + 1, color);
    } else if (font == TSymbolFont::Marlett && ch == 'p') {
        // size grip: three diagonal strokes in the lower right corner
        painter.setPen(QPen(color, 1));
        const int right = rect.right() - 2;
        const int bottom = rect.bottom() - 2;
        for (int i = 0; i < 3; ++i) {
            // The strokes start 3, 7 and 11 pixels from the corner; the second line of each pair
            // lies one pixel nearer to it and makes the stroke thicker.
            const int d = 3 + 4 * i;
            painter.drawLine(right - d, bottom, right, bottom - d);
            painter.drawLine(right - d + 1, bottom, right, bottom - d + 1);
        }
    } else if (font == TSymbolFont::Marlett && ch == 't') {
        // hide: a small triangle pointing up
        QPainterPath path;
        path.moveTo(c.x() - 3, c.y() + 2);
        path.lineTo(c.x() + 4, c.y() + 2);
        // The half pixel puts the tip midway between the base's ends at -3 and +4.
        path.lineTo(c.x() + 0.5, c.y() - 2);
        path.closeSubpath();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path, color);
    } else {
        // Uses the font the painter already holds.
        painter.setPen(color);
        painter.drawText(rect, Qt::AlignCenter, QString(glyph));
    }
    painter.restore();
}

// --- TPanel ------------------------------------------------------------------

TPanel::TPanel(QWidget* parent) : QWidget(parent) {
    TPanelAccessible::Install();
}

void TPanel::SetColor(const QColor& color) {
    FColor = color;
    update();
}

void TPanel::SetFontColor(const QColor& color) {
    // Sets the roles that labels, buttons and edits draw their text with. Child widgets inherit
    // the palette, so the colour reaches them too unless they set their own.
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
    // An unchanged caption causes neither a repaint nor a name-change event.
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
    // The bevel counts towards DockRect, so docked children have to move as well; the inner bevel
    // and the border width work the same way.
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

// Has to agree with the insets paintEvent draws. With a border width of 2 and both bevels set the
// inset is 4, so a 100 x 40 panel leaves 92 x 32 for docking.
QRect TPanel::DockRect() const {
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
        // The isHidden test above holds for the panel that was itself hidden, not for panels
        // inside it, which get hide events too.
        QWidget* focus = window()->focusWidget();
        if (focus && isAncestorOf(focus))
            focus->clearFocus();
    }
    if (event->type() == QEvent::ChildAdded) {
        // The child may still be under construction here, so nothing beyond isWidgetType is asked
        // of it. Installing the same filter again does not make it run twice.
        auto childEvent = static_cast<QChildEvent*>(event);
        if (childEvent->child()->isWidgetType())
            childEvent->child()->installEventFilter(this);
    }
    return QWidget::event(event);
}

// The parent check is needed because the filter stays on a child that has moved elsewhere. The two
// ToParent events also come while the panel itself is not visible, so its layout stays current.
// The event is passed on, not consumed.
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
    // Shrinks from the outside in: outer bevel, border width, inner bevel. The caption below uses
    // the full rect(), so the insets do not narrow its room.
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
        // Each character is centred in the same rectangle, so a symbol caption works as a single
        // glyph; several would be drawn over one another.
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

// --- TSpeedButton --------------------------------------------------------------

TSpeedButton::TSpeedButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TSpeedButton::SetFlat(bool flat) {
    FFlat = flat;
    update();
}

void TSpeedButton::SetTransparent(bool transparent) {
    FTransparent = transparent;
    update();
}

void TSpeedButton::SetSymbolFont(TSymbolFont font) {
    FSymbolFont = font;
    update();
}

void TSpeedButton::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
}

void TSpeedButton::enterEvent(QEnterEvent* event) {
    // The hot frame of a flat button depends on underMouse(), so both entering and leaving need a
    // repaint.
    update();
    QAbstractButton::enterEvent(event);
}

void TSpeedButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

void TSpeedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect r = rect();
    // A checked button looks the same as one held down, and in the flat style this look takes
    // precedence over the hover frame.
    const bool down = isDown() || isChecked();
    const bool hot = underMouse() && isEnabled();
    if (!FTransparent)
        painter.fillRect(r, kButtonFace);
    if (!FFlat) {
        // Two nested one-pixel frames give the thick edge; pressing swaps the light and dark
        // sides.
        if (down) {
            Frame3D(painter, r, kDarkShadow, kHighlight);
            Frame3D(painter, r.adjusted(1, 1, -1, -1), kShadow, kButtonFace);
        } else {
            Frame3D(painter, r, kHighlight, kDarkShadow);
            Frame3D(painter, r.adjusted(1, 1, -1, -1), kButtonFace, kShadow);
        }
    } else if (down) {
        Frame3D(painter, r, kShadow, kHighlight);
    } else if (hot) {
        Frame3D(painter, r, kHighlight, kShadow);
    }
    // Only the caption moves by a pixel when pressed; the frame stays at the button's edge.
    const QRect face = down ? r.translated(1, 1) : r;
    const QColor color = palette().color(QPalette::ButtonText);
    if (!isEnabled()) {
        painter.setFont(font());
        // The white copy goes first, one pixel down and right, so that the grey text covers it and
        // leaves an engraved edge. The palette's text colour is not used here.
        painter.setPen(kHighlight);
        painter.drawText(face.translated(1, 1), Qt::AlignCenter | Qt::TextSingleLine, text());
        painter.setPen(kShadow);
        painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    if (FSymbolFont != TSymbolFont::None) {
        for (QChar ch : text())
            DrawSymbol(painter, face, FSymbolFont, ch, color, font().bold());
        return;
    }
    painter.setFont(font());
    painter.setPen(color);
    painter.drawText(face, Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- TSymbolPushButton ---------------------------------------------------------

TSymbolPushButton::TSymbolPushButton(TSymbolFont font, QWidget* parent)
    : QPushButton(parent), FSymbolFont(font) {}

void TSymbolPushButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The style draws the button without its caption; text() itself is untouched and supplies the
    // glyphs below.
    option.text.clear();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
    const QRect face = isDown() ? rect().translated(1, 1) : rect();
    for (QChar ch : text())
        DrawSymbol(painter, face, FSymbolFont, ch, palette().color(QPalette::ButtonText),
                   font().bold());
}

// --- one-line edits ------------------------------------------------------------

QValidator::State TOneLineValidator::validate(QString& input, int& pos) const {
    // Corrects the text through the references and reports Acceptable in both cases; Invalid would
    // make the line edit reject the whole change, such as a complete paste.
    const auto lineBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    if (std::none_of(input.cbegin(), input.cend(), lineBreak))
        return Acceptable;
    QString kept;
    kept.reserve(input.size());
    // The caret moves back by one for each break removed before it. For "ab", CR, LF, "cd" with
    // the caret at 6, the breaks at 2 and 3 bring it to 4, the end of "abcd".
    int keptPos = pos;
    for (qsizetype i = 0; i < input.size(); ++i) {
        if (!lineBreak(input.at(i)))
            kept.append(input.at(i));
        else if (i < pos)
            --keptPos;
    }
    input = kept;
    pos = keptPos;
    return Acceptable;
}

void MakeOneLineEdit(QLineEdit* edit) {
    // setValidator does not take ownership; the edit as parent is what deletes the validator.
    edit->setValidator(new TOneLineValidator(edit));
    // Qt cuts at 32767 characters by default; nothing here asks for a limit.
    edit->setMaxLength(std::numeric_limits<int>::max());
}

void JoinLineBreaks(QPlainTextEdit* edit) {
    // The edit is also the context object, so the connection ends with it and the captured pointer
    // cannot outlive it.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        QTextDocument* document = edit->document();
        // Also ends the recursion: the replacement below raises textChanged again, by then with a
        // single block.
        if (document->blockCount() < 2)
            return;
        // Each CR, LF or CR LF that entered made a block of its own; the
        // blank takes the separator's place, so the caret stays where it was.
        QTextCursor cursor(document);
        // Joins the replacement to the edit that brought the breaks in, so one undo step takes
        // back both.
        cursor.joinPreviousEditBlock();
        while (document->blockCount() > 1) {
            // The separator sits just before the second block. In "ab", break, "cd" that block
            // starts at 3, so positions 2 to 3 are selected and replaced, giving "ab cd" at the
            // same length. Each round removes one block, which ends the loop.
            const int second = document->firstBlock().next().position();
            cursor.setPosition(second - 1);
            cursor.setPosition(second, QTextCursor::KeepAnchor);
            cursor.insertText(QStringLiteral(" "));
        }
        cursor.endEditBlock();
    });
}

QString TypedText(const QPlainTextEdit* edit) {
    QString text = edit->document()->toRawText();
    // The raw text separates blocks with U+2029; callers get an ordinary newline instead.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}
