#pragma once

// One caller-ID receiver per line: everything that listens to a port's 8 kHz audio.
//
// It bundles the DTMF or MF digit detector (settings.toneSignalling), the parser of the caller-ID
// forms carried by those digits, the FSK caller-ID receiver (Bell 202 and V.23 are both
// listened for at once) and the silence detector, plus the ring detector fed with the line's
// ring state. The V.23 receiver also decodes Japanese caller ID (Signalling::Ntt). Audio goes in
// through feed() in blocks of any length; what was found comes out through poll(), each stamped
// with its sample time, in the order of the 20 ms of audio it was found in and by time (then
// kind) within those: the same events in the same order whatever the blocks. Each 20 ms (160
// samples from the first) is handed out once it is whole, so an event waits at most that long.
//
// Nothing is allocated per sample. Events are queued in a fixed ring (kEventCapacity unless told
// otherwise); when the caller does not poll, the oldest events are dropped (droppedEvents()
// counts them). Only the digit detector of the tone signalling chosen is kept.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/digit_detector.h"
#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/tones.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quirofone::dsp {

struct CallerIdReceiverSettings {
    // Largest level difference (dB) allowed between the two tones of a digit. The low tone
    // (DTMF row / lower MF tone) may be up to twist1Db louder than the high tone; the high tone
    // may be up to reverseTwistDb(twist1Db) louder than the low one. Larger is less strict.
    double twist1Db = 10.0;
    // Margin (dB) by which each of the two tones must exceed every other tone of its group
    // (DTMF: the other rows / columns; MF: the four other tones). Larger is stricter; 0 turns the
    // check off (the talk-off guards that do not depend on it stay on). The operator knows it as
    // "twist 2".
    double marginDb = 0.0;
    // The level (dBm0) under which the line counts as silent: a digit's two tones together
    // must be over it (at -30, tones of -32 dBm0 each pass).
    double silenceThresholdDbm0 = -30.0;
    // The digits listened for: Signalling::Mf for MF, anything else for DTMF.
    Signalling toneSignalling = Signalling::Dtmf;
    bool fskEnabled = true;

    MfFrequencies mfFrequencies = MfFrequencies::r2Forward();
    // Brazilian A<category><number>C: the first digit after 'A' is the caller's category.
    bool categoryDigit = false;
    // A tone-form caller ID that has not ended this long after its last digit's onset is
    // dropped; digits ended by '#' with no start symbol must begin within it of each other.
    int interDigitTimeoutMs = 500;
    // Silence is reported after this long below the threshold, and its end after this long
    // above it.
    int silenceOnMs = 300;
    int silenceOffMs = 20;
    // Weakest FSK carrier that is listened to.
    double fskMinLevelDbm0 = kFskMinLevelDbm0;
    // Ring bursts shorter than this are ignored, and so are gaps shorter than this within one.
    int ringDebounceMs = 100;
};

// reverseTwistDb(twist1Db), the high-tone-louder limit, is declared in digit_detector.h.

enum class CallerIdEventKind : std::uint8_t {
    Digit,            // digit: the character detected ('0'..'9', '*', '#', 'A'..'D')
    CallerId,         // callerId: a complete caller ID
    MalformedMessage, // error / signalling: an FSK message that was thrown away
    MessageWaiting,   // messageWaiting: a message-waiting indication (not a call)
    SilenceOn,        // the line went quiet (sample = first quiet sample)
    SilenceOff,       // the line is no longer quiet (sample = first loud sample)
    Ring,             // ringCount: one ring burst began (sample = its start)
};

struct CallerIdEvent {
    CallerIdEventKind kind = CallerIdEventKind::Digit;
    // Sample time (samples fed since construction or reset()) the event refers to: a digit's
    // onset, the end of a caller-ID signal, the start of a silence or of a ring.
    std::uint64_t sample = 0;
    char digit = '\0';
    CallerId callerId;
    MessageWaiting messageWaiting;
    MessageError error = MessageError::None;
    Signalling signalling = Signalling::Dtmf; // for MalformedMessage and MessageWaiting
    int ringCount = 0;                        // rings since reset()
};

const char* toString(CallerIdEventKind k);

class CallerIdReceiver {
public:
    static constexpr std::size_t kEventCapacity = 64;
    // What one chunk of kChunkSamples can queue at most: enough for a caller that polls after
    // every block of up to kChunkSamples.
    static constexpr std::size_t kChunkEvents = 16;
    static constexpr std::size_t kChunkSamples = 160;

    explicit CallerIdReceiver(const CallerIdReceiverSettings& settings = {},
                              std::size_t eventCapacity = kEventCapacity);
    ~CallerIdReceiver();
    CallerIdReceiver(CallerIdReceiver&&) noexcept;
    CallerIdReceiver& operator=(CallerIdReceiver&&) noexcept;
    CallerIdReceiver(const CallerIdReceiver&) = delete;
    CallerIdReceiver& operator=(const CallerIdReceiver&) = delete;

    // Takes effect from the next feed(). Changing the tone signalling or the MF set restarts the
    // digit detector and drops a tone-form caller ID in progress; the other settings keep state.
    void setSettings(const CallerIdReceiverSettings& settings);
    const CallerIdReceiverSettings& settings() const;

    // Any block length, including zero.
    void feed(std::span<const std::int16_t> samples);
    // The line's ring state from the current sample time on (call it between feed() calls).
    void setRingState(bool ringing);

    // Takes the oldest pending event; false when there is none.
    bool poll(CallerIdEvent& event);
    std::size_t pendingEvents() const;
    std::uint64_t droppedEvents() const;

    // Samples fed since construction or reset().
    std::uint64_t sampleTime() const;
    // Clears all detector state, pending events and the sample clock; keeps the settings.
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace quirofone::dsp
