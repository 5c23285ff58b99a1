#pragma once

// Signals of known content for the virtual exchange and for tests: caller-ID audio in every
// supported signalling (the noise under it is noise_generator.h, the ring cadence
// ring_cadence.h).
//
// Generators are set up once (that may allocate) and then stream int16 8 kHz audio block by
// block through generate(), without allocating.

#include "quirofone/dsp/caller_id.h"
#include "quirofone/dsp/tones.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirofone::dsp {

// What a signal carries its caller ID in: DTMF or MF digits in the chosen tone form, or an FSK
// message, single (SDMF, 0x04) or, for any other format, multiple data (MDMF, 0x80); NTT sends
// its own message (ntt_message.h), whatever the format.
struct SignalKind {
    Signalling signalling = Signalling::Dtmf;
    MessageFormat format = MessageFormat::None;
    friend auto operator<=>(const SignalKind&, const SignalKind&) = default;
};

// Whether the signal has room for the caller's name: only FSK's multiple data messages do
// (NTT's carries the number alone).
constexpr bool carriesName(SignalKind kind) {
    return (kind.signalling == Signalling::Bell202 || kind.signalling == Signalling::V23) &&
           kind.format != MessageFormat::Sdmf;
}

// How the digits of a tone-form caller ID are framed.
enum class ToneCallerIdForm : std::uint8_t {
    ANumberC,    // A[category]<number>C; absent number: B00 / B10 between A and C -> "AB00C"...
    ANumberHash, // A<number>#; absent number: D1# / D2# / D3#
    DNumberC,    // D<number>C
    NumberHash,  // <number>#
};

struct CallerIdSignalOptions {
    // DTMF/MF: level of the low tone; FSK: level of the carrier.
    double levelDbm0 = -10.0;
    // DTMF/MF: high tone level minus low tone level (dB).
    double twistDb = 0.0;
    // A transmitter's errors: the relative error of every tone's frequency (both of a digit's,
    // or FSK's mark and space) and of the FSK bit rate, e.g. 0.02 for 2 % high.
    double toneOffset = 0.0;
    double bitRateOffset = 0.0;
    // DTMF/MF digit and pause lengths.
    int toneMs = 70;
    int gapMs = 70;
    ToneCallerIdForm form = ToneCallerIdForm::ANumberC;
    char category = '\0'; // ANumberC only: sent right after 'A' when not '\0'
    MfFrequencies mfFrequencies = MfFrequencies::r2Forward();

    // Used when the number (name) is empty.
    AbsenceReason numberAbsence = AbsenceReason::Unavailable;
    AbsenceReason nameAbsence = AbsenceReason::None;
    std::string_view dateTime = "01011200"; // FSK MMDDHHMM; empty: not sent
    // FSK preamble: channel seizure (alternating bits, never sent with NTT), then mark bits,
    // then the message, then mark bits after it.
    int seizureBits = 300;
    int markBits = 180;
    int postMarkBits = 10;

    // Silence before and after the signal.
    int leadMs = 0;
    int tailMs = 0;
};

// The DTMF or MF symbols a tone-form caller ID is sent as: `number` framed in options.form, or
// when it is empty the form's code for options.numberAbsence.
std::string toneCallerIdSymbols(std::string_view number, const CallerIdSignalOptions& options);

// Streams one caller-ID signal.
class CallerIdSignal {
public:
    CallerIdSignal();
    CallerIdSignal(std::string_view number, std::string_view name, SignalKind kind,
                   const CallerIdSignalOptions& options = {});
    ~CallerIdSignal();
    CallerIdSignal(CallerIdSignal&&) noexcept;
    CallerIdSignal& operator=(CallerIdSignal&&) noexcept;

    // Prepares a new signal, dropping whatever was left of the previous one. Tone forms carry
    // digits and the framing symbols only; FSK carries up to 255 bytes of message.
    void start(std::string_view number, std::string_view name, SignalKind kind,
               const CallerIdSignalOptions& options = {});
    // Any FSK message, as it is (type, length, data and checksum, or NTT's whole frame), sent
    // with the preamble of the options; for message-waiting indications and other messages.
    void startMessage(std::span<const std::uint8_t> message, Signalling signalling,
                      const CallerIdSignalOptions& options = {});

    // Writes up to out.size() samples and returns how many; fewer (down to 0) at the end.
    std::size_t generate(std::span<std::int16_t> out);
    bool done() const;
    std::size_t totalSamples() const;
    std::size_t remainingSamples() const;

    // The whole signal at once.
    static std::vector<std::int16_t> render(std::string_view number, std::string_view name,
                                            SignalKind kind,
                                            const CallerIdSignalOptions& options = {});
    static std::vector<std::int16_t> renderMessage(std::span<const std::uint8_t> message,
                                                   Signalling signalling,
                                                   const CallerIdSignalOptions& options = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace quirofone::dsp
