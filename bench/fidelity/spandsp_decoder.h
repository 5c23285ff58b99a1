#pragma once

// spandsp's receivers, linked in: adsi_rx for the FSK caller-ID standards (Bell 202 CLASS,
// V.23 CLIP, the Japanese JCLIP) and for caller ID by DTMF; dtmf_rx, r2_mf_rx and bell_mf_rx
// for digits. Each runs with spandsp's own defaults.

#include "decoder.h"

namespace fidelity {

class SpandspDecoder : public Decoder {
public:
    std::string name() const override { return "spandsp"; }
    bool supports(const Family& family) const override;
    Decoded decode(const Samples& audio, const Family& family) override;
};

} // namespace fidelity
