#include "Main.h"

#include "ApplicationError.h"
#include "TChatLogView.h"
#include "TPelboBnetClient.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>

namespace {

const QColor kRed(0xFF, 0x00, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);

// A category's colour in the log's table; exact and case-sensitive:
// "whisper" stays black.
int ColorIndex(const QString& category) {
    if (category == QLatin1String("PELBO"))
        return 1;
    if (category == QLatin1String("WHISPER"))
        return 2;
    if (category == QLatin1String("CHANNEL") || category == QLatin1String("JOIN") ||
        category == QLatin1String("LEAVE") || category == QLatin1String("EMOTE"))
        return 3;
    if (category == QLatin1String("ERROR"))
        return 4;
    if (category == QLatin1String("INFO"))
        return 5;
    return 0;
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

} // namespace

void TFormMain::AddInfoLine(const QString& text) {
    AddLine(text, QStringLiteral("PELBO"));
}

void TFormMain::AddLine(const QString& text, const QString& category) {
    auto data = std::make_unique<TData>();
    data->ArrivalTime = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
    AddChatLine(text, category, std::move(data));
}

QString TFormMain::StampPrefix(const TData& data) {
    if (FTimeFormat.isEmpty())
        FTimeFormat = LongTimeFormat();
    // The lines of one receive event share their second: format it once.
    const int seconds = std::clamp(data.MSecsOfDay(), 0, 86399999) / 1000;
    if (seconds != FStampSecond) {
        FStampPrefix =
            QLatin1Char('[') +
            QLocale().toString(QTime::fromMSecsSinceStartOfDay(seconds * 1000), FTimeFormat) +
            QStringLiteral("]  ");
        FStampSecond = seconds;
    }
    return FStampPrefix;
}

void TFormMain::AddChatLine(const QString& text, const QString& category,
                            std::unique_ptr<TData> data) {
    QString prefix;
    // The time-stamp setting counts at the moment the line is written.
    if (CheckTime->isChecked()) {
        if (!data) {
            data = std::make_unique<TData>();
            data->ArrivalTime = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
        }
        prefix = StampPrefix(*data);
    }
    data.reset();
    RichEditChat->AppendLine(prefix, text, ColorIndex(category));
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
        explicit TRound(TFormMain* form) : Form(form) { ++Form->FRoundDepth; }
        ~TRound() {
            if (--Form->FRoundDepth == 0)
                Form->FlushChatLines();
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
        Status(QStringLiteral("Pause"), kYellow);
        return;
    }
    ButtonChatPause->setText(QStringLiteral(";"));
    if (Client && Client->Active()) {
        PanelChatInput->show();
        PanelChatPause->hide();
        Status(QStringLiteral("online"), kLime);
        DispatchQueue();
    } else {
        // Not connected: the queue stays as it is.
        PanelChatInput->hide();
        PanelChatPause->show();
        Status(QStringLiteral("offline"), kRed);
    }
}

void TFormMain::ButtonChatClearClick() {
    RichEditChat->Clear();
    LabelPause->setText(LineCounterText(0));
}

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
    case EDQUOT:
        return QStringLiteral("Zu wenig Speicherplatz");
    default:
        return QStringLiteral("E/A-Fehler %1").arg(errorNumber);
    }
}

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

    // The old file stays in place until the new one is complete.
    QSaveFile file(fileName);
    const auto fail = [&file, &fileName] {
        // Some refusals come from a check of the file, not from a system call.
        int errorNumber = errno;
        if (errorNumber == 0) {
            const QFileInfo info(fileName);
            errorNumber = info.isDir()                            ? EISDIR
                          : (info.exists() && !info.isWritable()) ? EACCES
                                                                  : EIO;
        }
        file.cancelWriting();
        ApplicationError::Show(FileErrorText(errorNumber));
    };
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        fail();
        return;
    }
    // The log's own bytes, in pieces, so that a long log never exists twice
    // in memory.
    constexpr std::size_t kChunk = 1 << 16;
    std::string chunk;
    chunk.reserve(kChunk + 1024);
    const auto writeChunk = [&] {
        errno = 0;
        const bool written = file.write(chunk.data(), qint64(chunk.size())) == qint64(chunk.size());
        chunk.clear();
        return written;
    };
    for (qsizetype line = 0; line < RichEditChat->LineCount(); ++line) {
        RichEditChat->AppendLineBytes(line, chunk);
        chunk += "\r\n";
        if (chunk.size() >= kChunk && !writeChunk()) {
            fail();
            return;
        }
    }
    if (!chunk.empty() && !writeChunk()) {
        fail();
        return;
    }
    errno = 0;
    if (!file.commit())
        fail();
}
