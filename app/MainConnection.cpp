#include "Main.h"

#include "BnetProtocol.h"
#include "TPelboBnetClient.h"
#include "TPelboChannelView.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

const QColor kRed(255, 0, 0);
const QColor kYellow(255, 255, 0);
const QColor kLime(0, 255, 0);

const QString kCategoryPelbo = QStringLiteral("PELBO");

// A field of the message being handled. Servers do send short lines (a join
// without its client tag, a talk line without a name): a missing field
// reads as an empty text, so such a line is written like any other.
const std::string& Field(const std::vector<std::string>& tokens, std::size_t index) {
    static const std::string empty;
    return index < tokens.size() ? tokens[index] : empty;
}

QString Text(const std::string& bytes) {
    return TextCodec::FromBytes(bytes);
}

// The quoted text of a talk or whisper line, cut by lengths alone: the data
// without the prefix "<keyword> <name> 0010 \"" and without its last
// character. Inner double quotes stay; the cut relies on the server's
// four-character flags field, and a field of another length shifts it.
QString CutText(const std::string& data, std::string_view keyword, const std::string& name) {
    const auto prefix = static_cast<std::ptrdiff_t>(keyword.size() + 1 + name.size() + 7);
    const auto count = static_cast<std::ptrdiff_t>(data.size()) - prefix - 1;
    if (count <= 0)
        return {};
    return Text(data.substr(static_cast<std::size_t>(prefix), static_cast<std::size_t>(count)));
}

// Lines shown as the server sent them: keyword, fields, blanks and quotes.
void WriteWholeData(TFormMain& form, const std::string& data, std::unique_ptr<TData> lineData) {
    form.SplitData(data);
    form.AddChatLine(Text(data), Text(Field(*form.Tokens, 0)), std::move(lineData));
}

// Lines that carry one quoted text after their keyword.
void WriteQuotedText(TFormMain& form, const std::string& data, std::unique_ptr<TData> lineData) {
    form.SplitData(data);
    form.AddChatLine(Text(Field(*form.Tokens, 1)), Text(Field(*form.Tokens, 0)),
                     std::move(lineData));
}

} // namespace

void TFormMain::ButtonConnectClick() {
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
    Client->Connect();
    // Not connected yet: the client keeps the channel and joins it at the login.
    Client->JoinChannel(TextCodec::ToBytes(EditChannel->text()));
    if (Paused) {
        ButtonChatPauseClick();
        // An attempt that failed within the click keeps its status word.
        if (FErrorCount != errorsBefore)
            Status(QStringLiteral("Fehler"), kRed);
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
    AddInfoLine(QStringLiteral("*** Eingeloggt als ") + Text(Client->Account));
    Status(QStringLiteral("Login"), kYellow);
    PanelChatInput->show();
    PanelChatPause->hide();
    ButtonConnect->hide();
    ButtonDisconnect->show();
}

void TFormMain::HandleLogout(QObject*) {
    DebugAddLine(QStringLiteral("Ausgeloggt!"));
    AddInfoLine(QStringLiteral("*** Ausgeloggt"));
    Status(QStringLiteral("offline"), kRed);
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
    DispatchQueue();
    Status(QStringLiteral("online"), kLime);
}

void TFormMain::HandleError(QObject*) {
    DebugAddLine(QStringLiteral("Fehler!"));
    ++FErrorCount;
    Client->SetActive(false);
    AddInfoLine(QStringLiteral("*** Beendet auf Grund eines Fehlers"));
    Status(QStringLiteral("Fehler"), kRed);
}

void TFormMain::HandleTimeout(QObject*) {
    DebugAddLine(QStringLiteral("Timeout!"));
    // The client has already closed an established connection.
    Client->SetActive(false);
    AddInfoLine(QStringLiteral("*** Timeout "));
    Status(QStringLiteral("Timeout"), kRed);
}

void TFormMain::SplitData(const std::string& data) {
    Bnet::SplitFields(data, *Tokens);
}

void TFormMain::HandleChannel_UserChange() {
    const bool selected = !ChannelView->GetSelectedUser().isEmpty();
    PanelChannelButtons->setEnabled(selected);
    ButtonInfo->setEnabled(selected);
    ButtonWhisper->setEnabled(selected);
}

// 1001 <keyword> <name> <flags> <client tag>
void TFormMain::HandleData_User_Show(TPelboBnetClient*, const std::string& data,
                                     std::unique_ptr<TData>) {
    SplitData(data);
    ChannelView->AddUser(Text(Field(*Tokens, 1)), Text(Field(*Tokens, 3)));
}

// 1002 JOIN <name> <flags> <client tag>
void TFormMain::HandleData_User_Join(TPelboBnetClient*, const std::string& data,
                                     std::unique_ptr<TData> lineData) {
    SplitData(data);
    const QString name = Text(Field(*Tokens, 1));
    ChannelView->AddUser(name, Text(Field(*Tokens, 3)));
    if (CheckJoinLeave->isChecked())
        AddChatLine(name + QStringLiteral(" betritt den Channel"), Text(Field(*Tokens, 0)),
                    std::move(lineData));
}

// 1003 LEAVE <name> <flags...>
void TFormMain::HandleData_User_Leave(TPelboBnetClient*, const std::string& data,
                                      std::unique_ptr<TData> lineData) {
    SplitData(data);
    const QString name = Text(Field(*Tokens, 1));
    ChannelView->RemoveUser(name);
    if (CheckJoinLeave->isChecked())
        AddChatLine(name + QStringLiteral(" verlässt den Channel"), Text(Field(*Tokens, 0)),
                    std::move(lineData));
}

// 1004 WHISPER <sender> <flags> "<text>"
void TFormMain::HandleData_Whisper(TPelboBnetClient*, const std::string& data,
                                   std::unique_ptr<TData> lineData) {
    SplitData(data);
    const QString name = Text(Field(*Tokens, 1));
    AddChatLine(QStringLiteral("==> ") + name + QStringLiteral(" flüstert: ") +
                    CutText(data, "WHISPER", Field(*Tokens, 1)),
                Text(Field(*Tokens, 0)), std::move(lineData));
    ChannelView->TouchUser(name);
}

// 1005 TALK <name> <flags> "<text>"
void TFormMain::HandleData_Talk(TPelboBnetClient*, const std::string& data,
                                std::unique_ptr<TData> lineData) {
    SplitData(data);
    const QString name = Text(Field(*Tokens, 1));
    ChannelView->TouchUser(name);
    AddChatLine(QStringLiteral("<") + name + QStringLiteral("> ") +
                    CutText(data, "TALK", Field(*Tokens, 1)),
                Text(Field(*Tokens, 0)), std::move(lineData));
}

// 1006 <keyword> <broadcast...>
void TFormMain::HandleData_Broadcast(TPelboBnetClient*, const std::string& data,
                                     std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

// 1007 CHANNEL "<channel>"
void TFormMain::HandleData_Channel_Join(TPelboBnetClient*, const std::string& data,
                                        std::unique_ptr<TData> lineData) {
    SplitData(data);
    const QString channel = Text(Field(*Tokens, 1));
    ChannelView->NewChannel(channel);
    // Announced with our own account: the message names only the channel.
    AddChatLine(Text(Client->Account) + QStringLiteral(" betritt den Channel ") + channel,
                Text(Field(*Tokens, 0)), std::move(lineData));
}

// 1009 <keyword> <name> <flags...>
void TFormMain::HandleData_User_Flags(TPelboBnetClient*, const std::string& data,
                                      std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

// 1010 WHISPER <addressee> <flags> "<text>"
void TFormMain::HandleData_WhisperSent(TPelboBnetClient*, const std::string& data,
                                       std::unique_ptr<TData> lineData) {
    SplitData(data);
    AddChatLine(QStringLiteral("==> Du hast zu ") + Text(Field(*Tokens, 1)) +
                    QStringLiteral(" geflüstert: ") + CutText(data, "WHISPER", Field(*Tokens, 1)),
                Text(Field(*Tokens, 0)), std::move(lineData));
}

// 1013 <keyword> <fields...>
void TFormMain::HandleData_Channel_Full(TPelboBnetClient*, const std::string& data,
                                        std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

// 1014 <keyword> <fields...>
void TFormMain::HandleData_Channel_DoesNotExist(TPelboBnetClient*, const std::string& data,
                                                std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

// 1015 <keyword> <fields...>
void TFormMain::HandleData_Channel_Restricted(TPelboBnetClient*, const std::string& data,
                                              std::unique_ptr<TData> lineData) {
    WriteWholeData(*this, data, std::move(lineData));
}

// 1018 INFO "<text>"
void TFormMain::HandleData_Info(TPelboBnetClient*, const std::string& data,
                                std::unique_ptr<TData> lineData) {
    WriteQuotedText(*this, data, std::move(lineData));
}

// 1019 ERROR "<text>"
void TFormMain::HandleData_Error(TPelboBnetClient*, const std::string& data,
                                 std::unique_ptr<TData> lineData) {
    WriteQuotedText(*this, data, std::move(lineData));
}

// 1023 EMOTE <name> <flags> "<text>"
void TFormMain::HandleData_Emote(TPelboBnetClient*, const std::string& data,
                                 std::unique_ptr<TData> lineData) {
    SplitData(data);
    AddChatLine(QStringLiteral("*** ") + Text(Field(*Tokens, 1)) + QStringLiteral(" ") +
                    Text(Field(*Tokens, 3)) + QStringLiteral(" ***"),
                Text(Field(*Tokens, 0)), std::move(lineData));
}

// 2010 <not read>
void TFormMain::HandleData_SignUp(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
