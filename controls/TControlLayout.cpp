/*
 * Places a parent's children from records in one global table keyed by widget pointer. The setters
 * write through Of, which makes a missing record; the layout reads through Find, which does not.
 * AlignControls docks children against a rectangle that shrinks with each one, then moves the
 * undocked ones by their anchors. PlaceDocked calls it again for resized children that are not
 * visible, so one call can run down a whole tree. FreezeAnchors has to run while the geometry is
 * still the designed one.
 */
#include "TControlLayout.h"

#include "TPanel.h"

#include <QObject>
#include <QRect>
#include <QWidget>
#include <algorithm>
#include <unordered_map>
#include <vector>

namespace {

using TLayoutTable = std::unordered_map<const QWidget*, TControlLayout>;
// Widgets may outlive the table at exit; a destroyed table is then skipped.
Q_GLOBAL_STATIC(TLayoutTable, Layouts)

// The whole client area: anchored children keep their distances to it.
QRect ClientArea(const QWidget* parent) {
    const TControlLayout* layout = TControlLayout::Find(parent);
    const int frame = layout ? layout->ClientFrame : 0;
    return parent->rect().adjusted(frame, frame, -frame, -frame);
}

// For docked children only; anchored ones are measured from ClientArea even inside a TPanel.
QRect DockArea(const QWidget* parent) {
    if (auto panel = qobject_cast<const TPanel*>(parent))
        return panel->DockRect();
    return ClientArea(parent);
}

// Treats each axis alone: both edges anchored stretch the child, the far edge alone moves it, and
// otherwise its position stays. With a right distance of 140 and a parent grown from 200 to 300
// wide, a child at 10 to 59 gets its right edge at 299 - 140 = 159: anchored left and right it
// becomes 150 wide, anchored right alone it moves to 110.
void ApplyAnchors(QWidget* child, const QRect& area) {
    const TControlLayout* layout = TControlLayout::Find(child);
    if (!layout || !layout->AnchorDistances)
        return;
    const QMargins d = *layout->AnchorDistances;
    const unsigned anchors = layout->Anchors;
    QRect r = child->geometry();
    if ((anchors & akLeft) && (anchors & akRight)) {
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

void PlaceDocked(QWidget* child, QRect r) {
    const TControlLayout* layout = TControlLayout::Find(child);
    const QSize minimum = layout ? layout->MinSize : QSize();
    // Growing to the minimum keeps the top-left corner, so the overflow goes right and down
    // whichever side the child is docked to.
    r.setWidth(std::max(r.width(), minimum.width()));
    r.setHeight(std::max(r.height(), minimum.height()));
    // An unset minimum is -1 by -1 and does not stop a negative size, so zero is enforced
    // separately.
    r.setWidth(std::max(r.width(), 0));
    r.setHeight(std::max(r.height(), 0));
    const QSize before = child->size();
    child->setGeometry(r);
    // A hidden widget gets its resize event only when shown: lay it out now.
    if (!child->isVisible() && before != r.size())
        AlignControls(child);
}

} // namespace

const TControlLayout* TControlLayout::Find(const QWidget* control) {
    if (Layouts.isDestroyed())
        return nullptr;
    // The map does not move its elements when it grows, so the pointer holds until this control's
    // own record is erased.
    const auto found = Layouts->find(control);
    return found == Layouts->end() ? nullptr : &found->second;
}

TControlLayout& TControlLayout::Of(QWidget* control) {
    const auto [entry, added] = Layouts->try_emplace(control);
    // Connected once per record. Without the erase, a later widget at the same address would
    // inherit this layout.
    if (added)
        QObject::connect(control, &QObject::destroyed, [control] {
            if (!Layouts.isDestroyed())
                Layouts->erase(control);
        });
    return entry->second;
}

void SetAlign(QWidget* control, TAlign align) {
    TControlLayout::Of(control).Align = align;
    if (control->parentWidget())
        AlignControls(control->parentWidget());
}

TAlign GetAlign(const QWidget* control) {
    const TControlLayout* layout = TControlLayout::Find(control);
    return layout ? layout->Align : TAlign::None;
}

// Only stores the value, as SetConstraints and SetClientFrame do; unlike SetAlign it starts no
// layout, so the change shows at the next AlignControls.
void SetAnchors(QWidget* control, unsigned anchors) {
    TControlLayout::Of(control).Anchors = anchors;
}

void SetConstraints(QWidget* control, int minWidth, int minHeight) {
    TControlLayout::Of(control).MinSize = QSize(minWidth, minHeight);
}

// Anchor distances are taken from inside this frame, so a width changed after FreezeAnchors shifts
// the anchored children.
void SetClientFrame(QWidget* parent, int width) {
    TControlLayout::Of(parent).ClientFrame = width;
}

void AlignControls(QWidget* parent) {
    std::vector<QWidget*> clientDocked;
    std::vector<QWidget*> anchored;
    for (QObject* object : parent->children()) {
        auto child = qobject_cast<QWidget*>(object);
        // Tests isHidden and not isVisible, because children of a parent not yet shown are
        // invisible but still need their place.
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const TAlign align = GetAlign(child);
        if (align == TAlign::None)
            anchored.push_back(child);
        else if (align == TAlign::Client)
            clientDocked.push_back(child);
    }
    // Top and bottom first, then left and right, then the client dock fills
    // the rest, each group in creation order.
    QRect rest = DockArea(parent);
    // In an area 200 by 100, a top child 20 high and a bottom one 10 high leave rows 20 to 89 for
    // the sides.
    for (QObject* object : parent->children()) {
        auto child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden())
            continue;
        const TAlign align = GetAlign(child);
        if (align == TAlign::Top) {
            // Takes no more than is left: a child 20 high in 15 remaining rows keeps its 20, but
            // the rest ends at height zero instead of below it.
            const int h = std::min(child->height(), std::max(rest.height(), 0));
            PlaceDocked(child, QRect(rest.left(), rest.top(), rest.width(), child->height()));
            rest.setTop(rest.top() + h);
        } else if (align == TAlign::Bottom) {
            const int h = std::min(child->height(), std::max(rest.height(), 0));
            // QRect's bottom is the last row inside, hence the + 1: with bottom 99 and height 10
            // the child starts at 90.
            PlaceDocked(child, QRect(rest.left(), rest.bottom() + 1 - child->height(), rest.width(),
                                     child->height()));
            rest.setBottom(rest.bottom() - h);
        }
    }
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
    // Several client children all get this same rectangle and lie over one another.
    for (QWidget* child : clientDocked)
        PlaceDocked(child, rest);
    const QRect area = ClientArea(parent);
    for (QWidget* child : anchored)
        ApplyAnchors(child, area);
}

// Visits hidden children too, so that they have distances by the time they are shown. A second
// call overwrites the distances with those of the current sizes.
void FreezeAnchors(QWidget* root) {
    for (QWidget* child : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow())
            continue;
        if (GetAlign(child) == TAlign::None) {
            const QRect area = ClientArea(root);
            const QRect r = child->geometry();
            // In a parent 200 wide, a child at 10 and 50 wide gets left 10 and right 199 - 59 =
            // 140.
            TControlLayout::Of(child).AnchorDistances =
                QMargins(r.left() - area.left(), r.top() - area.top(), area.right() - r.right(),
                         area.bottom() - r.bottom());
        }
        // Docked children get no distances themselves, but their own children may be anchored.
        FreezeAnchors(child);
    }
}
