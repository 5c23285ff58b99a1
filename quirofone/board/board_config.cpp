#include "quirofone/board/board_config.h"

namespace quirofone::board {

BoardConfig BoardConfig::embeddedDefault() {
    BoardConfig config;
    config.ports.resize(4);
    for (std::size_t i = 0; i < config.ports.size(); ++i)
        config.ports[i].exchange.seed = i + 1;
    return config;
}

} // namespace quirofone::board
