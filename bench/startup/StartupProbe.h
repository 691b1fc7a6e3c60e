#pragma once

// Beside a window program's own start: marks the moment its first window
// shows, with the CPU the process has used until then, waits while the
// program rests, then reports what it holds and ends the program.

#include "../ProcessFigures.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <string>

class TStartupProbe : public QObject {
public:
    // restMs: how long after the first frame the memory is read.
    explicit TStartupProbe(int restMs) : FRestMs(restMs) {
        QCoreApplication::instance()->installEventFilter(this);
        // A window that never shows ends the run as a failure.
        QTimer::singleShot(60000, this, [] { QCoreApplication::exit(1); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The first frame is painted while the window's first expose is
        // handled: the next turn of the loop comes after it.
        if (!FExposed && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            FExposed = true;
            QMetaObject::invokeMethod(
                this, [this] { Shown(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Kept a function of its own, so that a profile can be cut here:
    // valgrind --tool=callgrind --dump-before='TStartupProbe::Shown*'
    [[gnu::noinline]] void Shown() {
        FShownAt = ProcessFigures::Now();
        FStartCpu = ProcessFigures::Usage().CpuSeconds;
        QTimer::singleShot(FRestMs, this, [this] { Rest(); });
    }

    void Rest() {
        ProcessFigures::PrintResult({{"shown", FShownAt},
                                     {"cpu_start", FStartCpu},
                                     {"cpu_rest", ProcessFigures::Usage().CpuSeconds},
                                     {"rss_rest_mb", ProcessFigures::ResidentMB()},
                                     {"anon_rest_mb", SmapsMB("Anonymous:")}});
        QCoreApplication::exit(0);
    }

    // A field of /proc/self/smaps_rollup, in MB: what of the resident
    // memory is the program's own heap and stacks rather than mapped files.
    static double SmapsMB(const char* field) {
        double kb = 0;
        if (FILE* rollup = std::fopen("/proc/self/smaps_rollup", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, rollup)) {
                if (std::strncmp(line, field, std::strlen(field)) == 0)
                    kb = std::stod(std::string(line + std::strlen(field)));
            }
            std::fclose(rollup);
        }
        return kb / 1024.0;
    }

    int FRestMs;
    bool FExposed = false;
    double FShownAt = 0;
    double FStartCpu = 0;
};

// The rest before the memory is read: the first argument in ms, else 3 s.
inline int ProbeRestMs(int argc, char** argv) {
    return argc > 1 ? std::atoi(argv[1]) : 3000;
}
