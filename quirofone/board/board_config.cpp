/*
 * Builds a configuration of four ports without any file, reading each from the default source
 * type.
 */
#include "quirofone/board/board_config.h"

#include "quirofone/board/line_source_types.h"

namespace quirofone::board {

BoardConfig BoardConfig::embeddedDefault() {
    BoardConfig config;
    config.ports.resize(4);
    for (std::size_t i = 0; i < config.ports.size(); ++i) {
        SectionFault fault;
        // The null section supplies no keys; only the port number, 1 to 4, differs.
        config.ports[i].source = defaultSourceType().read(
            nullptr, SectionContext{QString(), static_cast<int>(i + 1), builtInCallers()}, fault);
    }
    return config;
}

} // namespace quirofone::board
