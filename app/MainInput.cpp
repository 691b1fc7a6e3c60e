#include "Main.h"

// Placeholder bodies: replaced by the real input line.
void TFormMain::SendInput(const QString&) {}
void TFormMain::ButtonSendClick() {}
void TFormMain::ButtonWhisperClick() {}
void TFormMain::ButtonInfoClick() {}
void TFormMain::MemoInputKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}
void TFormMain::MemoInputKeyPress(QObject*, char&) {}
void TFormMain::MemoInputKeyUp(QObject*, int&, Qt::KeyboardModifiers) {}
void TFormMain::ComboInputChange() {}
void TFormMain::ComboInputKeyPress(QObject*, char&) {}
