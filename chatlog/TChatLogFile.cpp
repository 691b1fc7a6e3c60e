#include "TChatLogFile.h"

#include "TChatLog.h"
#include "TOldContent.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace {

// Forgets the last system error before a step of the save, so that the
// error found after it is that step's own. Qt reports the failures of its
// file calls through errno on Unix and through GetLastError on Windows.
void ClearSystemError() {
    errno = 0;
#ifdef Q_OS_WIN
    ::SetLastError(ERROR_SUCCESS);
#endif
}

} // namespace

TChatLogFile::TChatLogFile(QString fileName) : FFileName(std::move(fileName)) {}

#ifdef Q_OS_WIN
// Windows' own error numbers, which the texts of a failed save are named
// after.
QString TChatLogFile::ErrorText(int errorNumber) {
    switch (errorNumber) {
    case ERROR_FILE_NOT_FOUND:
        return QStringLiteral("Datei nicht gefunden");
    case ERROR_PATH_NOT_FOUND: // a folder of the path is missing or a file
    case ERROR_INVALID_NAME:   // a character no file name may hold
        return QStringLiteral("Ungültiger Dateiname");
    case ERROR_TOO_MANY_OPEN_FILES:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case ERROR_ACCESS_DENIED:
        return QStringLiteral("Dateizugriff verweigert");
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return QStringLiteral("Zu wenig Speicherplatz");
    default:
        return QStringLiteral("E/A-Fehler %1").arg(errorNumber);
    }
}
#else
QString TChatLogFile::ErrorText(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:  // on create: a folder of the path is missing
    case ENOTDIR: // a folder of the path is a file
        return QStringLiteral("Ungültiger Dateiname");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: // what Windows says of a folder opened as a file
        return QStringLiteral("Dateizugriff verweigert");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("Zu wenig Speicherplatz");
    default:
        return QStringLiteral("E/A-Fehler %1").arg(errorNumber);
    }
}
#endif

std::optional<QString> TChatLogFile::Write(const TChatLog& log) const {
#ifdef Q_OS_UNIX
    // Where the folder forbids a new file beside the old one but the old one
    // may be written, it is written in place (and QSaveFile would do so
    // below, cutting it to nothing first).
    if (WritesInPlace())
        return WriteInPlace(log);
#endif
    // The old file stays in place until the new one is complete.
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    const auto fail = [this, &file] {
        const int errorNumber = ErrorNumber();
        file.cancelWriting();
        return ErrorText(errorNumber);
    };
    ClearSystemError();
    // A short log is still in Qt's buffer, and commit would replace the old
    // file even when writing it out fails (a full disk): write it out and
    // down to the disk first, and replace only what is complete.
    if (!file.open(QIODevice::WriteOnly) || !WriteTo(log, file) || !FlushToDisk(file))
        return fail();
    ClearSystemError();
    if (!file.commit())
        return fail();
    return std::nullopt;
}

// The log's own bytes with their line breaks, piece by piece, so that a long
// log never exists twice in memory. False when sink refuses a piece.
bool TChatLogFile::ForEachPiece(const TChatLog& log, const TSink& sink) {
    constexpr std::size_t kChunk = 1 << 16;
    const TChatLogStore& lines = log.Store();
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    for (qsizetype line = 0; line < lines.LineCount(); ++line) {
        lines.AppendLineBytes(line, chunk);
        chunk += "\r\n";
        if (chunk.size() >= kChunk) {
            if (!sink(chunk))
                return false;
            chunk.clear();
        }
    }
    return chunk.empty() || sink(chunk);
}

bool TChatLogFile::WriteTo(const TChatLog& log, QFileDevice& file) {
    return ForEachPiece(log, [&file](const std::string& piece) {
        ClearSystemError();
        return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
    });
}

#ifdef Q_OS_UNIX
// A file the user may write in a folder the user may not: the user's own
// rights count (effective ids), as the system will check them. Through a
// link, the folder is that of the file it leads to, where a new file would
// have to go.
bool TChatLogFile::WritesInPlace() const {
    const QFileInfo info(FFileName);
    if (!info.isFile())
        return false;
    const QString real = info.canonicalFilePath();
    const QFileInfo target(real.isEmpty() ? info.absoluteFilePath() : real);
    const QByteArray file = QFile::encodeName(target.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Writing over the old text leaves no old file to fall back on. The room for
// the new text is taken first, so that a full disk mostly fails before the
// old text is touched; and a copy of the old text is kept until the new one
// is complete, so that a write failing in the middle (a hole in the old
// file, a copy-on-write file system, an input/output error) puts it back.
std::optional<QString> TChatLogFile::WriteInPlace(const TChatLog& log) const {
    const QByteArray path = QFile::encodeName(FFileName);
    // Opened by hand: Qt cuts a file opened for writing only. Reading too,
    // where the user may, so that the old text can be copied.
    errno = 0;
    int handle = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (handle < 0 && errno == EACCES) {
        errno = 0;
        handle = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    }
    QFile file;
    // Unbuffered: the position then tells how far the file was written.
    if (handle < 0 || !file.open(handle, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                 QFileDevice::AutoCloseHandle)) {
        const int errorNumber = ErrorNumber();
        if (handle >= 0)
            ::close(handle);
        return ErrorText(errorNumber);
    }
    TOldContent old;
    const bool copied = old.Keep(handle, CopyInMemoryUpTo);
    const qint64 oldSize = file.size();
    qint64 size = 0;
    ForEachPiece(log, [&size](const std::string& piece) {
        size += qint64(piece.size());
        return true;
    });
    // How far the file may differ from the old one.
    qint64 changed = 0;
    bool written = true;
    if (size > oldSize) {
        const int result = ::posix_fallocate(file.handle(), 0, size);
        // Some file systems cannot reserve; there the writes find out.
        if (result != 0 && result != EOPNOTSUPP && result != EINVAL) {
            errno = result;
            written = false;
        }
    }
    if (written) {
        errno = 0;
        written = WriteTo(log, file);
        changed = file.pos();
    }
    if (written) {
        // Cutting off the rest of a longer old text changes that too.
        changed = std::max(changed, oldSize);
        written = file.resize(size) && FlushToDisk(file);
    }
    if (written)
        return std::nullopt;
    QString text = ErrorText(ErrorNumber());
    // Also where nothing was written: the reservation may have grown the file.
    if (!old.PutBack(file.handle(), changed)) {
        const QString copy = copied ? old.LeaveCopy() : QString();
        text += copy.isEmpty()
                    ? QStringLiteral("\n\nDie Datei ist jetzt womöglich unvollständig, und ihr "
                                     "alter Inhalt ließ sich nicht erhalten.")
                    : QStringLiteral("\n\nDie Datei ist jetzt womöglich unvollständig. Ihr alter "
                                     "Inhalt liegt in %1.")
                          .arg(copy);
    }
    return text;
}
#endif

// Qt's buffer out to the file, and the file down to the disk.
bool TChatLogFile::FlushToDisk(QFileDevice& file) {
    ClearSystemError();
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return false;
#ifdef Q_OS_UNIX
    errno = 0;
    if (::fsync(file.handle()) != 0 && errno != EINVAL)
        return false;
#elif defined(Q_OS_WIN)
    // Qt's handle is a C run-time descriptor over the system's handle.
    const int descriptor = file.handle();
    const intptr_t handle = descriptor >= 0 ? ::_get_osfhandle(descriptor) : -1;
    ::SetLastError(ERROR_SUCCESS);
    if (handle != -1 && !::FlushFileBuffers(reinterpret_cast<HANDLE>(handle)) &&
        ::GetLastError() != ERROR_INVALID_FUNCTION) // a device that keeps nothing
        return false;
#endif
    return true;
}

// The system's error number of a failed step of the save. Some refusals
// come from a check of the file, not from a system call.
int TChatLogFile::ErrorNumber() const {
#ifdef Q_OS_WIN
    if (const DWORD error = ::GetLastError(); error != ERROR_SUCCESS)
        return int(error);
    const QFileInfo info(FFileName);
    // Qt refuses a folder and a read-only file before it asks the system.
    return info.isDir() || (info.exists() && !info.isWritable()) ? ERROR_ACCESS_DENIED
                                                                 : ERROR_WRITE_FAULT;
#else
    if (errno != 0)
        return errno;
    const QFileInfo info(FFileName);
    return info.isDir() ? EISDIR : (info.exists() && !info.isWritable()) ? EACCES : EIO;
#endif
}
