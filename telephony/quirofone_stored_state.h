#pragma once

#include <QByteArray>

namespace quirofone {

// The control's stored state as the window keeps it: 99 bytes, two paths and four numbers of
// the control's own.
QByteArray defaultControlData();

} // namespace quirofone
