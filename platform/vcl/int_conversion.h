#pragma once

#include <QString>
#include <cstdint>

namespace vcl {

// Reads a 32-bit integer as the platform does: leading spaces, one optional sign, then decimal
// digits or a "$", "x", "X", "0x" or "0X" prefix and hex digits filling up to 32 bits; nothing
// may follow. Throws EConvertError "'<text>' is not a valid integer value" otherwise.
std::int32_t StrToInt(const QString& text);

} // namespace vcl
