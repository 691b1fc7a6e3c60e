#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

class QTemporaryFile;

// What a save in place writes over, kept until the new text is complete,
// so that a write failing half-way puts the old file back instead of
// leaving a mix of both. The file's own folder takes no new file: the copy
// is held in memory up to a bound, beyond it in a file of the temporary
// folder. Works on file handles of Unix, as the save in place does.
class TOldContent {
public:
    TOldContent();
    ~TOldContent();
    TOldContent(const TOldContent&) = delete;
    TOldContent& operator=(const TOldContent&) = delete;

    // Takes the file's length and copies its whole content (the handle open
    // for reading). False when no copy could be made: a file the user may
    // write but not read, or no room for the copy.
    bool Keep(int handle, qint64 inMemoryUpTo);
    // Puts the file back as Keep found it, given that its first changed
    // bytes may differ (and anything past its old length): writes the copy
    // over them, cuts the file to its old length and flushes it to disk.
    // Without a copy only a file whose old bytes are untouched comes back.
    bool PutBack(int handle, qint64 changed) const;
    // Leaves the copy as a file of the temporary folder that stays, for the
    // user to take the old text from; its name, or empty when there is none.
    QString LeaveCopy();

private:
    qint64 FSize = -1; // the old length; -1 before Keep learnt it
    bool FKept = false;
    QByteArray FMemory;
    std::unique_ptr<QTemporaryFile> FCopy;
};
