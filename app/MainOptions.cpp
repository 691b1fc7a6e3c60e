#include "Main.h"

// Placeholder bodies: replaced by the real settings and options panel.
void TFormMain::LoadOptions() {}
void TFormMain::SaveOptions() {}
void TFormMain::ButtonOptionsLoadClick() { LoadOptions(); }
void TFormMain::ButtonOptionsSaveClick() { SaveOptions(); }
void TFormMain::ButtonOptionsClick() {}
void TFormMain::ButtonOptionsCloseClick() {}
void TFormMain::EditPasswortKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}
void TFormMain::EditAccountKeyPress(QObject*, char&) {}
