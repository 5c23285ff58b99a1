/*
 * Converts between Qt's UTF-16 strings and 8-bit text by handing both directions to the same
 * process code page, passing lengths in UTF-16 units rather than characters.
 */
#include "platform/vcl/ansi_string.h"

#include "platform/ole/code_page.h"

namespace vcl {

AnsiString toAnsi(QStringView text) {
    return ole::ansiCodePage().encode(
        std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}

QString fromAnsi(const AnsiString& text) {
    return QString::fromStdU16String(ole::ansiCodePage().decode(text));
}

} // namespace vcl
