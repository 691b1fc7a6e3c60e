#include "TextCodec.h"

// Placeholder bodies: replaced by the real Windows-1252 tables.
namespace TextCodec {
QString FromBytes(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }
std::string ToBytes(const QString& text) { return text.toLatin1().toStdString(); }
} // namespace TextCodec
