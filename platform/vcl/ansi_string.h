#pragma once

#include <QString>
#include <QStringView>
#include <string>

namespace vcl {

// 8-bit text in the process's code page (ole::ansiCodePage(): the locale's character set).
using AnsiString = std::string;

// A character the code page lacks becomes its closest equivalent, or '?'.
AnsiString toAnsi(QStringView text);
// Bytes that are no character in the code page are kept, so toAnsi gives them back.
QString fromAnsi(const AnsiString& text);

} // namespace vcl
