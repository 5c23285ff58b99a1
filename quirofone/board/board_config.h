#pragma once

#include "quirofone/board/source_type.h"

#include <QString>

#include <memory>
#include <vector>

namespace quirofone::board {

// What a port has on its line, as the configuration says.
struct PortConfig {
    std::shared_ptr<const SourceConfig> source;

    // The settings of a port whose source reads an `S`; null for another kind of source.
    template <class S> const S* settings() const {
        const auto* typed = dynamic_cast<const SourceSettings<S>*>(source.get());
        return typed ? &typed->settings() : nullptr;
    }
};

struct BoardConfig {
    QString file; // the file it came from; empty for the embedded default
    std::vector<PortConfig> ports;

    // 4 ports, each with a simulated exchange of its own seed.
    static BoardConfig embeddedDefault();
};

} // namespace quirofone::board
