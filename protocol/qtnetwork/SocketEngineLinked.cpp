// The engine linked into the program that uses it (the tests, the
// benchmarks): no module to load.

#include "TQtSocketEngine.h"

TSocketEngine* NewSocketEngine(QObject* parent, QString&) {
    return new TQtSocketEngine(parent);
}
