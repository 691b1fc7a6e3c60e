#include "StartUp.h"

#include "FreeHeap.h"
#include "LayoutFont.h"
#include "Main.h"
#include "PelboVersion.h"
#include "TImageList.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QResource>
#include <QTimer>
#include <QTranslator>
#include <optional>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace StartUp {

namespace {

// Building the window takes heap for a moment (the system's font lists,
// images decoded, layouts of the first texts) that the C library keeps
// for later once it is freed. Once the first frame is on screen, what is
// free goes back to the system, and the emblem gets its large image,
// which nothing before the first frame shows.
class TAfterFirstFrame : public QObject {
public:
    explicit TAfterFirstFrame(QWidget* window) : QObject(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the paint, once the frame has gone to the screen.
            QTimer::singleShot(0, this, [this] {
                QApplication::setWindowIcon(ProgramIcon());
                ReleaseFreeHeap();
                deleteLater();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

QPixmap EmblemImage(int size) {
    return ReadPng(QStringLiteral(":/emblem/pelbo-%1.png").arg(size));
}

// A small emblem from its raw pixels (premultiplied RGBA, rows top first),
// read where the program holds them; the PNG where they are missing.
QPixmap RawEmblemImage(int size) {
    const QResource raw(QStringLiteral(":/emblem/pelbo-%1.rgba").arg(size));
    const qint64 rowBytes = qint64(size) * 4;
    if (!raw.isValid() || raw.compressionAlgorithm() != QResource::NoCompression ||
        raw.size() != rowBytes * size)
        return EmblemImage(size);
    const QImage pixels(raw.data(), size, size, qsizetype(rowBytes),
                        QImage::Format_RGBA8888_Premultiplied);
    return QPixmap::fromImage(pixels);
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon = StartIcon();
    icon.addPixmap(EmblemImage(256));
    return icon;
}

QIcon StartIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48})
        icon.addPixmap(RawEmblemImage(size));
    return icon;
}

QString PlatformFor(const QByteArray& chosen, const QByteArray& display) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (!chosen.isEmpty() || display.isEmpty())
        return {};
    // Wayland where X11 cannot start after all (a display that is gone).
    return QStringLiteral("xcb;wayland");
#else
    // No X11 here: a DISPLAY (which wine sets, for one) says nothing about
    // the platform, and Qt's own choice is the system's window platform.
    Q_UNUSED(chosen);
    Q_UNUSED(display);
    return {};
#endif
}

void ChoosePlatform() {
    const QString platform = PlatformFor(qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform.toUtf8());
}

bool LoadGermanQtTexts(QApplication& application) {
    auto translator = new QTranslator(&application);
    if (!translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

const wchar_t* const kRunningMarker = L"" PELBO_APP_ID;

bool MarkRunning() {
#ifdef _WIN32
    // Never closed: the system lets go of them when the process ends,
    // however it ends. Another copy of the program that runs already holds
    // them too (ERROR_ALREADY_EXISTS), which is as good.
    const std::wstring global = std::wstring(L"Global\\") + kRunningMarker;
    const bool local = ::CreateMutexW(nullptr, FALSE, kRunningMarker) != nullptr;
    const bool everywhere = ::CreateMutexW(nullptr, FALSE, global.c_str()) != nullptr;
    return local || everywhere;
#else
    return true;
#endif
}

void SetUpApplication(QApplication& application) {
    LoadGermanQtTexts(application);
    // The text of the task-bar and task-switcher entries.
    QApplication::setApplicationDisplayName(kApplicationTitle);
    // Matches the installed desktop entry, so desktops pair window and entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(PELBO_APP_ID));
    QApplication::setWindowIcon(StartIcon());
}

void InLayoutFont(const std::function<void()>& build) {
    // Widgets that lay out their text as they are made (the edits, the
    // documents of the log and the input) then load the one face the
    // window shows, not the system's default first. Only the base font is
    // set, so the desktop's fonts for menus and tooltips stay.
    const QFont systemFont = QGuiApplication::font();
    QGuiApplication::setFont(LayoutFont(11));
    build();
    QGuiApplication::setFont(systemFont);
}

void AfterFirstFrame(QWidget* window) {
    new TAfterFirstFrame(window);
}

int Run(int& argc, char** argv, const std::function<void()>& beside) {
    MarkRunning();
    ChoosePlatform();
    QApplication application(argc, argv);
    SetUpApplication(application);
    std::optional<TFormMain> window;
    InLayoutFont([&] { window.emplace(); });
    AfterFirstFrame(&*window);
    window->show();
    if (beside)
        beside();
    return QApplication::exec();
}

} // namespace StartUp
