#pragma once

// Docking and anchoring of the window's controls. Any widget can be docked
// or anchored in its parent, not only a TPanel, so the layout of a control
// is kept in a record beside it, looked up by the widget and dropped with
// it. The parent lays its children out from their records.

#include <QMargins>
#include <QSize>
#include <optional>

class QWidget;

enum class TAlign { None, Top, Bottom, Left, Right, Client };

enum TAnchor : unsigned {
    akLeft = 1,
    akTop = 2,
    akRight = 4,
    akBottom = 8,
};

// The layout of one control. A control without a record has the defaults.
struct TControlLayout {
    TAlign Align = TAlign::None;
    // The edges an undocked control keeps its distances to.
    unsigned Anchors = akLeft | akTop;
    // Those distances at the designed size; anchors act only once set.
    std::optional<QMargins> AnchorDistances;
    // The smallest size a docked control is given; it then overflows its dock.
    QSize MinSize;
    // As a parent: a frame around its client area (for one that is not a TPanel).
    int ClientFrame = 0;

    // The record of control, or nullptr while it has none.
    static const TControlLayout* Find(const QWidget* control);
    // The record of control, made with the defaults on first use.
    static TControlLayout& Of(QWidget* control);
};

// Docking and anchoring of any child widget. Anchors act only after
// FreezeAnchors has recorded the distances at the designed size.
void SetAlign(QWidget* control, TAlign align);
TAlign GetAlign(const QWidget* control);
void SetAnchors(QWidget* control, unsigned anchors);
// The smallest size a docked control is given; it then overflows its dock.
void SetConstraints(QWidget* control, int minWidth, int minHeight);
// A one-pixel (or wider) frame around a parent's client area that is not a
// TPanel, e.g. the borderless window's own border.
void SetClientFrame(QWidget* parent, int width);

// Lays out the direct children of parent; hidden children take no space.
// Children whose size changed but that cannot get a resize event yet (not
// visible) are laid out at once, so geometry is right before the first show.
void AlignControls(QWidget* parent);
// Records, for every anchored control below root, its distances to its
// parent's edges at the current sizes.
void FreezeAnchors(QWidget* root);
