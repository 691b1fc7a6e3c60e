#pragma once

#include <QString>
#include <functional>

// The application's standard error box. Toolkit-level failures (socket
// errors, refused property changes) are reported through it and the
// program goes on. The window installs a handler that shows a message box;
// tests install one that records the texts. Without a handler the text
// goes to qWarning.
namespace ApplicationError {

using THandler = std::function<void(const QString& text)>;

void SetHandler(THandler handler);
void Show(const QString& text);

// The text for a failed allocation; static, so showing it needs no memory
// of its own.
const QString& OutOfMemoryText();

} // namespace ApplicationError
