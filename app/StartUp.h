#pragma once

// What the program sets up before and around its window: the platform it
// runs on, Qt's own texts in German, and its icon.

#include <QByteArray>
#include <QIcon>
#include <QString>
#include <functional>

class QApplication;
class QWidget;

namespace StartUp {

// The window platform to ask Qt for, given what the user chose
// (QT_QPA_PLATFORM) and the X11 display (DISPLAY); empty to leave Qt's
// choice alone. The borderless window places and moves itself, which X11
// allows and Wayland does not: where the user has chosen nothing and an
// X11 display (XWayland included) is there, it is used first. Only where
// X11 exists: elsewhere (Windows, macOS) always empty.
QString PlatformFor(const QByteArray& chosen, const QByteArray& display);

// Applies that choice to this process's environment; before the
// application object exists.
void ChoosePlatform();

// Qt's own texts (the save dialog, the edits' context menus, the buttons of
// its message boxes) in German, whatever the system's language: every text
// of the program is German. False, and Qt's English, where the translation
// is not installed.
bool LoadGermanQtTexts(QApplication& application);

// The name under which the running program makes itself known to its
// installer and uninstaller (Windows: a named mutex, held from the start
// to the end of the process, in the session's namespace and in the global
// one, so that a run in another user's session counts too).
extern const wchar_t* const kRunningMarker;

// Takes that marker for the rest of the process. Only on Windows, where a
// running program's files cannot be replaced; elsewhere a no-op. False
// where the system refused both names.
bool MarkRunning();

// The program's emblem at every size it comes in.
QIcon ProgramIcon();
// The emblem at the sizes the start shows (title bar, task bar); the large
// image follows after the first frame.
QIcon StartIcon();

// Everything above that needs the application object, and the names the
// desktop shows for the program; the icon is the start's.
void SetUpApplication(QApplication& application);

// Runs build (the window's construction) with the layout's font as the
// application's, then gives the application its font back: dialogs,
// message boxes and tooltips keep the system's.
void InLayoutFont(const std::function<void()>& build);

// Once the window's first frame is on screen: the whole emblem as the
// program's icon, and the heap the start freed given back to the system.
void AfterFirstFrame(QWidget* window);

// The program: the application, its window, the message loop; the exit
// code. beside runs once the window is shown, before the loop (a benchmark
// watches the start through it).
int Run(int& argc, char** argv, const std::function<void()>& beside = {});

} // namespace StartUp
