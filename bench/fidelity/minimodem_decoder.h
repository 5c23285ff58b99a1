#pragma once

// minimodem's caller-ID mode, run as a program on a WAV file: Bell 202 SDMF and MDMF caller
// ID (V.23's tones fall within its filters too). It has no message waiting, no Japanese
// format and no tone signalling.

#include "decoder.h"
#include "host.h"

namespace fidelity {

class MinimodemDecoder : public Decoder {
public:
    explicit MinimodemDecoder(const TempDir& dir)
        : dir_(dir) {}
    std::string name() const override { return "minimodem"; }
    bool supports(const Family& family) const override;
    Decoded decode(const Samples& audio, const Family& family) override;

private:
    const TempDir& dir_;
};

// Its output, read: exposed for the parse alone.
Decoded parseMinimodem(const std::string& output);

} // namespace fidelity
