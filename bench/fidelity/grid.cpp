/*
 * Builds the list of signal families the decoders are compared on. Each group method adds rows; a
 * row holds a generator and perhaps an impairment, closures that run after the list is built and
 * take their parameter from the case index and their random choices from the case seed. Apart from
 * talk-off, generators pad the audio with silence, and impairments then work on the padded audio.
 * Some closures hold references to the temporary directory or the talk-off material, so both must
 * outlive the returned list.
 */
#include "grid.h"

#include "line_effects.h"
#include "rng.h"
#include "signals.h"
#include "sox.h"

#include <spandsp.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace fidelity {

using namespace quirofone::dsp;

namespace {

// In seconds: 2400 zero samples before the signal and 5600 after it, at 8 kHz.
constexpr double kLead = 0.3, kTail = 0.7;
constexpr std::string_view kDtmfKeys = "0123456789*#ABCD";
constexpr std::string_view kR2Symbols = "1234567890ABCD#";

// The silence is exact zeros, which activeLevelDbm0 skips, so an impairment that sets noise by the
// active level measures the signal alone and the padding does not dilute it.
Samples padded(const Samples& x) {
    Samples y;
    appendSilence(y, kLead);
    append(y, x);
    appendSilence(y, kTail);
    return y;
}

// Ten or eleven digits: one from 1 to 9, then nine or ten more, so a number never begins with 0.
std::string number(Rng& r) {
    return r.draw("123456789", 1) + r.draw("0123456789", 9 + r.below(2));
}

std::string name(Rng& r) {
    return r.pick<std::string>({"MARIA DA SILVA", "Joao Souza", "Susan Jones", "Cell Phone   AZ",
                                "ANA PAULA", "JOSE CARLOS", "WIRELESS CALLER", "admin"});
}

// Month, day, hour and minute, two digits each; 3 April 09:05 is 04030905. Days stop at 28 so that
// each month has them.
std::string dateTime(Rng& r) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%02d%02d", 1 + r.below(12), 1 + r.below(28),
                  r.below(24), r.below(60));
    return buf;
}

// Walks down from the end, swapping each place with one at or before it, so no symbol is lost or
// doubled and a row that uses it tests the whole set.
std::string shuffled(std::string_view symbols, Rng& r) {
    std::string s(symbols);
    for (std::size_t i = s.size(); i > 1; --i)
        std::swap(s[i - 1], s[static_cast<std::size_t>(r.below(static_cast<int>(i)))]);
    return s;
}

// The format must take exactly one double, and text beyond 63 characters is cut. Labels with two
// values join two calls; an int is converted by the parameter, so %.0f suits it too.
std::string fmt(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// A negative whole number with the typographic minus of the other rows' names.
std::string minus(double v) {
    return (v < 0 ? "−" : "") + fmt("%.0f", std::abs(v));
}

// Walks the table by case index and starts over at its end: with 16 values, case 17 takes
// values[1]. A row covers its table evenly when its case count is a multiple of the table's size.
template <class T, std::size_t N> T param(const T (&values)[N], const CaseContext& c) {
    return values[static_cast<std::size_t>(c.index) % N];
}

int adsiStandard(FskModem m) {
    return m == FskModem::Bell202 ? ADSI_STANDARD_CLASS : ADSI_STANDARD_CLIP;
}

Listen fskListen(FskModem m, bool mdmf) {
    if (m == FskModem::Bell202)
        return mdmf ? Listen::Bell202Mdmf : Listen::Bell202Sdmf;
    return mdmf ? Listen::V23Mdmf : Listen::V23Sdmf;
}

const char* modemName(FskModem m, bool mdmf) {
    if (m == FskModem::Bell202)
        return mdmf ? "Bell 202 MDMF" : "Bell 202 SDMF";
    return mdmf ? "V.23 MDMF" : "V.23 SDMF";
}

// A caller ID through spandsp's adsi_tx, at a level; the content drawn from the case's seed.
Signal adsiCaller(FskModem m, bool mdmf, double levelDbm0, Rng& r) {
    // Braced values are evaluated left to right, so the number is drawn before the name; another
    // order would give the same seed other content. SDMF sends no name, and the empty one tells
    // the judge not to compare it.
    Content sent{number(r), mdmf ? name(r) : std::string(), {}};
    Samples x = adsiTx(adsiStandard(m), callerIdMessage(mdmf, dateTime(r), sent.number, sent.name));
    setActiveLevel(x, levelDbm0);
    return {padded(x), sent, fmt("%.1f dBm0", levelDbm0)};
}

using Impairment = std::function<void(Samples&, const CaseContext&)>;

// The values must stand in the order of Family's fields. Without an impairment the function is
// empty, and calling an empty std::function throws, so it has to be tested first.
Family family(std::string name, Listen l, Expect e, int cases,
              std::function<Signal(const CaseContext&)> generator, Impairment impairment = {},
              CallerIdReceiverSettings settings = windowDefaults()) {
    return {std::move(name), l, e, cases, std::move(generator), std::move(impairment), settings};
}

Impairment noiseAtSnr(double snrDb) {
    // snrDb is copied into the closure, which outlives this call. The noise takes the case's own
    // seed, so the same case gets the same noise again.
    return [snrDb](Samples& x, const CaseContext& c) {
        addNoiseAtSnr(x, snrDb, c.seed);
    };
}

// The threshold is set here as well, so a new default in windowDefaults does not reach the rows
// that use mf().
CallerIdReceiverSettings mf(double thresholdDbm0 = -30.0) {
    CallerIdReceiverSettings s = windowDefaults();
    s.toneSignalling = Signalling::Mf;
    s.silenceThresholdDbm0 = thresholdDbm0;
    return s;
}

CallerIdReceiverSettings threshold(double dbm0) {
    CallerIdReceiverSettings s = windowDefaults();
    s.silenceThresholdDbm0 = dbm0;
    return s;
}

// Brazilian DTMF caller IDs from dtmf_tx, from `top` down to `top` - 12 dBm0 per tone, 50..70 ms
// on and off.
std::function<Signal(const CaseContext&)> dtmfCallers(int top = -8) {
    return [top](const CaseContext& c) {
        Rng r(c.seed);
        Content sent{number(r), {}, {}};
        const int level = top - r.below(13);
        return Signal{padded(dtmfTx("A" + sent.number + "C", level, 0, 50 + 10 * r.below(3),
                                    50 + 10 * r.below(3))),
                      sent, fmt("%.0f dBm0 per tone", level)};
    };
}

// --- the families, in groups --------------------------------------------------------------

struct Grid {
    // References, not copies: the closures bind to what these refer to, and not to the Grid, which
    // is gone when grid() returns.
    const TempDir& dir;
    Material& material;
    std::vector<Family> families;

    void add(Family f) { families.push_back(std::move(f)); }
    void fskTiming();
    void fskLevelAndNoise();
    void fskContent();
    void toneDigits();
    void toneLines();
    void ourGenerators();
    void talkOff();
};

void Grid::fskTiming() {
    // Sixteen rates for 32 cases, so each rate comes up twice in a row of the table.
    static constexpr double kRates[] = {-7, -6, -5, -4, -3, -2, -1, -0.5, 0.5, 1, 2, 3, 4, 5, 6, 7};
    for (const FskModem m : {FskModem::Bell202, FskModem::V23}) {
        for (const bool mdmf : {true, false}) {
            add(family(std::string("FSK bit rate ±0.5…±7 %, ") + modemName(m, mdmf),
                       fskListen(m, mdmf), Expect::Caller, 32, [m, mdmf](const CaseContext& c) {
                           Rng r(c.seed);
                           const double rate = param(kRates, c);
                           Content sent{number(r), mdmf ? name(r) : std::string(), {}};
                           // fskTx is given the finished message, so the checksum is added here;
                           // the adsiTx paths pass theirs without one. The rate goes on as a
                           // fraction, 7 % as 0.07.
                           const Bytes message = withChecksum(
                               callerIdMessage(mdmf, dateTime(r), sent.number, sent.name));
                           return Signal{padded(fskTx(m, message, r.uniform(-20, -8), rate / 100)),
                                         sent, fmt("bit rate %+.1f %%", rate)};
                       }));
        }
    }
    // A real exchange's clock: tones and bit rate fast together, through a telephone band,
    // over a quiet line.
    static constexpr double kFast[] = {1.0, 1.25, 1.5, 1.75, 2.0};
    add(family(
        "Landline-like Bell 202 MDMF, 1–2 % fast", Listen::Bell202Mdmf, Expect::Caller, 20,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Signal s = adsiCaller(FskModem::Bell202, true, r.uniform(-25, -12), r);
            s.label += fmt(", %.2f %% fast", param(kFast, c));
            return s;
        },
        [&dir = dir](Samples& x, const CaseContext& c) {
            // speed shifts tones and bit rate together, and rate brings the result back to 8 kHz;
            // 1.25 % needs all four decimals, 1.0125. The noise comes after the band filter, so it
            // stays full-band, about 40 dB or more under a signal made at -25 to -12 dBm0.
            const std::string speed = fmt("%.4f", 1 + param(kFast, c) / 100);
            if (auto y = soxEffects(dir, x, {"speed", speed, "sinc", "300-3400", "rate", "8000"}))
                x = std::move(*y);
            addNoise(x, -65, c.seed);
        }));
}

void Grid::fskLevelAndNoise() {
    static constexpr double kLevels[] = {-5, -10, -15, -20, -25, -30, -35, -40, -45};
    static constexpr double kSnrs[] = {20, 15, 12, 10, 8};
    static constexpr double kFloor[] = {-50, -55};
    const std::pair<FskModem, bool> kinds[] = {
        {FskModem::Bell202, true}, {FskModem::Bell202, false}, {FskModem::V23, true}};
    for (const auto& kind : kinds) {
        // Named apart: clang 14 cannot capture a structured binding.
        const FskModem m = kind.first;
        const bool mdmf = kind.second;
        add(family(std::string("FSK levels −5…−45 dBm0, ") + modemName(m, mdmf), fskListen(m, mdmf),
                   Expect::Caller, 27, [m, mdmf](const CaseContext& c) {
                       Rng r(c.seed);
                       return adsiCaller(m, mdmf, param(kLevels, c), r);
                   }));
        add(family(
            std::string("FSK noise, S/N 8…20 dB, ") + modemName(m, mdmf), fskListen(m, mdmf),
            Expect::Caller, 30,
            [m, mdmf](const CaseContext& c) {
                Rng r(c.seed);
                Signal s = adsiCaller(m, mdmf, r.uniform(-30, -10), r);
                // The generator and the impairment index kSnrs with the same case, so label and
                // noise agree: case 7 takes kSnrs[2], 12 dB, in both.
                s.label += fmt(", S/N %.0f dB", param(kSnrs, c));
                return s;
            },
            [](Samples& x, const CaseContext& c) { addNoiseAtSnr(x, param(kSnrs, c), c.seed); }));
    }
    for (const FskModem m : {FskModem::Bell202, FskModem::V23}) {
        add(family(std::string("FSK at −50 and −55 dBm0, noise-free, ") + modemName(m, true),
                   fskListen(m, true), Expect::Caller, 14, [m](const CaseContext& c) {
                       Rng r(c.seed);
                       return adsiCaller(m, true, param(kFloor, c), r);
                   }));
    }
    // The ratio is fixed for a whole row here, unlike above, where it changes from case to case,
    // so the row's result belongs to one ratio.
    for (const double snr : {6.0, 4.0}) {
        for (const FskModem m : {FskModem::Bell202, FskModem::V23}) {
            add(family(
                fmt("FSK at S/N %.0f dB, ", snr) + modemName(m, true), fskListen(m, true),
                Expect::Caller, 20,
                [m](const CaseContext& c) {
                    Rng r(c.seed);
                    return adsiCaller(m, true, r.uniform(-30, -10), r);
                },
                noiseAtSnr(snr)));
        }
    }
}

void Grid::fskContent() {
    add(family("Number field with letters (\"VFAX\"), Bell 202 MDMF", Listen::Bell202Mdmf,
               Expect::Caller, 10, [](const CaseContext& c) {
                   Rng r(c.seed);
                   static constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
                   // Case 0 is always VFAX, odd cases send three to six letters, and the other
                   // even cases two letters and four digits.
                   Content sent{c.index == 0  ? std::string("VFAX")
                                : c.index % 2 ? r.draw(kUpper, 3 + r.below(4))
                                              : r.draw(kUpper, 2) + r.draw("0123456789", 4),
                                name(r),
                                {}};
                   Samples x = adsiTx(ADSI_STANDARD_CLASS,
                                      callerIdMessage(true, dateTime(r), sent.number, sent.name));
                   setActiveLevel(x, r.uniform(-25, -10));
                   return Signal{padded(x), sent, "number " + sent.number};
               }));
    const std::pair<FskModem, bool> waiting[] = {
        {FskModem::Bell202, true}, {FskModem::Bell202, false}, {FskModem::V23, true}};
    for (const auto& kind : waiting) {
        // Named apart: clang 14 cannot capture a structured binding.
        const FskModem m = kind.first;
        const bool mdmf = kind.second;
        add(family(std::string("Message waiting (") + (mdmf ? "MDMF 0x82" : "SDMF 0x06") + "), " +
                       modemName(m, mdmf),
                   fskListen(m, mdmf), Expect::MessageWaiting, 10, [m, mdmf](const CaseContext& c) {
                       Rng r(c.seed);
                       // Even cases turn the indicator on and odd ones off, yet both expect a
                       // message waiting: the row asks that the message is heard, whatever its
                       // state. There is no content to compare.
                       const bool on = c.index % 2 == 0;
                       Samples x =
                           adsiTx(adsiStandard(m), messageWaitingMessage(mdmf, on, dateTime(r)));
                       setActiveLevel(x, r.uniform(-25, -10));
                       return Signal{padded(x), {}, on ? "indicator on" : "indicator off"};
                   }));
    }
    add(family("Japanese caller ID (NTT)", Listen::Ntt, Expect::Caller, 10,
               [](const CaseContext& c) {
                   Rng r(c.seed);
                   // Appended: GCC 12 at -O3 warns falsely (-Wrestrict) on "0" + a string.
                   Content sent{"0", {}, {}};
                   sent.number += r.draw("0123456789", 10);
                   Samples x = jclipTx(sent.number);
                   setActiveLevel(x, r.uniform(-25, -10));
                   return Signal{padded(x), sent, "number " + sent.number};
               }));
    // A line hit: one bit of the body flipped after the checksum was made.
    for (const auto& kind : waiting) {
        // Named apart: clang 14 cannot capture a structured binding.
        const FskModem m = kind.first;
        const bool mdmf = kind.second;
        add(family(std::string("Bad checksum (must be silent), ") + modemName(m, mdmf),
                   fskListen(m, mdmf), Expect::Silence, 10, [m, mdmf](const CaseContext& c) {
                       Rng r(c.seed);
                       Bytes message = withChecksum(
                           callerIdMessage(mdmf, dateTime(r), number(r), mdmf ? name(r) : ""));
                       // Leaves out the first two bytes and the last, the checksum: with 20 bytes,
                       // below(17) gives 0 to 16 and at runs from 2 to 18. The message must be
                       // longer than 3 bytes. One flipped bit changes the byte sum by 1 to 128,
                       // never a multiple of 256, so the checksum cannot still match.
                       const int at = 2 + r.below(static_cast<int>(message.size()) - 3);
                       const int bit = r.below(8);
                       message[static_cast<std::size_t>(at)] ^= static_cast<std::uint8_t>(1 << bit);
                       return Signal{padded(fskTx(m, message, r.uniform(-25, -10), 0)),
                                     {},
                                     fmt("byte %.0f", at) + fmt(" bit %.0f", bit)};
                   }));
    }
}

void Grid::toneDigits() {
    add(family("Brazilian DTMF A…C at S/N 6 dB", Listen::DtmfCallerId, Expect::Caller, 40,
               dtmfCallers(), noiseAtSnr(6)));
    add(family(
        "DTMF digits at S/N 6 dB", Listen::DtmfDigits, Expect::Digits, 40,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Content sent{{}, {}, r.draw(kDtmfKeys, 12)};
            const int level = -8 - r.below(13);
            return Signal{
                padded(dtmfTx(sent.digits, level, 0, 50 + 10 * r.below(3), 50 + 10 * r.below(3))),
                sent, fmt("%.0f dBm0 per tone", level)};
        },
        noiseAtSnr(6)));

    struct Floor {
        double level;
        double threshold;
    };
    // A level at the threshold, one 2 dB under it, and one 3 dB above a lowered threshold. All
    // three still expect every digit, so the tone just under the threshold has to be read too.
    for (const Floor f : {Floor{-30, -30}, Floor{-32, -30}, Floor{-45, -48}}) {
        const std::string at =
            " at " + minus(f.level) + " dBm0 per tone, threshold " + minus(f.threshold);
        add(family(
            "DTMF" + at, Listen::DtmfDigits, Expect::Digits, 10,
            [f](const CaseContext& c) {
                Rng r(c.seed);
                Content sent{{}, {}, shuffled(kDtmfKeys, r)};
                return Signal{
                    padded(dtmfTx(sent.digits, static_cast<int>(f.level), 0, 70, 70)), sent, {}};
            },
            {}, threshold(f.threshold)));
        add(family(
            "R2 MF" + at, Listen::R2Digits, Expect::Digits, 10,
            [f](const CaseContext& c) {
                Rng r(c.seed);
                Content sent{{}, {}, shuffled(kR2Symbols, r)};
                Samples x = r2Tx(sent.digits, 70, 70);
                // setActiveLevel measures both tones together, and two equal tones have twice the
                // power of one, 3.01 dB more: -30 per tone is set as -26.99. dtmfTx takes its
                // level per tone and needs no such step.
                setActiveLevel(x, f.level + 3.01); // two tones
                return Signal{padded(x), sent, {}};
            },
            {}, mf(f.threshold)));
    }

    // Within the tolerance every DTMF receiver must accept.
    static constexpr std::pair<double, double> kOffsets[] = {
        {1.5, 1.5}, {-1.5, -1.5}, {1.5, -1.5}, {-1.5, 1.5}, {1.5, 0}, {0, -1.5}, {1, 1}, {-1, -1}};
    add(family("DTMF frequency offsets within ±1.5 % (our generator)", Listen::DtmfDigits,
               Expect::Digits, 8, [](const CaseContext& c) {
                   Rng r(c.seed);
                   // The table is in percent and the options take fractions, so 1.5 becomes 0.015.
                   // Its pairs move the two tones the same way, opposite ways, and one at a time.
                   const auto [low, high] = param(kOffsets, c);
                   DigitToneOptions o;
                   o.levelDbm0 = -10;
                   o.lowOffset = low / 100;
                   o.highOffset = high / 100;
                   Content sent{{}, {}, shuffled(kDtmfKeys, r)};
                   return Signal{padded(ourDigits(sent.digits, o)), sent,
                                 fmt("low %+.1f %%", low) + fmt(", high %+.1f %%", high)};
               }));
    // Inside the window's limits: the low tone up to 10 dB louder, the high one up to 6.
    static constexpr int kTwists[] = {-9, -7, -5, -3, 0, 3, 5};
    add(family("DTMF twist −9…+5 dB (window allows −10…+6)", Listen::DtmfDigits, Expect::Digits, 14,
               [](const CaseContext& c) {
                   Rng r(c.seed);
                   // Negative means the low tone is the louder. The values stop 1 dB short of the
                   // window's limit at both ends.
                   const int twist = param(kTwists, c);
                   Content sent{{}, {}, shuffled(kDtmfKeys, r)};
                   return Signal{padded(dtmfTx(sent.digits, -12, twist, 70, 70)), sent,
                                 fmt("twist %+.0f dB", twist)};
               }));
    add(family(
        "R1 MF digits at S/N 20 dB (receiver set to R1)", Listen::R1Digits, Expect::Digits, 10,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Content sent{{}, {}, shuffled("1234567890", r)};
            Samples x = r1Tx(sent.digits);
            setActiveLevel(x, r.uniform(-20, -8));
            return Signal{padded(x), sent, {}};
        },
        noiseAtSnr(20),
        [] {
            // Run on the spot, so the family gets finished settings: those of mf(), with the R1
            // frequencies put in.
            CallerIdReceiverSettings s = mf();
            s.mfFrequencies = MfFrequencies::r1();
            return s;
        }()));
}

void Grid::toneLines() {
    // One-pole low-passes at these corners: poles at 0.97, 0.98 and 0.99 of the line rate.
    static constexpr int kCornersHz[] = {39, 26, 13};
    add(family("Brazilian DTMF A…C in brown-ish noise (one pole at 13…39 Hz), S/N 10 dB",
               Listen::DtmfCallerId, Expect::Caller, 48, dtmfCallers(),
               [&dir = dir](Samples& x, const CaseContext& c) {
                   const double level = activeLevelDbm0(x) - 10;
                   const double seconds = static_cast<double>(x.size()) / kSampleRate;
                   if (auto noise =
                           soxSynth(dir, {"synth", fmt("%.3f", seconds), "whitenoise", "lowpass",
                                          "-1", fmt("%.0f", param(kCornersHz, c))})) {
                       // The level is set after the low-pass, which takes away most of the white
                       // noise's power; set before, the noise would come out far too weak.
                       setActiveLevel(*noise, level);
                       mixInto(x, *noise, 0);
                   }
               }));
    static constexpr double kSigns[][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
    add(family(
        "DTMF digits 1.5 % off at S/N 6 dB (our generator)", Listen::DtmfDigits, Expect::Digits, 32,
        [](const CaseContext& c) {
            Rng r(c.seed);
            const auto& s = kSigns[c.index % 4];
            DigitToneOptions o;
            o.levelDbm0 = -8 - r.below(13);
            o.lowOffset = 0.015 * s[0];
            o.highOffset = 0.015 * s[1];
            // These options count samples, not milliseconds: 50 ms is 400 at 8 kHz.
            o.onSamples = static_cast<int>(samplesFromMs(50 + 10 * r.below(3)));
            o.offSamples = static_cast<int>(samplesFromMs(50 + 10 * r.below(3)));
            Content sent{{}, {}, r.draw(kDtmfKeys, 12)};
            return Signal{padded(ourDigits(sent.digits, o)), sent,
                          fmt("low %+.1f %%", 1.5 * s[0]) + fmt(", high %+.1f %%", 1.5 * s[1])};
        },
        noiseAtSnr(6)));
    static constexpr double kTreble[] = {-8, -4, 0, 4};
    add(family("Brazilian DTMF A…C through 300–3400 Hz with tilt −8…+4 dB, S/N 15 dB",
               Listen::DtmfCallerId, Expect::Caller, 32, dtmfCallers(),
               [&dir = dir](Samples& x, const CaseContext& c) {
                   // Noise goes in before the filter, so the band limit and the tilt shape it
                   // along with the tones; the 15 dB therefore hold at the filter's input.
                   addNoiseAtSnr(x, 15, c.seed);
                   if (auto y = soxEffects(
                           dir, x,
                           {"sinc", "300-3400", "treble", fmt("%.0f", param(kTreble, c)), "2000"}))
                       x = std::move(*y);
               }));
    add(family("Brazilian DTMF A…C at −32…−20 dBm0 through mu-law and A-law", Listen::DtmfCallerId,
               Expect::Caller, 32, dtmfCallers(-20), [](Samples& x, const CaseContext& c) {
                   // The noise goes in first so that it is companded with the tones. Even and odd
                   // cases take one law each, 16 cases apiece.
                   addNoise(x, -60, c.seed);
                   companded(x, c.index % 2 == 0);
               }));
    static constexpr double kClip[] = {2, 4, 6, 9};
    add(family("Brazilian DTMF A…C clipped 2…9 dB under its peak", Listen::DtmfCallerId,
               Expect::Caller, 32, dtmfCallers(), [](Samples& x, const CaseContext& c) {
                   // Clipping comes first and sees clean tones; the noise is then set from the
                   // level left after it and is not clipped itself.
                   clipped(x, param(kClip, c));
                   addNoiseAtSnr(x, 25, c.seed);
               }));
    static constexpr double kDelays[] = {20, 30, 40, 50, 60};
    add(family("Brazilian DTMF A…C with an echo at −10 dB, 20…60 ms, S/N 20 dB",
               Listen::DtmfCallerId, Expect::Caller, 40, dtmfCallers(),
               [](Samples& x, const CaseContext& c) {
                   // Added before the echo, so the ratio is measured on the tones alone and the
                   // noise is echoed with them.
                   addNoiseAtSnr(x, 20, c.seed);
                   addEcho(x, -10, param(kDelays, c));
               }));
    add(family(
        "R2 MF A…C with an echo at −10 dB, 20…60 ms, S/N 20 dB", Listen::MfCallerId, Expect::Caller,
        40,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Content sent{number(r), {}, {}};
            Samples x = r2Tx("A" + sent.number + "C", 50 + 10 * r.below(3), 50 + 10 * r.below(3));
            const int level = -8 - r.below(13);
            setActiveLevel(x, level + 3.01); // two tones
            return Signal{padded(x), sent, fmt("%.0f dBm0 per tone", level)};
        },
        [](Samples& x, const CaseContext& c) {
            addNoiseAtSnr(x, 20, c.seed);
            addEcho(x, -10, param(kDelays, c));
        },
        mf()));
    static constexpr double kHum[] = {-30, -20, -12};
    add(family("Brazilian DTMF A…C over 50 and 60 Hz hum at −30…−12 dBm0, S/N 20 dB",
               Listen::DtmfCallerId, Expect::Caller, 36, dtmfCallers(),
               [](Samples& x, const CaseContext& c) {
                   // The hum has to follow: it fills the zeros between digits, and the active
                   // level the ratio rests on would then count it.
                   addNoiseAtSnr(x, 20, c.seed);
                   // The parity picks 50 or 60 Hz and the index modulo 3 the level, so all six
                   // pairs come round every six cases: case 4 has 50 Hz at -20 dBm0.
                   addHum(x, c.index % 2 ? 60 : 50, param(kHum, c));
               }));
    add(family(
        "DTMF digits, twist −9…+5 dB from digit to digit, S/N 15 dB", Listen::DtmfDigits,
        Expect::Digits, 20,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Content sent{{}, {}, r.draw(kDtmfKeys, 12)};
            Samples x;
            // Drawn once, so the level holds through the whole case while the twist changes with
            // each digit, from -9 to +5 dB.
            const int low = -6 - r.below(10);
            for (const char d : sent.digits) {
                const int twist = -9 + r.below(15);
                // Each digit is made in a call of its own, because one dtmfTx call has a single
                // twist. A positive twist is first taken off the level, so the louder tone stays
                // at low: for -8 and +5 the low tone goes at -13 and the high one at -8.
                append(x, dtmfTx(std::string(1, d), twist > 0 ? low - twist : low, twist, 60, 60));
            }
            return Signal{padded(x), sent, {}};
        },
        noiseAtSnr(15)));
    add(family(
        "DTMF digits 40 ms on, 40 ms off, S/N 15 dB", Listen::DtmfDigits, Expect::Digits, 30,
        [](const CaseContext& c) {
            Rng r(c.seed);
            Content sent{{}, {}, r.draw(kDtmfKeys, 16)};
            return Signal{padded(dtmfTx(sent.digits, -8 - r.below(13), 0, 40, 40)), sent, {}};
        },
        noiseAtSnr(15)));
}

void Grid::ourGenerators() {
    struct Kind {
        const char* name;
        SignalKind kind;
        Listen listen;
        double snr;
    };
    for (const Kind k :
         {Kind{
              "Bell 202 MDMF", {Signalling::Bell202, MessageFormat::Mdmf}, Listen::Bell202Mdmf, 15},
          Kind{"V.23 MDMF", {Signalling::V23, MessageFormat::Mdmf}, Listen::V23Mdmf, 15},
          Kind{"DTMF A…C", {Signalling::Dtmf, MessageFormat::None}, Listen::DtmfCallerId, 10},
          Kind{"R2 MF A…C", {Signalling::Mf, MessageFormat::None}, Listen::MfCallerId, 10}}) {
        // The tone forms carry only a number here, so they are sent and judged without a name.
        const bool fsk = isFsk(k.kind.signalling);
        add(family(
            std::string(k.name) + fmt(" by our generator, S/N %.0f dB", k.snr), k.listen,
            Expect::Caller, 20,
            [k, fsk](const CaseContext& c) {
                Rng r(c.seed);
                Content sent{number(r), fsk ? name(r) : std::string(), {}};
                CallerIdSignalOptions o;
                o.levelDbm0 = r.uniform(-25, -10);
                // Kept in a named string so that the text lasts through the call below, even if
                // dateTime were only a view of it.
                const std::string dt = dateTime(r);
                o.dateTime = dt;
                return Signal{padded(ourCallerId(sent.number, sent.name, k.kind, o)), sent,
                              fmt("%.1f dBm0", o.levelDbm0)};
            },
            noiseAtSnr(k.snr), k.kind.signalling == Signalling::Mf ? mf() : windowDefaults()));
    }
}

void Grid::talkOff() {
    struct Source {
        const char* name;
        const Samples& (Material::*take)();
    };
    for (const Source s : {Source{"speech", &Material::speech}, Source{"music", &Material::music},
                           Source{"noise", &Material::noise}}) {
        // The material is asked for when the generator runs, not while the list is built. m refers
        // to the caller's Material and take is a copy, as s ends with its turn of the loop.
        auto listen = [&m = material, take = s.take](const CaseContext&) {
            // Signal takes a copy, so the shared material stays as it is. No content is expected,
            // no silence is added and the case's seed plays no part.
            return Signal{(m.*take)(), {}, {}};
        };
        const std::string on = std::string(" on ") + s.name;
        add(family("Talk-off: DTMF digits" + on, Listen::DtmfDigits, Expect::NoDigits, 1, listen));
        add(family("Talk-off: R2 MF digits" + on, Listen::R2Digits, Expect::NoDigits, 1, listen, {},
                   mf()));
        add(family("Talk-off: R1 MF digits" + on, Listen::R1Digits, Expect::NoDigits, 1, listen, {},
                   [] {
                       CallerIdReceiverSettings r1 = mf();
                       r1.mfFrequencies = MfFrequencies::r1();
                       return r1;
                   }()));
        add(family("Talk-off: FSK messages" + on, Listen::AnyFsk, Expect::NoMessages, 1, listen));
    }
}

} // namespace

// Each row's settings start here, straight or through mf() and threshold(), so a change can move
// the whole table. Fields not named keep the struct's own defaults.
CallerIdReceiverSettings windowDefaults() {
    CallerIdReceiverSettings s;
    s.twist1Db = 10;
    s.marginDb = 0;
    s.silenceThresholdDbm0 = -30;
    s.toneSignalling = Signalling::Dtmf;
    s.fskEnabled = true;
    s.interDigitTimeoutMs = 1000;
    return s;
}

std::vector<Family> grid(const TempDir& dir, Material& material) {
    Grid g{dir, material, {}};
    g.fskTiming();
    g.fskLevelAndNoise();
    g.fskContent();
    g.toneDigits();
    g.toneLines();
    g.ourGenerators();
    g.talkOff();
    // A member of a local is not moved by a plain return, so without the move the list would be
    // copied.
    return std::move(g.families);
}

} // namespace fidelity
