#include "Main.h"

#include "BnetLayouts.h"
#include "TFields.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"
#include "TextCodec.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace {

const QString kCategoryPelbo = QStringLiteral("PELBO");

QString Text(std::string_view bytes) {
    return TextCodec::FromBytes(bytes);
}

// A talk or whisper line: before + name + after + its text, written into
// the log piece by piece. The server's bytes go into the log as they came:
// the program's own words here are in the same code page.
void WriteTalkLine(TFormMain& form, std::string_view name, std::string_view before,
                   std::string_view after, std::string_view text, std::unique_ptr<TData> lineData) {
    form.AddChatLine({before, name, after, text}, Bnet::Keyword(*form.Tokens), std::move(lineData));
}

// Lines shown as the server sent them: keyword, fields, blanks and quotes.
void WriteWholeData(TFormMain& form, std::string_view data, std::unique_ptr<TData> lineData) {
    form.SplitData(data);
    form.AddChatLine(data, Bnet::Keyword(*form.Tokens), std::move(lineData));
}

// Lines that carry one quoted text after their keyword.
void WriteQuotedText(TFormMain& form, std::string_view data, std::unique_ptr<TData> lineData) {
    form.SplitData(data);
    form.AddChatLine(Bnet::QuotedText(*form.Tokens), Bnet::Keyword(*form.Tokens),
                     std::move(lineData));
}

} // namespace

void TFormMain::ButtonConnectClick() {
    // What the last connection delivered comes before the new attempt.
    if (!Client->Active())
        WriteHeldLines();
    AddLine(QStringLiteral("*** Versuche zu verbinden .. "), kCategoryPelbo);
    // A different host while connected is refused, and reported, by the socket.
    if (!Client->SetServer(TextCodec::ToBytes(EditServer->text()), ServerPort))
        return;
    // Exactly empty only: a password of blanks is a password.
    if (EditAccount->text().isEmpty() || EditPasswort->text().isEmpty()) {
        if (ShowMessage)
            ShowMessage(QStringLiteral("Es sind noch keine Verbindungsdaten eingetragen.\n\r"
                                       "Bitte unter \"Optionen\" die Verbindungsdaten nachtragen!"),
                        kApplicationTitle);
        AddLine(QStringLiteral("*** Fehler: Verbindungsdaten nicht korrekt .. "), kCategoryPelbo);
        return;
    }
    Client->SetLogin(TextCodec::ToBytes(EditAccount->text()),
                     TextCodec::ToBytes(EditPasswort->text()));
    const int errorsBefore = FErrorCount;
    FToldReplaced = false;
    Client->Connect();
    // Not connected yet: the client keeps the channel and joins it at the login.
    Client->JoinChannel(TextCodec::ToBytes(EditChannel->text()));
    if (Paused) {
        ButtonChatPauseClick();
        // An attempt that failed within the click keeps its status word.
        if (FErrorCount != errorsBefore)
            Status(TStatus::Error);
    }
}

void TFormMain::ButtonDisconnectClick() {
    Client->Disconnect();
    // Hold back whatever still arrives; an existing pause stays.
    if (!Paused)
        ButtonChatPauseClick();
}

void TFormMain::HandleLogin(QObject*) {
    DebugAddLine(QStringLiteral("Eingeloggt!"));
    AddChatLine({"*** Eingeloggt als ", Client->UniqueName}, "PELBO", nullptr);
    Status(TStatus::Login);
    PanelChatInput->show();
    PanelChatPause->hide();
    ButtonConnect->hide();
    ButtonDisconnect->show();
    FocusInputAtLogin();
}

void TFormMain::HandleLogout(QObject*) {
    DebugAddLine(QStringLiteral("Ausgeloggt!"));
    // A login that failed: the server's words say why, and came first.
    ShowLoginWords();
    AddEndNotice(QStringLiteral("*** Ausgeloggt"));
    Status(TStatus::Offline);
    PanelChatInput->hide();
    PanelChatPause->show();
    ButtonConnect->show();
    ButtonDisconnect->hide();
}

void TFormMain::HandleData(QObject*) {
    DebugAddLine(QStringLiteral("Data [%1]").arg(Client->ReadCount));
    // While paused the lines wait in the client's queue; the status stays.
    if (Paused)
        return;
    const bool active = Client->Active();
    DispatchQueue();
    // A connection that closed during the round (memory ran out) keeps the
    // status its close and its error report gave.
    if (active && !Client->Active())
        return;
    Status(TStatus::Online);
}

void TFormMain::HandleError(QObject*) {
    DebugAddLine(QStringLiteral("Fehler!"));
    ++FErrorCount;
    Client->SetActive(false);
    AddEndNotice(QStringLiteral("*** Beendet auf Grund eines Fehlers"));
    Status(TStatus::Error);
}

void TFormMain::HandleTimeout(QObject*) {
    DebugAddLine(QStringLiteral("Timeout!"));
    // The client has already closed an established connection.
    Client->SetActive(false);
    // What the server said before, unless the close has shown it already.
    ShowLoginWords();
    AddEndNotice(QStringLiteral("*** Timeout "));
    Status(TStatus::Timeout);
}

void TFormMain::ShowLoginWords() {
    for (TPelboBnetClient::TLoginWord& word : Client->TakeLoginWords()) {
        auto data = std::make_unique<TData>();
        data->ArrivalTime = word.ArrivalTime;
        // Data, not markup, and in no category's colour: the server's own text.
        AddEndLine(word.Text, std::string_view(), std::move(data));
    }
}

void TFormMain::AddEndLine(std::string_view bytes, std::string_view category,
                           std::unique_ptr<TData> data) {
    // Lines of the ended connection still held by the pause come first.
    if (Paused && !Client->Active() && Client->HasData) {
        if (!data) {
            data = std::make_unique<TData>();
            data->ArrivalTime = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
        }
        FEndLines.push_back({std::string(bytes), std::string(category), std::move(data)});
        return;
    }
    AddChatLine(bytes, category, std::move(data));
}

void TFormMain::AddEndNotice(const QString& text) {
    AddEndLine(TextCodec::ToBytes(text), "PELBO", nullptr);
}

void TFormMain::WriteHeldLines() {
    DispatchQueue();
    std::vector<TEndLine> lines = std::move(FEndLines);
    FEndLines.clear();
    for (TEndLine& line : lines)
        AddChatLine(line.Text, line.Category, std::move(line.Data));
}

void TFormMain::SplitData(std::string_view data) {
    Tokens->Split(data);
}

void TFormMain::HandleChannel_UserChange() {
    const bool selected = !ChannelView->GetSelectedUser().isEmpty();
    PanelChannelButtons->setEnabled(selected);
    ButtonInfo->setEnabled(selected);
    ButtonWhisper->setEnabled(selected);
}

// The message handlers. The layout of each message's data is given above its
// row in BnetMessages.def and read by name through BnetLayouts.h.

void TFormMain::HandleData_User_Show(TPelboBnetClient*, std::string_view data,
                                     std::unique_ptr<TData>) {
    SplitData(data);
    ChannelView->AddUser(Bnet::UserName(*Tokens), Bnet::ClientTag(*Tokens));
}

void TFormMain::HandleData_User_Join(TPelboBnetClient*, std::string_view data,
                                     std::unique_ptr<TData> lineData) {
    SplitData(data);
    ChannelView->AddUser(Bnet::UserName(*Tokens), Bnet::ClientTag(*Tokens));
    if (CheckJoinLeave->isChecked()) {
        AddChatLine({Bnet::UserName(*Tokens), " betritt den Channel"}, Bnet::Keyword(*Tokens),
                    std::move(lineData));
    }
}

void TFormMain::HandleData_User_Leave(TPelboBnetClient*, std::string_view data,
                                      std::unique_ptr<TData> lineData) {
    SplitData(data);
    ChannelView->RemoveUser(Bnet::UserName(*Tokens));
    if (CheckJoinLeave->isChecked()) {
        AddChatLine({Bnet::UserName(*Tokens), " verl\xE4sst den Channel"}, Bnet::Keyword(*Tokens),
                    std::move(lineData));
    }
}

void TFormMain::HandleData_Whisper(TPelboBnetClient*, std::string_view data,
                                   std::unique_ptr<TData> lineData) {
    SplitData(data);
    const std::string_view name = Bnet::UserName(*Tokens);
    WriteTalkLine(*this, name, "==> ", " fl\xFCstert: ", Bnet::WhisperText(data, *Tokens),
                  std::move(lineData));
    ChannelView->TouchUser(name);
    // In the background the task bar entry flashes until the window is
    // activated (an active window is left alone).
    QApplication::alert(this);
}

void TFormMain::HandleData_Talk(TPelboBnetClient*, std::string_view data,
                                std::unique_ptr<TData> lineData) {
    SplitData(data);
    const std::string_view name = Bnet::UserName(*Tokens);
    ChannelView->TouchUser(name);
    WriteTalkLine(*this, name, "<", "> ", Bnet::TalkText(data, *Tokens), std::move(lineData));
}

void TFormMain::HandleData_Broadcast(TPelboBnetClient*, std::string_view data,
                                     std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Channel_Join(TPelboBnetClient*, std::string_view data,
                                        std::unique_ptr<TData> lineData) {
    SplitData(data);
    const std::string_view channel = Bnet::ChannelName(*Tokens);
    ChannelView->NewChannel(Text(channel));
    // Announced with our own name: the message names only the channel.
    AddChatLine({Client->UniqueName, " betritt den Channel ", channel}, Bnet::Keyword(*Tokens),
                std::move(lineData));
}

void TFormMain::HandleData_User_Flags(TPelboBnetClient*, std::string_view data,
                                      std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

void TFormMain::HandleData_WhisperSent(TPelboBnetClient*, std::string_view data,
                                       std::unique_ptr<TData> lineData) {
    SplitData(data);
    WriteTalkLine(*this, Bnet::UserName(*Tokens), "==> Du hast zu ",
                  " gefl\xFCstert: ", Bnet::WhisperText(data, *Tokens), std::move(lineData));
}

void TFormMain::HandleData_Channel_Full(TPelboBnetClient*, std::string_view data,
                                        std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Channel_DoesNotExist(TPelboBnetClient*, std::string_view data,
                                                std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Channel_Restricted(TPelboBnetClient*, std::string_view data,
                                              std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Info(TPelboBnetClient*, std::string_view data,
                                std::unique_ptr<TData> lineData) {
    WriteQuotedText(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Error(TPelboBnetClient*, std::string_view data,
                                 std::unique_ptr<TData> lineData) {
    WriteQuotedText(*this, data, std::move(lineData));
}

void TFormMain::HandleData_Emote(TPelboBnetClient*, std::string_view data,
                                 std::unique_ptr<TData> lineData) {
    SplitData(data);
    AddChatLine({"*** ", Bnet::UserName(*Tokens), " ", Bnet::EmoteText(*Tokens), " ***"},
                Bnet::Keyword(*Tokens), std::move(lineData));
}

void TFormMain::HandleData_SignUp(TPelboBnetClient*, std::string_view, std::unique_ptr<TData>) {}
