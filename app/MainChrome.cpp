#include "Main.h"
#include "PelboVersion.h"
#include "TControlLayout.h"
#include "TPelboBnetClient.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace {

// The smallest window the grip leaves.
constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 300;

// Where the window opens within a screen's free area: as designed where the
// area holds that, otherwise moved and, as far as needed, shrunk into it
// (a scaled display, a small panel).
QRect StartGeometryIn(const QRect& available) {
    if (available.contains(kDesignedGeometry))
        return kDesignedGeometry;
    QRect placed(kDesignedGeometry.topLeft(), kDesignedGeometry.size().boundedTo(available.size()));
    placed.moveLeft(std::clamp(placed.left(), available.left(),
                               available.left() + available.width() - placed.width()));
    placed.moveTop(std::clamp(placed.top(), available.top(),
                              available.top() + available.height() - placed.height()));
    return placed;
}

// Wayland lets no window place itself: there the compositor moves and
// sizes the window, from the press on (false where it declines).
bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

// Opens the window as designed where the screen's free area holds it, and
// within that area otherwise. The window system keeps the lower limit too
// (a window manager's own resize, a tool that sizes windows), but never one
// larger than the screen. Called with the controls laid out at the designed
// size and their anchors taken there, so that a shrunk window moves its
// anchored controls with its edges.
void TFormMain::PlaceOnScreen() {
    QScreen* screen = QGuiApplication::screenAt(kDesignedGeometry.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : kDesignedGeometry;
    setMinimumSize(QSize(kMinWindowWidth, kMinWindowHeight).boundedTo(available.size()));
    // Likewise the chat's own lower limit: never more than a window as large
    // as the free area gives it, or its right end would lie past the window.
    if (const TControlLayout* chat = TControlLayout::Find(PanelChat)) {
        const QSize around = size() - PanelChat->size();
        const QSize room = (available.size() - around).expandedTo(QSize(0, 0));
        SetConstraints(PanelChat, std::min(chat->MinSize.width(), room.width()),
                       std::min(chat->MinSize.height(), room.height()));
    }
    setGeometry(StartGeometryIn(available));
    AlignControls(this);
}

// Title-bar drag. DragX, DragY are the window's edge plus the pointer inside
// the title bar: they differ from the pointer's screen position by a fixed
// amount, so their differences are true pointer movements.
void TFormMain::PanelControlMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                      int x, int y) {
    if (button != Qt::LeftButton)
        return;
    if (CompositorPlacesWindows() && windowHandle() && windowHandle()->startSystemMove())
        return;
    DragX = this->x() + x;
    DragY = this->y() + y;
    FDragWindow = pos();
    Dragging = true;
}

void TFormMain::PanelControlMouseMove(QObject*, Qt::KeyboardModifiers, int x, int y) {
    if (!Dragging)
        return;
    const int dx = this->x() + x - DragX;
    const int dy = this->y() + y - DragY;
    // On from where the drag put the window, not from the place the window
    // system last reported: that may still be one of the moves before.
    FDragWindow += QPoint(dx, dy);
    move(FDragWindow);
    DragX += dx;
    DragY += dy;
}

void TFormMain::PanelControlMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Dragging = false;
}

// Grip resize. The grip sits in the lower right corner and moves with it,
// so the grab point stays put and each move's offset is the new movement.
void TFormMain::PanelResizeMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers, int x,
                                     int y) {
    if (button != Qt::LeftButton)
        return;
    // The compositor keeps the lower limit as the window's minimum size.
    if (CompositorPlacesWindows() && windowHandle() &&
        windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge))
        return;
    ResizeX = x;
    ResizeY = y;
    Resizing = true;
}

void TFormMain::PanelResizeMouseMove(QObject*, Qt::KeyboardModifiers, int x, int y) {
    if (!Resizing)
        return;
    const int dx = x - ResizeX;
    const int dy = y - ResizeY;
    resize(std::max(width() + dx, kMinWindowWidth), std::max(height() + dy, kMinWindowHeight));
}

void TFormMain::PanelResizeMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
    Resizing = false;
}

QStringList TFormMain::HelpTexts() {
    return {
        QStringLiteral("Hallo User .. Willkommen im Pelbo!"),
        QStringLiteral("Fragen? Schreib uns: pelbo@example.org"),
        QStringLiteral("Pelbo v" PELBO_VERSION
                       " .. ein freier Chat-Client unter der MIT-Lizenz, mit Qt gebaut"),
    };
}

void TFormMain::TimerHelpTimer(QObject*) {
    FHelpText = HelpTexts().value(TimerHelp->Tag);
    TimerHelp->Tag = TimerHelp->Tag + 1 > 2 ? 0 : TimerHelp->Tag + 1;
    ShowHelpLine();
}

void TFormMain::ShowHelpLine() {
    const std::size_t waiting = Client ? Client->SendQueue.WaitingLines() : 0;
    PanelStatus2->SetCaption(waiting > 0
                                 ? QStringLiteral("%1 Zeile(n) warten auf den Versand").arg(waiting)
                                 : FHelpText);
}
