#pragma once

// FSK caller-ID receiver for one modem, Bell 202 or V.23 (on V.23 also Japanese caller ID): a
// mark gate of its own (fsk_mark_gate.h) and the modem's receiver behind it
// (fsk_modem_receiver.h, which says what it takes for a message). A line that listens to both
// modems shares one gate between their receivers instead (caller_id_receiver.h).

#include "quirofone/dsp/fsk_mark_gate.h"
#include "quirofone/dsp/fsk_modem_receiver.h"

#include <span>

namespace quirofone::dsp {

class FskCallerIdReceiver {
public:
    explicit FskCallerIdReceiver(Signalling standard, double minLevelDbm0 = kFskMinLevelDbm0)
        : gate_(minLevelDbm0)
        , modem_(standard, minLevelDbm0) {}
    void reset() {
        gate_.reset();
        modem_.reset();
    }
    Signalling standard() const { return modem_.standard(); }

    void feed(std::span<const std::int16_t> samples) {
        while (!samples.empty()) {
            // Up to the end of the gate's block at most, so that its verdict comes at the
            // block's last sample whatever the block sizes fed.
            const std::size_t n = gate_.feed(samples);
            modem_.follow(gate_, samples.first(n));
            samples = samples.subspan(n);
        }
    }
    bool poll(FskMessageResult& result) { return modem_.poll(result); }
    // Samples fed since construction or reset().
    std::uint64_t sampleTime() const { return gate_.time(); }
    // Whether the demodulator is running and hears a carrier.
    bool carrier() const { return modem_.carrier(); }
    bool demodulating() const { return modem_.demodulating(); }

private:
    FskMarkGate gate_;
    FskModemReceiver modem_;
};

} // namespace quirofone::dsp
