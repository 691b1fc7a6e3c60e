#include "Main.h"
#include "PelboVersion.h"
#include "TPelboBnetClient.h"

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>

namespace {

// The smallest window the grip leaves.
constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 300;

// Wayland lets no window place itself: there the compositor moves and
// sizes the window, from the press on (false where it declines).
bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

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
    if (CompositorPlacesWindows() && windowHandle()) {
        // The compositor keeps the lower limit as the window's minimum size.
        setMinimumSize(kMinWindowWidth, kMinWindowHeight);
        if (windowHandle()->startSystemResize(Qt::RightEdge | Qt::BottomEdge))
            return;
    }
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
    const std::size_t waiting = Client ? Client->SendQueue.Waiting() : 0;
    PanelStatus2->SetCaption(waiting > 0
                                 ? QStringLiteral("%1 Zeile(n) warten auf den Versand").arg(waiting)
                                 : FHelpText);
}
