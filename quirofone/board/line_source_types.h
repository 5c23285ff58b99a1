#pragma once

#include "quirofone/board/source_type.h"

#include <span>

namespace quirofone::board {

// Every kind of source a port can have, in the order the key reference lists them.
std::span<const SourceType* const> lineSourceTypes();
// The kind `source=name` names; null for none.
const SourceType* findSourceType(const QString& name);
// What a port has when its section names no source, or it has no section.
const SourceType& defaultSourceType();

} // namespace quirofone::board
