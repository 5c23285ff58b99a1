#pragma once

// The project's own line receiver, as the board and bina-decode run it.

#include "decoder.h"

namespace fidelity {

class OurDecoder : public Decoder {
public:
    std::string name() const override { return "bina"; }
    bool supports(const Family&) const override { return true; }
    Decoded decode(const Samples& audio, const Family& family) override;
};

} // namespace fidelity
