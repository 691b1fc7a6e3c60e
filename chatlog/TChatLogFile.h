#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <string>

class QFileDevice;
class TChatLog;

// Saving a chat log as a file: its lines as Windows-1252 bytes, each ending
// in CR LF. The old file stays whole until the new one is complete; where
// its folder takes no new file, the file is written in place, with its old
// text kept aside and put back if the write fails.
class TChatLogFile {
public:
    explicit TChatLogFile(QString fileName);

    // A save in place keeps the old text up to this size in memory, a larger
    // one in a file of the temporary folder; tests set their own.
    qint64 CopyInMemoryUpTo = qint64(64) << 20;

    // Writes the log's lines; nothing when it worked, else the text of the
    // error, as the user is told it.
    std::optional<QString> Write(const TChatLog& log) const;

    // The text of a failed save for a system error number.
    static QString ErrorText(int errorNumber);

private:
    using TSink = std::function<bool(const std::string&)>;
    static bool ForEachPiece(const TChatLog& log, const TSink& sink);
    static bool WriteTo(const TChatLog& log, QFileDevice& file);
    static bool FlushToDisk(QFileDevice& file);
    int ErrorNumber() const;
    bool WritesInPlace() const;
    std::optional<QString> WriteInPlace(const TChatLog& log) const;

    QString FFileName;
};
