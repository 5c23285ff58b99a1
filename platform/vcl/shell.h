#pragma once

#include <QString>
#include <functional>

namespace vcl {

// Opens a file with the desktop's default action: xdg-open, found on PATH, given the path as
// its one argument and left running. The outcome is not reported.
void ShellOpen(const QString& path);

// Replaces the opener (tests); an empty function restores the desktop's.
void setShellOpener(std::function<void(const QString&)> opener);

} // namespace vcl
