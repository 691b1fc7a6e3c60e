#include "Main.h"

// Placeholder bodies: replaced by the real window chrome.
void TFormMain::PanelControlMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TFormMain::PanelControlMouseMove(QObject*, Qt::KeyboardModifiers, int, int) {}
void TFormMain::PanelControlMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TFormMain::PanelResizeMouseDown(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TFormMain::PanelResizeMouseMove(QObject*, Qt::KeyboardModifiers, int, int) {}
void TFormMain::PanelResizeMouseUp(QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {}
void TFormMain::TimerHelpTimer(QObject*) {}
QStringList TFormMain::HelpTexts() { return {}; }
