#pragma once

// What listens to one modem, Bell 202 or V.23, behind a mark gate (fsk_mark_gate.h) that may be
// shared with the other modem's: the demodulator, the character decoder
// (fsk_character_decoder.h) and the message layers (caller_id_message.h; on V.23 also Japanese
// caller ID, ntt_message.h). fsk_caller_id_receiver.h puts one behind a gate of its own.
//
// The demodulator runs only from a steady mark of its modem on (as the gate sees it) until the
// line has been quiet of it, with no message going on, for a few blocks; when it starts it is
// first given the 60 ms the gate kept, so nothing of the mark before a message is lost, seizure
// or none. It is started late, once a mark is long enough to arm a message (or the gate could
// give it no more), and then given everything from 60 ms before the mark's first block: until
// then nothing it decides could come to anything, and a lone block of mark, as a message's
// trailing mark, then costs nothing.
//
// A message is only looked for after a mark of at least two blocks (20 ms), so the seizure's
// 0x55 characters, noise and the other modem's signal do not start one; the seizure teaches the
// character decoder the bit rate. The message starts with the first character after the mark
// that is a type this receiver decodes (anything else is left alone, and no message is
// reported) and that comes out of the mark as strong as it (noise after a tone, or the start
// of something louder, is no message), and runs to its announced length (NTT: to its DLE ETX
// and CRC). If the carrier
// drops, a character has no stop bit, or no character comes for 30 bit times first, it is
// reported Truncated. Everything happens at the sample it happens at: how the audio is cut into
// blocks changes nothing.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/fixed_queue.h"
#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/fsk_character_decoder.h"
#include "quirofone/dsp/fsk_mark_gate.h"
#include "quirofone/dsp/ntt_message.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <span>

namespace quirofone::dsp {

// The longest message either framing sends.
inline constexpr std::size_t kMaxFskMessageBytes = std::max(kMaxMessageBytes, kMaxNttMessageBytes);

struct FskMessageResult {
    MessageError error = MessageError::None;
    MessageType type = MessageType::CallerId;
    CallerId callerId;             // when a caller ID was taken, else empty
    MessageWaiting messageWaiting; // when a message-waiting indication was
    Signalling signalling = Signalling::Bell202;
    std::uint64_t sample = 0; // when the message ended (or was given up)
    std::array<std::uint8_t, kMaxFskMessageBytes> raw{};
    std::size_t rawSize = 0;
};

class FskModemReceiver {
public:
    explicit FskModemReceiver(Signalling standard, double minLevelDbm0 = kFskMinLevelDbm0);
    // With the gate's reset: sample times are the gate's.
    void reset();
    Signalling standard() const { return demod_.standard(); }

    // The samples `gate` took in its latest feed(), once it took them.
    void follow(const FskMarkGate& gate, std::span<const std::int16_t> taken);
    bool poll(FskMessageResult& result) { return results_.pop(result); }
    bool pending() const { return results_.size() > 0; }
    // Whether the demodulator is running and hears a carrier.
    bool carrier() const { return active_ && demod_.carrier(); }
    bool demodulating() const { return active_; }
    // Whether a message has begun and is not yet over.
    bool inMessage() const { return inMessage_; }

private:
    enum class Protocol : std::uint8_t { Classic, Ntt };

    void blockEnded(const FskMarkGate& gate);
    // Kept out of line, away from the few steps each block takes.
    [[gnu::noinline]] void start(const FskMarkGate& gate);
    void demodulate(std::span<const std::int16_t> x);
    void onRun(std::span<const float> soft, std::span<const std::uint8_t> carrier);
    // Tells the decoder which bytes are likely next.
    void expectNext();
    FskCharacterDecoder::Verdict onCharacter(const FskCharacterDecoder::Character& c);
    void finish(MessageError error, std::uint64_t demodSample);

    std::bitset<256> firstBytes_; // what a message can start with
    FskDemodulator demod_;
    FskCharacterDecoder decoder_;
    bool active_ = false;
    bool pending_ = false;        // would be running, and is started once it matters
    std::uint64_t demodBase_ = 0; // receiver time of the demodulator's first sample
    std::uint64_t lastMarkBlock_ = 0;
    bool carrierWas_ = false;
    // Message.
    bool armed_ = false;
    bool inMessage_ = false;
    Protocol protocol_ = Protocol::Classic;
    std::uint64_t idleUntil_ = 0; // demodulator time by which the next character must start
    std::array<std::uint8_t, kMaxFskMessageBytes> buf_{};
    std::size_t size_ = 0;
    detail::FixedQueue<FskMessageResult, 4> results_;
};

} // namespace quirofone::dsp
