#pragma once

// FSK caller-ID receiver for one standard: demodulator, asynchronous 8N1 framing, and the
// message layer (caller_id_message.h).
//
// A message is only looked for after a mark of at least 30 bits that the demodulator confirmed
// as this standard's mark tone, so the seizure's 0x55 characters, noise and the other
// standard's signal do not start one. The message then runs to its announced length; if the
// carrier drops, a character has no stop bit, or no character comes for 30 bit times first, it
// is reported Truncated.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/fixed_queue.h"
#include "quirofone/dsp/fsk.h"

#include <array>
#include <span>

namespace quirofone::dsp {

struct FskMessageResult {
    MessageError error = MessageError::None;
    CallerId callerId;        // complete when error == None, else empty
    std::uint64_t sample = 0; // when the message ended (or was given up)
    std::array<std::uint8_t, kMaxMessageBytes> raw{};
    std::size_t rawSize = 0;
};

class FskCallerIdReceiver {
public:
    explicit FskCallerIdReceiver(Signalling standard, double minLevelDbm0 = -48.0);
    void reset();
    Signalling standard() const { return demod_.standard(); }

    void feed(std::span<const std::int16_t> samples);
    bool poll(FskMessageResult& result) { return results_.pop(result); }
    std::uint64_t sampleTime() const { return demod_.sampleTime(); }
    bool carrier() const { return demod_.carrier(); }

private:
    void onBit(int bit);
    void onByte(std::uint8_t b);
    void finish(MessageError error);

    FskDemodulator demod_;
    // Framing.
    int bitIndex_ = -1; // -1: waiting for a start bit
    std::uint8_t shift_ = 0;
    int ones_ = 0; // ones since the last character or zero
    bool armed_ = false;
    // Message.
    bool inMessage_ = false;
    std::array<std::uint8_t, kMaxMessageBytes> buf_{};
    std::size_t size_ = 0;
    detail::FixedQueue<FskMessageResult, 4> results_;
};

} // namespace quirofone::dsp
