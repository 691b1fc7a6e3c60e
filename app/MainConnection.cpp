#include "Main.h"

#include "TPelboBnetClient.h"

// Placeholder bodies: replaced by the real connection control and server events.
void TFormMain::ButtonConnectClick() {}
void TFormMain::ButtonDisconnectClick() {}
void TFormMain::HandleLogin(QObject*) {}
void TFormMain::HandleLogout(QObject*) {}
void TFormMain::HandleData(QObject*) {}
void TFormMain::HandleError(QObject*) {}
void TFormMain::HandleTimeout(QObject*) {}
void TFormMain::SplitData(const std::string&) {}
void TFormMain::HandleChannel_UserChange() {}
void TFormMain::HandleData_User_Show(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_User_Join(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_User_Leave(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Whisper(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Talk(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Broadcast(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Channel_Join(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_User_Flags(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_WhisperSent(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Channel_Full(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Channel_DoesNotExist(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Channel_Restricted(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Info(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Error(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_Emote(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
void TFormMain::HandleData_SignUp(TPelboBnetClient*, const std::string&, std::unique_ptr<TData>) {}
