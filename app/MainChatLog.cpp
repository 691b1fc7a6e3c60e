#include "Main.h"

#include "ApplicationError.h"
#include "TChatLog.h"
#include "TChatLogFile.h"
#include "TChatLogView.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"

#include <QLabel>

namespace {

QString LineCounterText(qsizetype lines) {
    return QStringLiteral("Es sind %1 Zeile(n) im Chatpuffer.").arg(lines);
}

int ArrivalOf(const TData* data) {
    return data ? data->MSecsOfDay() : TChatLog::kNow;
}

} // namespace

void TFormMain::AddInfoLine(const QString& text) {
    ChatLog->AddLine(text, u"PELBO");
}

void TFormMain::AddLine(const QString& text, const QString& category) {
    ChatLog->AddLine(text, category);
}

void TFormMain::AddChatLine(const QString& text, const QString& category,
                            std::unique_ptr<TData> data) {
    ChatLog->AddLine(text, category, ArrivalOf(data.get()));
}

void TFormMain::AddChatLine(std::string_view bytes, std::string_view category,
                            std::unique_ptr<TData> data) {
    ChatLog->AddLine(bytes, category, ArrivalOf(data.get()));
}

void TFormMain::AddChatLine(std::initializer_list<std::string_view> pieces,
                            std::string_view category, std::unique_ptr<TData> data) {
    ChatLog->AddLine(pieces, category, ArrivalOf(data.get()));
}

// The log has shown a round's lines: the counter and the focus are done
// once for the round.
void TFormMain::ChatRoundClosed() {
    LabelPause->setText(LineCounterText(ChatLog->LineCount()));

    // Each line lends the focus to the log and gives it back: to the control
    // that had it if it still can take it, to the title bar if none had it.
    QWidget* const focusBefore = focusWidget();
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
    // The member list's stamps are held for the round as well.
    struct TRound {
        TFormMain* Form;
        explicit TRound(TFormMain* form) : Form(form) {
            if (!Form->ChatLog->InRound() && Form->ChannelView)
                Form->ChannelView->HoldStamp(true);
            Form->ChatLog->OpenRound();
        }
        ~TRound() {
            Form->ChatLog->CloseRound();
            if (!Form->ChatLog->InRound() && Form->ChannelView)
                Form->ChannelView->HoldStamp(false);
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
    ChatLog->Clear();
    LabelPause->setText(LineCounterText(0));
}

void TFormMain::ButtonChatSaveClick() {
    const QString fileName = AskSaveFileName ? AskSaveFileName() : RunSaveDialog();
    if (fileName.isEmpty())
        return;
    if (const auto error = TChatLogFile(fileName).Write(*ChatLog))
        ApplicationError::Show(*error);
}
