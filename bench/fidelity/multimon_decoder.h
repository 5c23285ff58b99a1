#pragma once

// multimon-ng, run as a program on a raw file at its input rate (22050 Hz): its DTMF
// demodulator for digits and caller ID by DTMF, its CLIPFSK demodulator for MDMF caller ID
// and message waiting (Bell 202 and V.23 both fall within its filters). It has no receiver
// for SDMF, the Japanese format or MF.

#include "decoder.h"
#include "host.h"

namespace fidelity {

class MultimonDecoder : public Decoder {
public:
    explicit MultimonDecoder(const TempDir& dir)
        : dir_(dir) {}
    std::string name() const override { return "multimon-ng"; }
    bool supports(const Family& family) const override;
    Decoded decode(const Samples& audio, const Family& family) override;

private:
    const TempDir& dir_;
};

// Its output, read: exposed for the parse alone.
Decoded parseMultimon(const std::string& output);

} // namespace fidelity
