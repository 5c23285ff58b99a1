#pragma once

#include <QString>
#include <string>

namespace vcl {

// 8-bit text in the locale's code page, which is UTF-8 here.
using AnsiString = std::string;

AnsiString toAnsi(const QString& text);
QString fromAnsi(const AnsiString& text);

} // namespace vcl
