#include "TCaptionFit.h"

#include "TPanel.h"
#include "TSpeedButton.h"
#include "TSymbolPushButton.h"

#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <utility>

namespace {

bool Fits(const QFont& font, const QString& caption, const QSize& box) {
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) <= box.width() && metrics.height() <= box.height();
}

bool HasCaption(const QObject* object) {
    return qobject_cast<const QLabel*>(object) || qobject_cast<const QAbstractButton*>(object) ||
           qobject_cast<const QGroupBox*>(object) || qobject_cast<const TPanel*>(object);
}

} // namespace

TCaptionFit::TCaptionFit(QWidget* control) : QObject(control), FDesigned(control->font()) {
    control->installEventFilter(this);
}

void TCaptionFit::Install(QWidget* root) {
    if (HasCaption(root) && !root->findChild<TCaptionFit*>(QString(), Qt::FindDirectChildrenOnly))
        new TCaptionFit(root);
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            Install(child);
}

QString TCaptionFit::Caption(const QWidget* control) {
    if (auto panel = qobject_cast<const TPanel*>(control))
        return panel->SymbolFont() == TSymbolFont::None ? panel->Caption() : QString();
    if (auto button = qobject_cast<const TSpeedButton*>(control))
        return button->SymbolFont() == TSymbolFont::None ? button->text() : QString();
    if (auto button = qobject_cast<const TSymbolPushButton*>(control))
        return button->SymbolFont() == TSymbolFont::None ? button->text() : QString();
    if (auto button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    return QString();
}

QRect TCaptionFit::CaptionBox(const QWidget* control) {
    QStyle* style = control->style();
    if (auto panel = qobject_cast<const TPanel*>(control)) {
        // The border width lies between the bevels; the caption inside them all.
        const int inset = (panel->BevelOuter() != TBevel::None ? 1 : 0) + panel->BorderWidth() +
                          (panel->BevelInner() != TBevel::None ? 1 : 0);
        return panel->rect().adjusted(inset, inset, -inset, -inset);
    }
    if (auto button = qobject_cast<const TSpeedButton*>(control)) {
        const int frame = button->Flat() ? 1 : 2;
        return button->rect().adjusted(frame, frame, -frame, -frame);
    }
    if (qobject_cast<const TSymbolPushButton*>(control)) {
        // Its text on the whole face, inside the outer frame line.
        return control->rect().adjusted(1, 1, -1, -1);
    }
    if (auto button = qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        if (button->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (button->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
        return style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto check = qobject_cast<const QCheckBox*>(control)) {
        QStyleOptionButton option;
        option.initFrom(check);
        return style->subElementRect(QStyle::SE_CheckBoxContents, &option, check);
    }
    if (auto radio = qobject_cast<const QRadioButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        return style->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    }
    if (auto label = qobject_cast<const QLabel*>(control)) {
        const int margin = label->margin();
        return label->contentsRect().adjusted(margin, margin, -margin, -margin);
    }
    if (auto group = qobject_cast<const QGroupBox*>(control)) {
        // The title sits on the frame, as far in from the right edge as
        // from the left; the style makes its height that of the font.
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect title =
            style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const int height = QFontMetrics(group->font()).height();
        return QRect(title.left(), title.top(), group->width() - 2 * title.left(),
                     std::max(title.height(), height));
    }
    return QRect();
}

QFont TCaptionFit::FittingFont(const QFont& designed, const QString& caption, const QSize& box) {
    const int designedPixels = designed.pixelSize();
    if (caption.isEmpty() || designedPixels <= 0 || Fits(designed, caption, box))
        return designed;
    QFont font = designed;
    for (int pixels = designedPixels - 1; pixels >= kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        if (Fits(font, caption, box))
            break;
    }
    return font;
}

// The box and the style are known once the control is polished and sized;
// a new caption shows at the next paint, so the fit is checked there too.
bool TCaptionFit::eventFilter(QObject* watched, QEvent* event) {
    auto control = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::FontChange:
        // A font set from outside is the new designed one.
        if (!FApplying)
            FDesigned = control->font();
        break;
    case QEvent::ApplicationFontChange:
        // The faces may have changed: measure anew.
        FMeasured = false;
        FBoxFor.reset();
        break;
    case QEvent::StyleChange:
        // A style sheet or palette may move the style's boxes.
        FBoxFor.reset();
        [[fallthrough]];
    case QEvent::Polish:
    case QEvent::Resize:
        // A hidden control is fitted as it shows, before it paints: the
        // window's hidden bars cost no measuring at the start.
        if (control->isVisible())
            Fit(control);
        break;
    case QEvent::Show:
    case QEvent::Paint:
        Fit(control);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Controls of one kind side by side in the same font (the labels of a
// group box, its check boxes, a bar's buttons) step together, so that a
// column does not mix sizes. A panel's caption stands alone.
QFont TCaptionFit::OwnFit(const QWidget* control) {
    const QString caption = Caption(control);
    // No text to fit (a glyph drawn by hand): its font is never measured.
    if (caption.isEmpty() || FDesigned.pixelSize() <= 0)
        return FDesigned;
    const QSize box = BoxSize(control, caption);
    if (!FMeasured || caption != FMeasuredCaption || FDesigned != FMeasuredDesigned) {
        const QFontMetrics metrics(FDesigned);
        FMeasuredSize = QSize(metrics.horizontalAdvance(caption), metrics.height());
        FMeasuredDesigned = FDesigned;
        FMeasuredCaption = caption;
        FFittedBox = QSize();
        FMeasured = true;
    }
    // What fits in the designed font keeps it, whatever the box.
    if (FMeasuredSize.width() <= box.width() && FMeasuredSize.height() <= box.height())
        return FDesigned;
    if (box != FFittedBox) {
        FFitted = FittingFont(FDesigned, caption, box);
        FFittedBox = box;
    }
    return FFitted;
}

QSize TCaptionFit::BoxSize(const QWidget* control, const QString& caption) {
    // Panels and speed buttons compute theirs from their own bevels, at
    // no cost; the style's controls are the ones that measure.
    const auto* button = qobject_cast<const QPushButton*>(control);
    const bool byStyle = (button && !qobject_cast<const TSymbolPushButton*>(control)) ||
                         qobject_cast<const QCheckBox*>(control) ||
                         qobject_cast<const QRadioButton*>(control) ||
                         qobject_cast<const QGroupBox*>(control);
    if (!byStyle)
        return CaptionBox(control).size();
    const int state = (button && button->isDefault() ? 1 : 0) |
                      (button && button->autoDefault() ? 2 : 0) |
                      (control->layoutDirection() == Qt::RightToLeft ? 4 : 0);
    // The style's measures follow the screen's logical resolution too.
    TBoxKey key{.Size = control->size(),
                .Style = control->style(),
                .Caption = caption,
                .Font = control->font(),
                .State = state,
                .Dpi = control->logicalDpiX()};
    if (FBoxFor != key) {
        FBox = CaptionBox(control).size();
        FBoxFor = std::move(key);
    }
    return FBox;
}

void TCaptionFit::Fit(QWidget* control) {
    QFont font = OwnFit(control);
    QWidget* parent = control->parentWidget();
    if (parent && !qobject_cast<TPanel*>(control)) {
        for (QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (sibling == control || sibling->metaObject() != control->metaObject())
                continue;
            const auto fit =
                sibling->findChild<TCaptionFit*>(QString(), Qt::FindDirectChildrenOnly);
            if (!fit || fit->FDesigned != FDesigned)
                continue;
            const QFont theirs = fit->OwnFit(sibling);
            if (theirs.pixelSize() < font.pixelSize())
                font = theirs;
        }
    }
    if (font == control->font())
        return;
    FApplying = true;
    control->setFont(font);
    FApplying = false;
}
