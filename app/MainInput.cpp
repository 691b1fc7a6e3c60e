#include "Main.h"

#include "BnetProtocol.h"
#include "OneLineMemo.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"
#include "TextCodec.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

constexpr int kKeyEnter = 13;
constexpr int kKeyUp = 38;
constexpr int kKeyDown = 40;
constexpr char kCharReturn = 13;
constexpr char kCharLineFeed = 10;

// The working entry and nine earlier inputs.
constexpr int kHistorySize = 10;

// A key that types a character: printable text, without Ctrl or Alt, which
// belong to shortcuts (AltGr, which Windows reports as Ctrl+Alt, types).
bool TypesCharacter(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty() || !text.front().isPrint())
        return false;
    const auto held =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return held == Qt::NoModifier || held == (Qt::ControlModifier | Qt::AltModifier);
}

// Shows a recalled text with the caret at its end, ready to go on typing.
void SetInputText(QPlainTextEdit* memo, const QString& text) {
    memo->setPlainText(text);
    memo->moveCursor(QTextCursor::End);
}

// Control characters (a pasted line break, a tab) never reach the wire.
QString WithoutControls(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 32)
            cleaned.append(c);
    return cleaned;
}

} // namespace

void TFormMain::SendInput(const QString& text) {
    if (text.isEmpty())
        return;
    SendInputLine(TypedLineBytes(WithoutControls(text)), text);
}

void TFormMain::SendMemberCommand(std::string_view command, std::string_view member,
                                  const QString& rest) {
    // The code page's bytes below 32 are its control characters.
    std::string line(command);
    for (const char c : member)
        if (static_cast<unsigned char>(c) >= 32)
            line += c;
    line += TypedLineBytes(WithoutControls(rest));
    SendInputLine(line, QString::fromLatin1(command.data(), qsizetype(command.size())) +
                            TextCodec::FromBytes(member) + rest);
}

void TFormMain::SendInputLine(const std::string& line, const QString& text) {
    // A line too long for one goes out as several; each is echoed when it
    // leaves (HandleLineSent).
    Client->SendPieces(Bnet::CutTypedLine(line));

    // Push into the history: everything moves one place down, the oldest of
    // ten falls out, and the raw text becomes entry 0.
    int n = ComboInput->count();
    if (n < kHistorySize)
        ComboInput->addItem(QStringLiteral("-"));
    else
        n = kHistorySize - 1;
    for (int i = n; i >= 1; --i)
        ComboInput->setItemText(i, ComboInput->itemText(i - 1));
    ComboInput->setItemText(0, text);

    MemoInput->clear();
    ComboInput->setCurrentIndex(0);
}

void TFormMain::HandleLineSent(TPelboBnetClient*, std::string_view line) {
    // Commands are the server's business; only chat text is echoed, and as
    // it went out: a character the code page lacks was sent as '?'.
    if (!line.starts_with('/'))
        AddChatLine({"<", Client->UniqueName, "> ", line}, "TALK", nullptr);
    ChannelView->TouchUser(std::string_view(Client->UniqueName));
}

void TFormMain::HandleSendQueueChange(TPelboBnetClient*, TSendQueue::TDropped dropped) {
    // Counted as typed: a long line is one line, however many pieces.
    if (dropped.Lines > 0 && dropped.Partly > 0)
        AddEndNotice(QStringLiteral("*** %1 Zeile(n) nicht gesendet, davon %2 nur zum Teil")
                         .arg(dropped.Lines)
                         .arg(dropped.Partly));
    else if (dropped.Lines > 0)
        AddEndNotice(QStringLiteral("*** %1 Zeile(n) nicht gesendet").arg(dropped.Lines));
    ShowHelpLine();
}

void TFormMain::HandleLineRefused(TPelboBnetClient*, std::string_view line, bool again) {
    // Its echo is in the log already: say right after it that it did not
    // reach the channel. It is echoed again when it goes out again.
    AddChatLine({again ? "*** Vom Server abgewiesen, wird erneut gesendet: "
                       : "*** Nicht gesendet, vom Server abgewiesen: ",
                 line},
                "PELBO", nullptr);
}

void TFormMain::ButtonSendClick() {
    SendInput(TypedText(MemoInput));
}

void TFormMain::ButtonWhisperClick() {
    SendMemberCommand("/w ", ChannelView->GetSelectedUserBytes(),
                      QStringLiteral(" ") + TypedText(MemoInput));
}

void TFormMain::ButtonInfoClick() {
    SendMemberCommand("/whois ", ChannelView->GetSelectedUserBytes(), QString());
}

void TFormMain::MemoInputKeyDown(QObject*, int& key, Qt::KeyboardModifiers shift) {
    const auto held = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (key == kKeyEnter && held == Qt::ControlModifier)
        ButtonSendClick();
    if (key == kKeyUp && ComboInput->currentIndex() > 0) {
        ComboInput->setCurrentIndex(ComboInput->currentIndex() - 1);
        SetInputText(MemoInput, ComboInput->currentText());
    }
    if (key == kKeyDown) {
        // Past the oldest entry nothing is selected; the next Down gives entry 0.
        ComboInput->setCurrentIndex(ComboInput->currentIndex() + 1);
        SetInputText(MemoInput, ComboInput->currentText());
    }
}

void TFormMain::MemoInputKeyPress(QObject*, char& key) {
    if (key == kCharReturn) {
        key = 0;
        ButtonSendClick();
    } else if (key == kCharLineFeed) {
        // Ctrl+Enter has already sent on its key press; its line feed would
        // leave a line break in the emptied one-line input.
        key = 0;
    }
}

void TFormMain::MemoInputKeyUp(QObject*, int& key, Qt::KeyboardModifiers) {
    if (key == kKeyUp || key == kKeyDown)
        return;
    ComboInput->setItemText(0, TypedText(MemoInput));
    ComboInput->setCurrentIndex(0);
}

void TFormMain::ComboInputChange() {
    SetInputText(MemoInput, ComboInput->currentText());
}

void TFormMain::ComboInputKeyPress(QObject*, char& key) {
    if (key != kCharReturn)
        return;
    key = 0;
    // Sends what the input line holds, not the box's own text.
    ButtonSendClick();
}

void TFormMain::FocusInputAtLogin() {
    // The title bar holds the focus when no control does; a button that was
    // clicked ("laden", say) is done with its work.
    QWidget* const focus = focusWidget();
    if (!focus || focus == PanelControl || qobject_cast<QAbstractButton*>(focus))
        MemoInput->setFocus(Qt::OtherFocusReason);
}

// A letter typed while reading the log starts a line in the input line;
// the log keeps its own keys (copy, select all, arrows, pages), which type
// nothing.
bool TFormMain::RouteLogKey(QKeyEvent* event) {
    if (!PanelChatInput->isVisible() || !TypesCharacter(event))
        return false;
    MemoInput->setFocus(Qt::OtherFocusReason);
    // Through the input line's own key handlers, as if typed there; its key
    // release follows the focus.
    QCoreApplication::sendEvent(MemoInput, event);
    return true;
}

void TFormMain::ComboInputFocusIn() {
    if (QLineEdit* edit = ComboInput->lineEdit())
        edit->setText(TypedText(MemoInput)); // also ends the selection, the caret at the end
}

std::string TFormMain::TypedLineBytes(const QString& text) {
    bool replaced = false;
    std::string bytes = TextCodec::ComposedToBytes(text, replaced);
    // Once a connection is enough: the echo shows every '?' as it went out.
    if (replaced && !FToldReplaced) {
        FToldReplaced = true;
        AddInfoLine(QStringLiteral(
            "*** Zeichen, die der Server nicht annehmen kann, wurden durch \"?\" ersetzt."));
    }
    return bytes;
}
