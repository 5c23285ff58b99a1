/*
 * Keeps the fixed table of source kinds a port can be configured with, and looks a kind up in it
 * by name, exact to the letter case.
 */
#include "quirofone/board/line_source_types.h"

#include "quirofone/board/audio_source.h"
#include "quirofone/board/idle_line.h"
#include "quirofone/board/modem_source.h"
#include "quirofone/board/recording_source.h"
#include "quirofone/board/simulated_exchange.h"

#include <array>

namespace quirofone::board {

std::span<const SourceType* const> lineSourceTypes() {
    // One line per kind of source; everything else about it is declared beside the source.
    static const std::array<const SourceType*, 5> types{
        &SimulatedExchange::type(), &RecordingSource::type(), &AudioSource::type(),
        &ModemSource::type(),       &IdleLine::type(),
    };
    return types;
}

// The caller must handle null, which an unknown or empty name can give.
const SourceType* findSourceType(const QString& name) {
    for (const SourceType* type : lineSourceTypes())
        if (type->name() == name)
            return type;
    return nullptr;
}

const SourceType& defaultSourceType() {
    return SimulatedExchange::type();
}

} // namespace quirofone::board
