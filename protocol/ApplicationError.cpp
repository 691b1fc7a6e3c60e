/*
 * Routes error texts to one replaceable handler held for the whole process.
 */
#include "ApplicationError.h"

#include <QDebug>

namespace ApplicationError {

namespace {
// Built on the first call, so it is ready even during static initialisation elsewhere.
THandler& CurrentHandler() {
    static THandler handler;
    return handler;
}
} // namespace

void SetHandler(THandler handler) {
    CurrentHandler() = std::move(handler);
}

void Show(const QString& text) {
    if (CurrentHandler())
        CurrentHandler()(text);
    else
        qWarning().noquote() << text;
}

const QString& OutOfMemoryText() {
    static const QString text = QStringLiteral("Zu wenig Arbeitsspeicher");
    return text;
}

} // namespace ApplicationError
