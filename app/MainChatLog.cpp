#include "Main.h"

#include "ApplicationError.h"
#include "LineColor.h"
#include "TChatLogView.h"
#include "TOldContent.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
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

bool Named(const QString& category, std::string_view name) {
    return category == QLatin1StringView(name.data(), qsizetype(name.size()));
}

bool Named(std::string_view category, std::string_view name) {
    return category == name;
}

// A category's colour in the log's table; exact and case-sensitive:
// "whisper" stays black.
template <typename TText> TLineColor CategoryColor(const TText& category) {
    const auto is = [&category](std::string_view name) { return Named(category, name); };
    if (is("PELBO"))
        return TLineColor::Olive;
    if (is("WHISPER"))
        return TLineColor::Green;
    if (is("CHANNEL") || is("JOIN") || is("LEAVE") || is("EMOTE"))
        return TLineColor::Grey;
    if (is("ERROR"))
        return TLineColor::Red;
    if (is("INFO"))
        return TLineColor::Navy;
    return TLineColor::Black;
}

// The long time format of the user's locale, hours to seconds, without the
// time zone that Qt's long format appends.
QString LongTimeFormat() {
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (QChar ch : format) {
        if (ch == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && ch == QLatin1Char('t'))
            continue;
        result += ch;
    }
    return result.trimmed();
}

const QString kLogFullText =
    QStringLiteral("Der Chatpuffer ist voll: die ältesten Zeilen werden ab jetzt verworfen.");

QString LineCounterText(qsizetype lines) {
    return QStringLiteral("Es sind %1 Zeile(n) im Chatpuffer.").arg(lines);
}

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

void TFormMain::AddInfoLine(const QString& text) {
    AddLine(text, QStringLiteral("PELBO"));
}

void TFormMain::AddLine(const QString& text, const QString& category) {
    AddChatLine(text, category, nullptr);
}

// How the log shows a stamp: the second in the locale's long time format,
// which is looked up when the first stamp is shown.
std::function<QString(int)> TFormMain::LocaleStampText() {
    return [format = QString()](int second) mutable {
        if (format.isEmpty())
            format = LongTimeFormat();
        return QLatin1Char('[') +
               QLocale().toString(QTime::fromMSecsSinceStartOfDay(second * 1000), format) +
               QStringLiteral("]  ");
    };
}

void TFormMain::AddChatLine(const QString& text, const QString& category,
                            std::unique_ptr<TData> data) {
    RichEditChat->AppendLine(LineStamp(data.get()), text, CategoryColor(category));
    LineWritten();
}

void TFormMain::AddChatLine(std::string_view bytes, std::string_view category,
                            std::unique_ptr<TData> data) {
    AddChatLine({bytes}, category, std::move(data));
}

void TFormMain::AddChatLine(std::initializer_list<std::string_view> pieces,
                            std::string_view category, std::unique_ptr<TData> data) {
    RichEditChat->AppendLine(LineStamp(data.get()), pieces, CategoryColor(category));
    LineWritten();
}

// The time-stamp setting at this moment. Within a dispatch round it can
// change only through its toggled signal (a handler that runs an event loop
// in which the box is clicked), which keeps FRoundStamps, so the round reads
// the box once instead of once a line.
bool TFormMain::StampsLines() const {
    return FRoundDepth > 0 ? FRoundStamps : CheckTime->isChecked();
}

// The stamp of a line being written: the second of the day at which it
// arrived (without data, now), or none. The time-stamp setting counts at
// the moment the line is written.
int TFormMain::LineStamp(const TData* data) const {
    if (!StampsLines())
        return TChatLogStore::kNoStamp;
    const int msecs = data ? data->MSecsOfDay() : Clock().msecsSinceStartOfDay();
    return std::clamp(msecs, 0, 86399999) / 1000;
}

void TFormMain::LineWritten() {
    // The first time the full log lets its oldest lines go, it says so.
    if (RichEditChat->TakeDropNotice())
        AddInfoLine(kLogFullText);
    FRoundPending = true;
    if (FRoundDepth == 0)
        FlushChatLines();
}

// Closes the round: the log shows its new lines and its end with one
// update, then the counter and the focus are done once for the round.
void TFormMain::FlushChatLines() {
    if (!FRoundPending)
        return;
    FRoundPending = false;
    QWidget* const focusBefore = focusWidget();
    RichEditChat->EndRound();
    LabelPause->setText(LineCounterText(RichEditChat->LineCount()));

    // Each line lends the focus to the log and gives it back: to the control
    // that had it if it still can take it, to the title bar if none had it.
    QWidget* target = RichEditChat;
    if (!focusBefore)
        target = PanelControl;
    else if (focusBefore->isEnabled() && focusBefore->isVisibleTo(this) &&
             focusBefore->focusPolicy() != Qt::NoFocus)
        target = focusBefore;
    if (target != focusWidget())
        target->setFocus(Qt::OtherFocusReason);
}

void TFormMain::DispatchQueue() {
    if (!Client)
        return;
    // Nested rounds (a handler that runs an event loop) join the outer one.
    struct TRound {
        TFormMain* Form;
        explicit TRound(TFormMain* form) : Form(form) {
            if (Form->FRoundDepth++ == 0) {
                Form->FRoundStamps = Form->CheckTime->isChecked();
                if (Form->ChannelView)
                    Form->ChannelView->HoldStamp(true);
            }
        }
        ~TRound() {
            if (--Form->FRoundDepth == 0) {
                if (Form->ChannelView)
                    Form->ChannelView->HoldStamp(false);
                Form->FlushChatLines();
            }
        }
    } round(this);
    while (Client && Client->HasData)
        Client->ProcessLine();
}

void TFormMain::ButtonChatPauseClick() {
    Paused = !Paused;
    if (Paused) {
        ButtonChatPause->setText(QStringLiteral("4"));
        PanelChatInput->hide();
        PanelChatPause->show();
        Status(TStatus::Pause);
        return;
    }
    ButtonChatPause->setText(QStringLiteral(";"));
    if (Client && Client->Active()) {
        PanelChatInput->show();
        PanelChatPause->hide();
        Status(TStatus::Online);
    } else {
        PanelChatInput->hide();
        PanelChatPause->show();
        Status(TStatus::Offline);
    }
    // What arrived during the pause, also of a connection that has ended
    // since, then what its end wrote.
    if (Client)
        WriteHeldLines();
}

void TFormMain::ButtonChatClearClick() {
    RichEditChat->Clear();
    LabelPause->setText(LineCounterText(0));
}

#ifdef Q_OS_WIN
// Windows' own error numbers, which the texts of a failed save are named
// after.
QString TFormMain::FileErrorText(int errorNumber) {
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
QString TFormMain::FileErrorText(int errorNumber) {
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

void TFormMain::ButtonChatSaveClick() {
    QString fileName;
    if (AskSaveFileName) {
        fileName = AskSaveFileName();
    } else {
        QFileDialog* dialog = SaveDialog();
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            fileName = dialog->selectedFiles().constFirst();
    }
    if (fileName.isEmpty())
        return;

#ifdef Q_OS_UNIX
    // Where the folder forbids a new file beside the old one but the old one
    // may be written, it is written in place (and QSaveFile would do so
    // below, cutting it to nothing first).
    if (WritesInPlace(fileName)) {
        SaveInPlace(fileName);
        return;
    }
#endif
    // The old file stays in place until the new one is complete.
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    const auto fail = [&file, &fileName] {
        const int errorNumber = SaveErrorNumber(fileName);
        file.cancelWriting();
        ApplicationError::Show(FileErrorText(errorNumber));
    };
    ClearSystemError();
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
        return;
    }
    if (!WriteLogTo(file)) {
        fail();
        return;
    }
    // A short log is still in Qt's buffer, and commit would replace the old
    // file even when writing it out fails (a full disk): write it out and
    // down to the disk first, and replace only what is complete.
    if (!FlushToDisk(file)) {
        fail();
        return;
    }
    ClearSystemError();
    if (!file.commit())
        fail();
}

// The log's own bytes with their line breaks, piece by piece, so that a long
// log never exists twice in memory. False when sink refuses a piece.
bool TFormMain::ForEachLogPiece(const std::function<bool(const std::string&)>& sink) const {
    constexpr std::size_t kChunk = 1 << 16;
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    for (qsizetype line = 0; line < RichEditChat->LineCount(); ++line) {
        RichEditChat->Store().AppendLineBytes(line, chunk);
        chunk += "\r\n";
        if (chunk.size() >= kChunk) {
            if (!sink(chunk))
                return false;
            chunk.clear();
        }
    }
    return chunk.empty() || sink(chunk);
}

bool TFormMain::WriteLogTo(QFileDevice& file) const {
    return ForEachLogPiece([&file](const std::string& piece) {
        ClearSystemError();
        return file.write(piece.data(), qint64(piece.size())) == qint64(piece.size());
    });
}

#ifdef Q_OS_UNIX
// A file the user may write in a folder the user may not: the user's own
// rights count (effective ids), as the system will check them.
bool TFormMain::WritesInPlace(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile())
        return false;
    const QByteArray file = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    return ::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) == 0 &&
           ::faccessat(AT_FDCWD, folder.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// Writing over the old text leaves no old file to fall back on. The room for
// the new text is taken first, so that a full disk mostly fails before the
// old text is touched; and a copy of the old text is kept until the new one
// is complete, so that a write failing in the middle (a hole in the old
// file, a copy-on-write file system, an input/output error) puts it back.
void TFormMain::SaveInPlace(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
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
        if (handle >= 0)
            ::close(handle);
        ApplicationError::Show(FileErrorText(SaveErrorNumber(fileName)));
        return;
    }
    TOldContent old;
    const bool copied = old.Keep(handle, SaveCopyInMemoryUpTo);
    const qint64 oldSize = file.size();
    qint64 size = 0;
    ForEachLogPiece([&size](const std::string& piece) {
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
        written = WriteLogTo(file);
        changed = file.pos();
    }
    if (written) {
        // Cutting off the rest of a longer old text changes that too.
        changed = std::max(changed, oldSize);
        written = file.resize(size) && FlushToDisk(file);
    }
    if (written)
        return;
    QString text = FileErrorText(SaveErrorNumber(fileName));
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
    ApplicationError::Show(text);
}
#endif

// Qt's buffer out to the file, and the file down to the disk.
bool TFormMain::FlushToDisk(QFileDevice& file) {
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
int TFormMain::SaveErrorNumber(const QString& fileName) {
#ifdef Q_OS_WIN
    if (const DWORD error = ::GetLastError(); error != ERROR_SUCCESS)
        return int(error);
    const QFileInfo info(fileName);
    // Qt refuses a folder and a read-only file before it asks the system.
    return info.isDir() || (info.exists() && !info.isWritable()) ? ERROR_ACCESS_DENIED
                                                                 : ERROR_WRITE_FAULT;
#else
    if (errno != 0)
        return errno;
    const QFileInfo info(fileName);
    return info.isDir() ? EISDIR : (info.exists() && !info.isWritable()) ? EACCES : EIO;
#endif
}
