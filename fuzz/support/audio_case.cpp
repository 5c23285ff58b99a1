/*
 * Turns a flat run of bytes into an AudioCase and writes a case back in the same layout. The bytes
 * carry no tags or offsets, so the order and range of each field in the reading half must match
 * the writing half; a change to one alone shifts everything after it.
 */
#include "fuzz/support/audio_case.h"

namespace bina::fuzz {

using quirofone::dsp::CallerIdReceiverSettings;
using quirofone::dsp::MfFrequencies;
using quirofone::dsp::Signalling;

namespace {

constexpr std::uint8_t kMf = 1, kFsk = 2, kCategory = 4, kR1 = 8, kOwnSet = 16;
constexpr std::size_t kMaxSteps = 16, kMaxBlocks = 16;
constexpr std::uint64_t kStepUnit = 8; // samples per unit of a step's distance

CallerIdReceiverSettings readSettings(ByteReader& in) {
    CallerIdReceiverSettings s;
    s.twist1Db = in.number(-10, 60);
    s.marginDb = in.number(-10, 40);
    s.silenceThresholdDbm0 = in.number(-130, 10);
    const std::uint8_t flags = in.u8();
    s.toneSignalling = (flags & kMf) ? Signalling::Mf : Signalling::Dtmf;
    s.fskEnabled = (flags & kFsk) != 0;
    s.categoryDigit = (flags & kCategory) != 0;
    s.mfFrequencies = (flags & kR1) ? MfFrequencies::r1() : MfFrequencies::r2Forward();
    // These values are in the input only when kOwnSet is set, and they replace whichever set kR1
    // chose.
    if (flags & kOwnSet)
        for (double& hz : s.mfFrequencies.hz)
            hz = in.number(0, 5000);
    s.interDigitTimeoutMs = in.integer(0, 5000);
    s.silenceOnMs = in.integer(0, 2000);
    s.silenceOffMs = in.integer(0, 2000);
    s.fskMinLevelDbm0 = in.number(-100, 10);
    s.ringDebounceMs = in.integer(0, 2000);
    return s;
}

void writeSettings(ByteWriter& out, const CallerIdReceiverSettings& s) {
    out.number(s.twist1Db, -10, 60);
    out.number(s.marginDb, -10, 40);
    out.number(s.silenceThresholdDbm0, -130, 10);
    const bool r1 = s.mfFrequencies == MfFrequencies::r1();
    // A set equal to r2Forward() raises neither flag, because the reader falls back on it.
    const bool own = !r1 && !(s.mfFrequencies == MfFrequencies::r2Forward());
    out.u8(static_cast<std::uint8_t>((s.toneSignalling == Signalling::Mf ? kMf : 0) |
                                     (s.fskEnabled ? kFsk : 0) | (s.categoryDigit ? kCategory : 0) |
                                     (r1 ? kR1 : 0) | (own ? kOwnSet : 0)));
    if (own)
        for (const double hz : s.mfFrequencies.hz)
            out.number(hz, 0, 5000);
    out.integer(s.interDigitTimeoutMs, 0, 5000);
    out.integer(s.silenceOnMs, 0, 2000);
    out.integer(s.silenceOffMs, 0, 2000);
    out.number(s.fskMinLevelDbm0, -100, 10);
    out.integer(s.ringDebounceMs, 0, 2000);
}

} // namespace

AudioCase AudioCase::read(ByteReader& in, std::size_t maxBlock) {
    AudioCase c;
    c.settings = readSettings(in);
    c.alternate = readSettings(in);
    std::uint64_t at = 0;
    // Any byte gives a valid count: 16 stays 16, 17 wraps to 0.
    for (std::size_t n = in.u8() % (kMaxSteps + 1); n > 0; --n) {
        // Each distance counts from the previous step, so times never decrease, which play()
        // relies on.
        at += in.u16() * kStepUnit;
        c.steps.push_back({at, static_cast<Change>(in.u8() % 4)});
    }
    // The result is 0 to maxBlock; play() copes with zeros as long as one block is longer.
    for (std::size_t n = in.u8() % (kMaxBlocks + 1); n > 0; --n)
        c.blocks.push_back(static_cast<std::uint16_t>(in.u16() % (maxBlock + 1)));
    c.audio = in.samples();
    return c;
}

void AudioCase::write(ByteWriter& out) const {
    writeSettings(out, settings);
    writeSettings(out, alternate);
    // At most kMaxSteps steps survive a round trip, since the reader takes this count modulo 17.
    out.u8(static_cast<std::uint8_t>(steps.size()));
    std::uint64_t at = 0;
    for (const Step& s : steps) {
        out.u16(static_cast<std::uint16_t>((s.at - at) / kStepUnit));
        // Follows the rounded time the reader will rebuild, so rounding doesn't add up. Steps at
        // 12 and 24 are written as 1 and 2 units and read back as 8 and 24; counting from 12 would
        // give 16 for the second.
        at += (s.at - at) / kStepUnit * kStepUnit;
        out.u8(static_cast<std::uint8_t>(s.change));
    }
    out.u8(static_cast<std::uint8_t>(blocks.size()));
    for (const std::uint16_t b : blocks)
        out.u16(b);
    out.samples(audio);
}

} // namespace bina::fuzz
