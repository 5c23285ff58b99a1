#pragma once

// The encoding behind bina-encode, kept apart from main() so tests can drive it: a caller-ID
// line signal made with the dsp generators, written to any format libsndfile writes.

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/sample_rate.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace bina::tools {

struct EncodeOptions {
    quirofone::dsp::SignalKind kind{quirofone::dsp::Signalling::Dtmf};
    std::string number; // empty: absent, for signal.numberAbsence
    // FSK only: a message-waiting indication, on or off, in place of the caller ID.
    std::optional<bool> messageWaiting;
    std::string name;
    std::string dateTime; // FSK MMDDHHMM; empty: not sent
    // Level, twist, tone and bit-rate errors, tone form, MF set, absence reason.
    quirofone::dsp::CallerIdSignalOptions signal;
    std::optional<double> noiseDbm0; // over the whole line
    int ringsBefore = 0;             // the caller ID in the pause after the last of these
    int ringsAfter = 0;
    int sampleRate = quirofone::dsp::kSampleRate; // of the file
};

// The line at 8 kHz: half a second of quiet, the rings before, the caller ID (or the
// message-waiting indication), the rings after
// (each ring 1 s of 25 Hz ringing, then 4 s of pause), and noise over it all.
struct LineSignal {
    std::vector<std::int16_t> samples;
    std::size_t callerIdStart = 0, callerIdEnd = 0;
    std::vector<std::size_t> ringStarts;
};
LineSignal encodeLine(const EncodeOptions& options);

// The whole tool: parses arguments, encodes, writes the file ("-": a WAV on `out`) and, for a
// file, says on `out` what is where in it. Returns the exit status.
int runEncode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace bina::tools
