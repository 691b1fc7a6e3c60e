#include "Main.h"
#include "PelboVersion.h"

#include <algorithm>

// The smallest window the grip leaves.
constexpr int kMinWindowWidth = 400;
constexpr int kMinWindowHeight = 300;

// Title-bar drag. DragX, DragY are the window's edge plus the pointer inside
// the title bar: they differ from the pointer's screen position by a fixed
// amount, so their differences are true pointer movements.
void TFormMain::PanelControlMouseDown(QObject*, Qt::MouseButton button, Qt::KeyboardModifiers,
                                      int x, int y) {
    if (button != Qt::LeftButton)
        return;
    DragX = FormMain->x() + x;
    DragY = FormMain->y() + y;
    Dragging = true;
}

void TFormMain::PanelControlMouseMove(QObject*, Qt::KeyboardModifiers, int x, int y) {
    if (!Dragging)
        return;
    const int dx = FormMain->x() + x - DragX;
    const int dy = FormMain->y() + y - DragY;
    FormMain->move(FormMain->x() + dx, FormMain->y() + dy);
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
    ResizeX = x;
    ResizeY = y;
    Resizing = true;
}

void TFormMain::PanelResizeMouseMove(QObject*, Qt::KeyboardModifiers, int x, int y) {
    if (!Resizing)
        return;
    const int dx = x - ResizeX;
    const int dy = y - ResizeY;
    const int width = std::max(FormMain->width() + dx, kMinWindowWidth);
    const int height = std::max(FormMain->height() + dy, kMinWindowHeight);
    FormMain->resize(width, height);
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
    PanelStatus2->SetCaption(HelpTexts().value(TimerHelp->Tag));
    TimerHelp->Tag = TimerHelp->Tag + 1 > 2 ? 0 : TimerHelp->Tag + 1;
}
