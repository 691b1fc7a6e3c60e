// The engine as a module of its own, which the program loads at its first
// connection.

#include "TQtSocketEngine.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT TSocketEngine* PelboNewSocketEngine(QObject* parent) {
    return new TQtSocketEngine(parent);
}
