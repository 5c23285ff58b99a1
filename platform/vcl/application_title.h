#pragma once

#include <QString>

namespace vcl {

// The program's title from its executable's file name: up to the first full stop, the first
// character as it is and the others in lower case.
QString applicationTitleFor(const QString& executableFileName);

// The running executable's file name (no folder).
QString executableFileName();

// The title of the running program.
QString ApplicationTitle();

} // namespace vcl
