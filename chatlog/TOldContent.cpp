/*
 * Saves a file's old bytes through its open handle and writes them back on demand. Keep fills
 * either FMemory or FCopy and sets FKept, so it has to run before PutBack or LeaveCopy, which take
 * the bytes from FCopy when it is set and from FMemory otherwise. Reads and writes carry their own
 * offset, so the handle's file position does not move.
 */
#include "TOldContent.h"

#include <QDir>
#include <QTemporaryFile>

// Defined here, where QTemporaryFile is a complete type, as destroying the unique_ptr member
// requires.
TOldContent::TOldContent() = default;
TOldContent::~TOldContent() = default;

#ifdef Q_OS_UNIX
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// pread or pwrite until the whole length is through; false at an error or
// at the end of the file.
template <typename TBytes, typename TTransfer>
bool Through(TTransfer transfer, int handle, TBytes* data, qint64 length, qint64 offset) {
    while (length > 0) {
        const ssize_t n = transfer(handle, data, std::size_t(length), off_t(offset));
        // A signal came before any byte was moved: the same piece is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, or a file shorter than expected would loop forever.
        if (n <= 0)
            return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

bool ReadAt(int handle, char* data, qint64 length, qint64 offset) {
    return Through(::pread, handle, data, length, offset);
}

bool WriteAt(int handle, const char* data, qint64 length, qint64 offset) {
    return Through(::pwrite, handle, data, length, offset);
}

// The first length bytes of one file over those of another, a piece at a
// time.
bool CopyStart(int from, int to, qint64 length) {
    // At most 1 MiB is held: 2.5 MiB go in pieces of 1, 1 and 0.5.
    std::vector<char> piece(std::size_t(std::min<qint64>(length, 1 << 20)));
    for (qint64 offset = 0; offset < length;) {
        const qint64 n = std::min<qint64>(length - offset, qint64(piece.size()));
        if (!ReadAt(from, piece.data(), n, offset) || !WriteAt(to, piece.data(), n, offset))
            return false;
        offset += n;
    }
    return true;
}

// A file of the temporary folder, readable by its owner only; null when
// none can be made.
std::unique_ptr<QTemporaryFile> NewCopyFile() {
    auto file = std::make_unique<QTemporaryFile>(
        QDir(QDir::tempPath()).filePath(QStringLiteral("pelbo-chat-XXXXXX.txt")));
    return file->open() ? std::move(file) : nullptr;
}

} // namespace

bool TOldContent::Keep(int handle, qint64 inMemoryUpTo) {
    struct stat info {};
    if (::fstat(handle, &info) != 0)
        return false;
    // Set before the copy is tried, so that PutBack can still cut an otherwise untouched file
    // after a failed copy.
    FSize = qint64(info.st_size);
    if (FSize <= inMemoryUpTo) {
        FMemory.resize(FSize);
        FKept = ReadAt(handle, FMemory.data(), FSize, 0);
    } else {
        FCopy = NewCopyFile();
        FKept = FCopy && CopyStart(handle, int(FCopy->handle()), FSize);
    }
    return FKept;
}

bool TOldContent::PutBack(int handle, qint64 changed) const {
    if (FSize < 0)
        return false;
    // With 100 old bytes and changed at 300, 100 are rewritten and the cut below drops the rest.
    const qint64 length = std::min(changed, FSize);
    if (length > 0) {
        if (!FKept)
            return false;
        if (!(FCopy ? CopyStart(int(FCopy->handle()), handle, length)
                    : WriteAt(handle, FMemory.constData(), length, 0)))
            return false;
    }
    return ::ftruncate(handle, off_t(FSize)) == 0 && ::fsync(handle) == 0;
}

QString TOldContent::LeaveCopy() {
    if (!FKept)
        return {};
    if (!FCopy) {
        FCopy = NewCopyFile();
        if (!FCopy || !WriteAt(int(FCopy->handle()), FMemory.constData(), FSize, 0)) {
            // A half-written file must not stay in FCopy, since PutBack would prefer it to the
            // intact FMemory.
            FCopy.reset();
            return {};
        }
    }
    FCopy->setAutoRemove(false);
    return FCopy->fileName();
}

#endif
