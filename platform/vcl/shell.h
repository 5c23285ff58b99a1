#pragma once

#include <QString>
#include <functional>

namespace vcl {

// Opens a file with the desktop's default action; the outcome is not reported.
void ShellOpen(const QString& path);

// Replaces the opener (tests); an empty function restores the desktop's.
void setShellOpener(std::function<void(const QString&)> opener);

} // namespace vcl
