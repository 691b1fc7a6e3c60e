#pragma once

#include <QTimer>

// A timer with a free integer tag.
class TTimer : public QTimer {
    Q_OBJECT
public:
    using QTimer::QTimer;
    int Tag = 0;
};
