#include "Main.h"

// Placeholder bodies: replaced by the real chat log.
void TFormMain::AddInfoLine(const QString& text) { AddLine(text, QStringLiteral("PELBO")); }
void TFormMain::AddLine(const QString& text, const QString& category) {
    auto data = std::make_unique<TData>();
    data->ArrivalTime = TData::FromMSecsOfDay(Clock().msecsSinceStartOfDay());
    AddChatLine(text, category, std::move(data));
}
void TFormMain::AddChatLine(const QString&, const QString&, std::unique_ptr<TData>) {}
void TFormMain::DispatchQueue() {}
void TFormMain::ButtonChatPauseClick() {}
void TFormMain::ButtonChatClearClick() {}
void TFormMain::ButtonChatSaveClick() {}
