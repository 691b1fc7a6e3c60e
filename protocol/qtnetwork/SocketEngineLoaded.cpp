// The engine from its module, loaded at the first connection; until then
// the program has not mapped Qt Network or anything it brings.

#include "TSocketEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>

#include <memory>

namespace {

using TFactory = TSocketEngine* (*)(QObject*);

// Where the module lies: beside the program (the build, Windows), or in
// the program's own folder of libraries where it is installed on Linux.
// Only these absolute paths: no search of the system's library paths.
QStringList ModulePaths() {
    const QString folder = QCoreApplication::applicationDirPath();
    return {folder + QStringLiteral("/" PELBO_SOCKET_MODULE),
            QDir::cleanPath(folder + QStringLiteral("/" PELBO_SOCKET_MODULE_INSTALLED))};
}

} // namespace

TSocketEngine* NewSocketEngine(QObject* parent, QString& failure) {
    // Kept loaded for the rest of the program's life.
    static QLibrary* module = nullptr;
    static TFactory factory = nullptr;
    if (!module) {
        QString reason;
        const QStringList paths = ModulePaths();
        for (const QString& path : paths) {
            if (!QFileInfo::exists(path))
                continue;
            auto library = std::make_unique<QLibrary>(path);
            factory = reinterpret_cast<TFactory>(library->resolve("PelboNewSocketEngine"));
            if (factory) {
                module = library.release();
                break;
            }
            reason = library->errorString();
        }
        if (!module) {
            if (reason.isEmpty())
                reason =
                    QStringLiteral("nicht gefunden (%1)").arg(paths.join(QStringLiteral(", ")));
            failure = QStringLiteral("Das Netzwerkmodul %1 konnte nicht geladen werden: %2")
                          .arg(QStringLiteral(PELBO_SOCKET_MODULE), reason);
            return nullptr;
        }
    }
    return factory(parent);
}
