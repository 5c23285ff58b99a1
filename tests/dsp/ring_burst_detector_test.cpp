// Rings in line audio: strong bursts of at least 400 ms ring, shorter or weaker ones do not,
// and no caller-ID signal, however strong, rings.

#include "quirofone/dsp/ring_burst_detector.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace quirofone::dsp {
namespace {

using Audio = std::vector<std::int16_t>;

// Grows the vector in place. resize fills the new samples with zeros and leaves what was already
// there, so calls can be chained to lay out a line.
void silence(Audio& a, int ms) {
    a.resize(a.size() + samplesFromMs(ms));
}

// A ring tone of `hz` at `dbm0`, or clipped to a square wave of full scale.
void ring(Audio& a, int ms, double hz = 25.0, double dbm0 = 0.0, bool clipped = false) {
    const double amplitude = sineAmplitude(dbm0);
    // The phase starts at zero on each call, so a burst begins at a zero crossing wherever it is
    // appended.
    for (std::size_t i = 0; i < samplesFromMs(ms); ++i) {
        const double v =
            std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kSampleRate);
        // Clipping keeps only the sign of the sine, so dbm0 has no effect on a clipped burst.
        a.push_back(static_cast<std::int16_t>(clipped ? (v >= 0 ? 32767 : -32767)
                                                      : std::lround(amplitude * v)));
    }
}

// Runs a fresh detector over the audio and drains it after each block. Nothing is flushed at the
// end, so audio needs trailing silence for the end of its last ring to be seen. block must not be
// 0, or the loop would not advance.
std::vector<RingBurstDetector::Change> changes(const Audio& a, std::size_t block) {
    RingBurstDetector d;
    std::vector<RingBurstDetector::Change> out;
    for (std::size_t at = 0; at < a.size(); at += block) {
        d.feed(std::span(a).subspan(at, std::min(block, a.size() - at)));
        for (RingBurstDetector::Change c; d.poll(c);)
            out.push_back(c);
    }
    return out;
}

// Counts only the changes that start a ring; the matching ends are skipped.
int rings(const Audio& a) {
    int n = 0;
    for (const auto& c : changes(a, 160))
        n += c.ringing ? 1 : 0;
    return n;
}

struct Case {
    const char* what;
    Audio audio;
    int rings;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    // make runs at once, between 200 ms of silence before and 500 ms after, so each burst has a
    // clear start and end.
    auto add = [&](const char* what, int expected, auto make) {
        Audio a;
        silence(a, 200);
        make(a);
        silence(a, 500);
        out.push_back({what, std::move(a), expected});
    };
    add("a 1 s ring", 1, [](Audio& a) { ring(a, 1000); });
    add("a 400 ms burst", 1, [](Audio& a) { ring(a, 400); });
    // Together with the 400 ms case this brackets the minimum length.
    add("a 350 ms burst", 0, [](Audio& a) { ring(a, 350); });
    add("a 100 ms click", 0, [](Audio& a) { ring(a, 100, 25.0, 3.0, true); });
    add("two rings of a cadence", 2, [](Audio& a) {
        ring(a, 1000);
        silence(a, 4000);
        ring(a, 1000);
    });
    add("16 Hz", 1, [](Audio& a) { ring(a, 1000, 16.0); });
    add("50 Hz", 1, [](Audio& a) { ring(a, 1000, 50.0); });
    add("clipped", 1, [](Audio& a) { ring(a, 1000, 25.0, 0.0, true); });
    // 6 dB down is about half the amplitude of the default 0 dBm0; length and frequency match the
    // 1 s ring, so level alone decides.
    add("a ring at -6 dBm0", 0, [](Audio& a) { ring(a, 1000, 25.0, -6.0); });
    // The strongest caller IDs: tones of -9 dBm0 each, an FSK carrier at -6 dBm0.
    for (const auto kind : {SignalKind{Signalling::Dtmf}, SignalKind{Signalling::Mf},
                            SignalKind{Signalling::Bell202, MessageFormat::Mdmf},
                            SignalKind{Signalling::V23, MessageFormat::Mdmf}}) {
        add(toString(kind.signalling), 0, [kind](Audio& a) {
            CallerIdSignalOptions options;
            options.levelDbm0 = kind.format == MessageFormat::None ? -9.0 : -6.0;
            const auto s = CallerIdSignal::render("11987654321", "JOSE DA SILVA", kind, options);
            a.insert(a.end(), s.begin(), s.end());
        });
    }
    return out;
}

TEST(RingBurstDetector, RingsForStrongBurstsOf400MsAndNothingElse) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rings(c.audio), c.rings);
    }
}

TEST(RingBurstDetector, ARingStartsWhenItHasLasted400MsAndEndsWithIt) {
    Audio a;
    silence(a, 1000);
    ring(a, 1000);
    silence(a, 1000);
    const auto c = changes(a, 160);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_TRUE(c[0].ringing);
    // 1000 ms of silence plus the 400 ms a burst must last gives 1400 ms: the change is stamped
    // when the burst qualifies, not at its onset.
    EXPECT_NEAR(static_cast<double>(c[0].sample), samplesFromMs(1400), samplesFromMs(30));
    EXPECT_FALSE(c[1].ringing);
    EXPECT_NEAR(static_cast<double>(c[1].sample), samplesFromMs(2000), samplesFromMs(50));
}

TEST(RingBurstDetector, WhatItFindsDoesNotDependOnTheBlocks) {
    Audio a;
    for (int i = 0; i < 3; ++i) {
        // Silences of 1500, 1537 and 1574 ms and rings of 420, 720 and 1020 ms put the edges at
        // different places within a block.
        silence(a, 1500 + 37 * i);
        ring(a, 420 + 300 * i);
    }
    silence(a, 500);
    // One block holding all the audio is the reference; three rings give three starts and three
    // ends.
    const auto whole = changes(a, a.size());
    ASSERT_EQ(whole.size(), 6u);
    for (const std::size_t block : {1u, 7u, 160u, 1000u}) {
        const auto got = changes(a, block);
        ASSERT_EQ(got.size(), whole.size()) << block;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sample, whole[i].sample) << block;
            EXPECT_EQ(got[i].ringing, whole[i].ringing) << block;
        }
    }
}

} // namespace
} // namespace quirofone::dsp
