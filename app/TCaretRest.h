#pragma once

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

// The text caret stops blinking once the user has left the keyboard and the
// pointer alone for a while, and blinks again at the next input: a blinking
// caret wakes the program twice a second for as long as it shows. One for
// the application, since the blink rate is the application's.
class TCaretRest : public QObject {
public:
    static TCaretRest* Install() {
        static QPointer<TCaretRest> instance;
        if (!instance)
            instance = new TCaretRest(QApplication::instance());
        return instance;
    }

    explicit TCaretRest(QObject* parent, int restMs = 5000) : QObject(parent) {
        FFlashTime = QApplication::cursorFlashTime();
        FRest.setSingleShot(true);
        FRest.setInterval(restMs);
        connect(&FRest, &QTimer::timeout, this, [this] {
            FFlashTime = QApplication::cursorFlashTime();
            QApplication::setCursorFlashTime(0);
            FResting = true;
        });
        QApplication::instance()->installEventFilter(this);
        FRest.start();
    }
    ~TCaretRest() override { Wake(); }

    void SetRestMs(int restMs) {
        FRest.setInterval(restMs);
        FRest.start();
    }
    bool Resting() const { return FResting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            Wake();
            FRest.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Wake() {
        if (!FResting)
            return;
        FResting = false;
        QApplication::setCursorFlashTime(FFlashTime);
    }

    QTimer FRest;
    int FFlashTime = 0;
    bool FResting = false;
};
