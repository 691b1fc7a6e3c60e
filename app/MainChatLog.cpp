#include "Main.h"

#include "ApplicationError.h"
#include "TPelboBnetClient.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <cerrno>

namespace {

const QColor kRed(0xFF, 0x00, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);

// The colours of the message part; index 0 (black) is also the prefix's.
const std::array<QColor, 6> kLineColors = {
    QColor(0x00, 0x00, 0x00), // any other category
    QColor(0x80, 0x80, 0x00), // PELBO
    QColor(0x00, 0x80, 0x00), // WHISPER
    QColor(0x80, 0x80, 0x80), // CHANNEL, JOIN, LEAVE, EMOTE
    QColor(0xFF, 0x00, 0x00), // ERROR
    QColor(0x00, 0x00, 0x80), // INFO
};

// Exact and case-sensitive: "whisper" stays black.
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

const QTextCharFormat& LineFormat(int index) {
    static const auto formats = [] {
        std::array<QTextCharFormat, kLineColors.size()> result;
        for (std::size_t i = 0; i < kLineColors.size(); ++i)
            result[i].setForeground(kLineColors[i]);
        return result;
    }();
    return formats[static_cast<std::size_t>(index)];
}

// Characters that would start a new line in the log widget. Replaced by a
// blank, so that one entry stays one line in the counter and in a save.
bool BreaksLine(QChar ch) {
    const char16_t c = ch.unicode();
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1;
}

// The widget's line breaking costs time that grows much faster than the
// length of a run without a blank: one 1 MiB line from a server would hold
// the window for minutes. A zero-width space every kBreakRun characters of
// such a run lets it wrap in linear time; the save drops them again. No
// text from the wire can hold one, since Windows-1252 has no such character.
constexpr char16_t kSoftBreak = 0x200B;
constexpr qsizetype kBreakRun = 64;

QString OneLine(const QString& text) {
    QString result;
    result.reserve(text.size() + text.size() / kBreakRun);
    qsizetype run = 0;
    for (QChar ch : text) {
        if (BreaksLine(ch))
            ch = QLatin1Char(' ');
        if (ch == QLatin1Char(' ')) {
            run = 0;
        } else if (++run > kBreakRun) {
            result += QChar(kSoftBreak);
            run = 1;
        }
        result += ch;
    }
    return result;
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

QString TFormMain::TimeText(const TData& data) {
    if (FTimeFormat.isEmpty())
        FTimeFormat = LongTimeFormat();
    // The lines of one receive event share their second: format it once.
    const int seconds = std::clamp(data.MSecsOfDay(), 0, 86399999) / 1000;
    if (seconds != FTimeTextSecond) {
        FTimeText =
            QLocale().toString(QTime::fromMSecsSinceStartOfDay(seconds * 1000), FTimeFormat);
        FTimeTextSecond = seconds;
    }
    return FTimeText;
}

void TFormMain::AddChatLine(const QString& text, const QString& category,
                            std::unique_ptr<TData> data) {
    TChatLine line;
    // The time-stamp setting counts at the moment the line is written.
    if (CheckTime->isChecked()) {
        if (!data) {
            data = std::make_unique<TData>();
            data->ArrivalTime = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
        }
        line.Prefix = QLatin1Char('[') + TimeText(*data) + QStringLiteral("]  ");
    }
    data.reset();
    line.Text = OneLine(text);
    line.Format = ColorIndex(category);
    FPendingLines.push_back(std::move(line));
    // A long round (a paused hour resumed) goes into its edit in pieces, so
    // that its lines never wait in memory twice over.
    constexpr std::size_t kPieceLines = 1024;
    if (FRoundDepth == 0)
        FlushChatLines();
    else if (FPendingLines.size() >= kPieceLines)
        WritePendingLines();
}

// Puts the waiting lines into the log's open edit, opening it first. Runs
// of one colour go in with one insertion, line breaks included: a round of
// chat is mostly black, and each insertion has a fixed cost.
void TFormMain::WritePendingLines() {
    if (FPendingLines.empty())
        return;
    if (!FLogEdit) {
        FLogEdit.emplace(RichEditChat->document());
        FLogEdit->movePosition(QTextCursor::End);
        FLogEdit->beginEditBlock();
    }
    QString run;
    int runFormat = 0;
    const auto put = [&](const QString& text, int format) {
        if (text.isEmpty())
            return;
        if (format != runFormat && !run.isEmpty()) {
            FLogEdit->insertText(run, LineFormat(runFormat));
            run.clear();
        }
        runFormat = format;
        run += text;
    };
    for (const TChatLine& line : FPendingLines) {
        if (FLineCount > 0)
            put(QStringLiteral("\n"), 0);
        put(line.Prefix, 0);
        put(line.Text, line.Format);
        ++FLineCount;
    }
    if (!run.isEmpty())
        FLogEdit->insertText(run, LineFormat(runFormat));
    FPendingLines.clear();
}

// Closes the round's edit, then does once what every line would do: the
// counter, the caret at the end and the focus.
void TFormMain::FlushChatLines() {
    if (FPendingLines.empty() && !FLogEdit)
        return;
    QWidget* const focusBefore = focusWidget();
    WritePendingLines();
    QTextCursor cursor = *FLogEdit;
    FLogEdit.reset();
    cursor.endEditBlock();

    LabelPause->setText(LineCounterText(FLineCount));
    // Setting the caret costs a layout of its line: only when it moved away.
    if (RichEditChat->textCursor().position() != cursor.position()) {
        cursor.setCharFormat(LineFormat(0));
        RichEditChat->setTextCursor(cursor);
    }
    QScrollBar* scrollBar = RichEditChat->verticalScrollBar();
    scrollBar->setValue(scrollBar->maximum());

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
    RichEditChat->clear();
    FLineCount = 0;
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
    // In pieces, so that a long log never exists twice in memory.
    constexpr qsizetype kChunk = 1 << 16;
    QString chunk;
    chunk.reserve(kChunk + 1024);
    const auto writeChunk = [&] {
        const std::string bytes = TextCodec::ToBytes(chunk);
        chunk.clear();
        errno = 0;
        return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
    };
    qsizetype written = 0;
    for (QTextBlock block = RichEditChat->document()->begin();
         block.isValid() && written < FLineCount; block = block.next(), ++written) {
        const QString text = block.text();
        if (text.contains(QChar(kSoftBreak)))
            chunk += QString(text).remove(QChar(kSoftBreak));
        else
            chunk += text;
        chunk += QLatin1String("\r\n");
        if (chunk.size() >= kChunk && !writeChunk()) {
            fail();
            return;
        }
    }
    if (!chunk.isEmpty() && !writeChunk()) {
        fail();
        return;
    }
    errno = 0;
    if (!file.commit())
        fail();
}
