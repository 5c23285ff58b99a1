#pragma once

// What the DTMF and MF detectors share: their settings, their events, the timing that turns
// per-window decisions into digits, and the checks a window's leading tone pair must pass to
// be a digit. Each detector only says which pair leads a window, and how its margin is judged.

#include "quirofone/dsp/fixed_queue.h"
#include "quirofone/dsp/sample_rate.h"
#include "quirofone/dsp/tone_bank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <span>

namespace quirofone::dsp {

struct DigitDetectorSettings {
    // Low tone louder than the high one by up to twist1Db; high louder by up to
    // reverseTwistDb(twist1Db) (see caller_id_receiver.h).
    double twist1Db = 10.0;
    // Each tone must exceed every other tone of its group by this margin (dB); 0 = no check.
    double marginDb = 0.0;
    // The line's silence threshold: a tone pair whose power together is under it is silence.
    double minLevelDbm0 = -30.0;
};

// Reverse twist (high tone louder) allowed for a twist1 setting: receivers tolerate less of it,
// since line loss attenuates the high group. It is twist1 - 4 dB, at least 1 dB and at most
// twist1; e.g. twist1 = 8 dB lets the low tone be 8 dB louder and the high tone 4 dB louder.
double reverseTwistDb(double twist1Db);

// The settings as power ratios, applied to the two strongest tones of a window.
struct ToneLimits {
    float minPower = 0;     // least mean square of the two tones together
    float normalTwist = 0;  // low tone over high tone, at most
    float reverseTwist = 0; // high tone over low tone, at most
    float margin = 0;       // each tone over every other tone of its group, at least; 0: no check

    static ToneLimits from(const DigitDetectorSettings& settings);

    // Loud enough together, and neither louder than the twist allows.
    bool levelsPass(float low, float high) const {
        return low + high >= minPower && low <= high * normalTwist && high <= low * reverseTwist;
    }
    // Whether levelsPass() can hold for the powers once each is divided by a share of at least
    // `leastShare` (what a tone off its frequency has restored): a cheap refusal before that.
    bool levelsMayPass(float low, float high, float leastShare) const {
        return low + high >= minPower * leastShare && low * leastShare <= high * normalTwist &&
               high * leastShare <= low * reverseTwist;
    }
};

struct DigitEvent {
    char digit = '\0';
    std::uint64_t onset = 0;    // sample time the tone began (to within a half window)
    std::uint64_t detected = 0; // sample time it was recognised
};

namespace detail {

// A digit is on once the same decision held for `onWindows` windows in a row, and off once
// `offWindows` windows in a row did not show it.
class DigitTimer {
public:
    void configure(int onWindows, int offWindows) {
        on_ = onWindows;
        off_ = offWindows;
        reset();
    }
    void reset() {
        current_ = candidate_ = '\0';
        run_ = misses_ = 0;
        runStart_ = 0;
    }
    char current() const { return current_; }
    // Whether update(hit) would turn a digit on.
    bool wouldStart(char hit) const {
        return current_ == '\0' && hit != '\0' && (hit == candidate_ ? run_ + 1 : 1) >= on_;
    }
    // Where the run that `hit` extends or begins started, for a window starting at windowStart.
    std::uint64_t runStart(char hit, std::uint64_t windowStart) const {
        return hit == candidate_ ? runStart_ : windowStart;
    }
    // The earliest onset a digit not yet turned on can still be given: a run under way may
    // yet turn one on.
    std::uint64_t pendingOnset(std::uint64_t nextWindowStart) const {
        const bool pending = candidate_ != '\0' && candidate_ != current_;
        return pending && runStart_ < nextWindowStart ? runStart_ : nextWindowStart;
    }

    // Returns the digit that has just come on, or '\0'.
    char update(char hit, std::uint64_t windowStart, std::uint64_t& onset) {
        if (current_ != '\0') {
            if (hit == current_) {
                misses_ = 0;
            } else if (++misses_ >= off_) {
                current_ = '\0';
                misses_ = 0;
            }
        }
        if (hit != candidate_) {
            candidate_ = hit;
            run_ = 0;
            runStart_ = windowStart;
        }
        ++run_;
        if (current_ == '\0' && hit != '\0' && run_ >= on_) {
            current_ = hit;
            misses_ = 0;
            onset = runStart_;
            return hit;
        }
        return '\0';
    }

private:
    int on_ = 4, off_ = 2;
    char current_ = '\0', candidate_ = '\0';
    int run_ = 0, misses_ = 0;
    std::uint64_t runStart_ = 0;
};

// The two tones that lead a window, lower first, and the symbol they make ('\0': none).
struct TonePair {
    int low = 0, high = 0;
    char symbol = '\0';
};

// How far off its frequency a tone may be and still be taken at its full power: what every
// receiver must take. A window's DFT finds less of a tone off its frequency (a DTMF window
// 1.5 % off at 1633 Hz, seven tenths of it); that loss is undone up to this offset.
inline constexpr double kRestoredOffset = 0.015;

// How much further off than kRestoredOffset a tone on a clean line may be, and how many spreads
// of its measured frequency noise may add (see ToneDigitDetector::turnLimit()).
inline constexpr double kLeastSlack = 0.003;
inline constexpr float kTurnSigmas = 3.5f;

// Of its strongest window's power, what a digit's pair must keep to stay on: an echo of it 10 dB
// under it, which may fill the pause before the same digit again, does not. For kEchoMs after
// the digit ends, the same tones under that share are taken for its echo.
inline constexpr float kEchoShare = 0.25f;
inline constexpr int kEchoMs = 150;

// How long before a digit's tones began the line's level without them is taken from: with the
// half window they may have begun in, it lies within a 40 ms pause between digits.
inline constexpr int kPauseMs = 25;

// The constants of the checks every tone pair goes through (see ToneDigitDetector::judge()).
struct PairChecks {
    float minToneShare = 0; // of the window's energy the two tones must hold
    float fillShare = 0;    // of the window's energy beyond the line's level before them
    double maxOffset = 0;   // relative frequency error a tone may have
    int onWindows = 0;      // windows in a row that turn a digit on
    int offWindows = 0;     // windows in a row without it that turn it off
};

// Whether a pair that held long enough to turn a digit on begins one: its tones, hz[lowTone]
// and hz[highTone] of the bank's tones with powers low and high in the latest window, rose out
// of a line quieter than them (of mean square `before` at its loudest, see kPauseMs), and
// nothing else stands out near them in the spectrum (ToneIsolation). Never: a partial stands
// out clearly beside them, as music's do; their run is no digit however long it lasts. Not
// yet: a later window of the run may show they begin one.
enum class Onset : std::uint8_t { Begins, NotYet, Never };
Onset beginsDigit(const ToneBank& bank, const ToneBank::Window& w, float before,
                  std::span<const double> hz, int lowTone, int highTone, float low, float high);

// A digit detector on the filter bank: each window's leading pair (Detector::leadingPair(), the
// one thing the DTMF and MF detectors do their own way besides the margin) goes through
// judge() and the timer; a digit that comes on is queued.
template <class Detector> class ToneDigitDetector {
public:
    void reset() {
        bank_.reset();
        timer_.reset();
        events_.clear();
        recent_ = {};
        windows_ = 0;
        run_ = 0;
        pauseLevel_ = 0;
        digitEnded_ = kNever;
        digitPeak_ = 0;
        lastDigit_ = '\0';
        refused_ = {};
    }
    void feed(std::span<const std::int16_t> samples) {
        bank_.feed(samples, [this](const ToneBank::Window& w) { onWindow(w); });
    }
    bool poll(DigitEvent& event) { return events_.pop(event); }
    char current() const { return timer_.current(); }
    std::uint64_t sampleTime() const { return bank_.time(); }
    // Held, it finds no tones in what it is fed (ToneBank::setHeld()).
    void setHeld(bool held) { bank_.setHeld(held); }
    // Every digit whose onset is earlier than this has been queued already.
    std::uint64_t settledBefore() const { return timer_.pendingOnset(bank_.nextWindowStart()); }

protected:
    // For the detector's constructor and its changes of frequency set.
    void configureChecks(std::span<const double> hz, int half, const PairChecks& checks);
    void setLimits(const DigitDetectorSettings& settings);

    ToneBank bank_;
    DigitTimer timer_;
    ToneLimits limits_;
    FixedQueue<DigitEvent, 32> events_;

private:
    const Detector& self() const { return static_cast<const Detector&>(*this); }
    void onWindow(const ToneBank::Window& w);
    char judge(const ToneBank::Window& w, const TonePair& pair, float& before,
               std::uint64_t& refused) const;
    bool onFrequency(const ToneBank::Window& w, const TonePair& pair, float lowPower,
                     float highPower, float& lowKept, float& highKept) const;
    float turnLimit(int k, float power, float rest, int windows) const;
    std::uint64_t pairBegan(std::uint64_t runStart) const;

    // The pair that led each of the latest windows, to find where a digit's tones began.
    struct Lead {
        std::uint64_t start = 0;
        float power = 0; // of the pair, before unmixing
        int low = -1, high = -1;
        ToneBank::Turn lowTurn, highTurn;
    };
    // Windows in a row a pair led whose turns are summed for its frequency check.
    static constexpr int kTurnWindows = 6;
    static constexpr int kLeads = 16;
    static constexpr std::uint64_t kNever = ~std::uint64_t{0};
    std::array<Lead, kLeads> recent_{};
    std::uint64_t windows_ = 0;
    // How many of the latest windows in a row (up to kLeads) the latest one's pair led; 0 when
    // no pair led it.
    int run_ = 0;
    float pauseLevel_ = 0;              // the line's level before the latest digit began
    std::uint64_t digitEnded_ = kNever; // where the latest digit went off
    float digitPeak_ = 0;               // its pair's strongest window while it was on
    char lastDigit_ = '\0';
    // The tones whose start was refused for good, and where they began.
    struct Refused {
        char symbol = '\0';
        std::uint64_t began = 0;
    } refused_;
    PairChecks checks_{};
    int pauseHalves_ = 1;
    std::array<double, ToneBank::kTones> hz_{};
    std::size_t tones_ = 0;
    // Per tone: the cosine and sine of the turn (radians a half) of a tone kRestoredOffset off,
    // the least slack turnLimit() gives beyond it and the most (up to maxOffset).
    std::array<float, ToneBank::kTones> restoredCos_{}, restoredSin_{}, leastSlack_{}, mostSlack_{};
    // Per tone, the cosines of turnLimit()'s least limit and of the turn within which a tone
    // keeps all but a hundredth of its power: what most windows show, checked first.
    std::array<float, ToneBank::kTones> cleanCos_{}, keptCos_{};
    float leastKept_ = 1.0f; // the least share of its power ToneBank::kept() gives a tone
    // Under what ToneBank::kept() can return for any tone, by a margin beyond rounding.
    float leastKeptBound_ = 1.0f;
};

template <class Detector>
void ToneDigitDetector<Detector>::configureChecks(std::span<const double> hz, int half,
                                                  const PairChecks& checks) {
    checks_ = checks;
    bank_.configure(hz, half);
    hz_ = {};
    restoredCos_ = restoredSin_ = leastSlack_ = mostSlack_ = cleanCos_ = keptCos_ = {};
    leastKept_ = leastKeptBound_ = 1.0f;
    tones_ = std::min(hz.size(), hz_.size());
    for (std::size_t k = 0; k < tones_; ++k) {
        hz_[k] = hz[k];
        // A tone's turn per half for each unit of relative offset.
        const double perOffset = 2.0 * std::numbers::pi * hz[k] * half / kSampleRate;
        const double restored = perOffset * kRestoredOffset;
        restoredCos_[k] = static_cast<float>(std::cos(restored));
        restoredSin_[k] = static_cast<float>(std::sin(restored));
        leastSlack_[k] = static_cast<float>(perOffset * kLeastSlack);
        mostSlack_[k] = static_cast<float>(
            std::max(perOffset * kLeastSlack, perOffset * (checks.maxOffset - kRestoredOffset)));
        cleanCos_[k] = static_cast<float>(std::cos(restored + leastSlack_[k]));
        // (sin a / a)^2 is 0.99 at a = 0.173.
        keptCos_[k] = static_cast<float>(std::cos(std::min(restored, 0.173)));
        if (restored > 0)
            leastKept_ = std::min(leastKept_,
                                  static_cast<float>(std::pow(std::sin(restored) / restored, 2)));
        // kept() takes no angle beyond the restored one, and falls with the angle.
        leastKeptBound_ =
            std::min(leastKeptBound_,
                     0.99f * ToneBank::kept({restoredCos_[k], restoredSin_[k]}, restoredCos_[k]));
    }
    timer_.configure(checks.onWindows, checks.offWindows);
    pauseHalves_ = std::max(1, static_cast<int>(samplesFromMs(kPauseMs)) / half);
    recent_ = {};
    windows_ = 0;
    run_ = 0;
    pauseLevel_ = 0;
    digitEnded_ = kNever;
    refused_ = {};
}

template <class Detector>
void ToneDigitDetector<Detector>::setLimits(const DigitDetectorSettings& settings) {
    limits_ = ToneLimits::from(settings);
    // The louder tone of a pair that passes holds at least half of their power.
    bank_.setMinPower(limits_.minPower / 2);
}

template <class Detector> void ToneDigitDetector<Detector>::onWindow(const ToneBank::Window& w) {
    const TonePair pair = w.analysed ? self().leadingPair(w) : TonePair{};
    Lead& lead = recent_[windows_++ % kLeads];
    lead.start = w.start;
    lead.low = pair.symbol ? pair.low : -1;
    lead.high = pair.symbol ? pair.high : -1;
    lead.power = pair.symbol ? bank_.rawPower(w, pair.low) + bank_.rawPower(w, pair.high) : 0;
    lead.lowTurn = pair.symbol ? bank_.turn(w, pair.low) : ToneBank::Turn{};
    lead.highTurn = pair.symbol ? bank_.turn(w, pair.high) : ToneBank::Turn{};
    if (pair.symbol) {
        // Without branches: on noise the pair changes at random.
        const Lead& last = recent_[(windows_ - 2) % kLeads];
        const bool same = (windows_ > 1) & (last.low == pair.low) & (last.high == pair.high);
        run_ = same ? std::min(run_ + 1, kLeads) : 1;
    } else {
        run_ = 0;
    }
    float before = 0;
    std::uint64_t refused = kNever;
    char hit = judge(w, pair, before, refused);
    const char was = timer_.current();
    // A digit's tones fallen well under their level while it was on are its echo, or what is
    // left of it while it ends: the digit is over, and the same digit after it is a new one.
    // Until another digit comes, the same tones that weak are that echo, and no digit.
    if (hit != '\0' && hit == lastDigit_ && lead.power < kEchoShare * digitPeak_ &&
        (hit == was || w.start < digitEnded_ + samplesFromMs(kEchoMs)))
        hit = '\0';
    else if (hit != '\0' && hit == was)
        digitPeak_ = std::max(digitPeak_, lead.power);
    std::uint64_t onset = 0;
    if (refused != kNever)
        refused_ = {pair.symbol, refused};
    if (const char digit = timer_.update(hit, w.start, onset)) {
        pauseLevel_ = before;
        digitPeak_ = lead.power;
        lastDigit_ = digit;
        events_.push({digit, onset, w.start + w.length});
    } else if (was != '\0' && timer_.current() == '\0') {
        digitEnded_ = w.start;
    }
}

// A window holds the digit its leading pair makes when:
//   - each is near its frequency, judged by how far its phase turns between the halves of the
//     latest windows (onFrequency()); a power the window's response took from a tone off its
//     frequency is given back, up to kRestoredOffset;
//   - the two tones together reach the threshold, and neither outdoes the other by more than
//     the twist allows;
//   - the two hold minToneShare of the window's energy above the hum;
//   - the two hold fillShare of what the window has beyond the line's level before they began:
//     a window they only partly fill falls short, in noise as on a quiet line, which keeps short
//     tones from counting;
//   - with a margin set, each exceeds the other tones of its group by it;
//   - on the window that would turn the digit on, beginsDigit().
template <class Detector>
char ToneDigitDetector<Detector>::judge(const ToneBank::Window& w, const TonePair& pair,
                                        float& before, std::uint64_t& refused) const {
    if (pair.symbol == '\0')
        return '\0';
    // Unmixing moves a tone's power by 2 dB at most, and its power is restored by 1 / leastKept_
    // at most: a pair this far under its share before them cannot reach it after.
    if (bank_.rawPower(w, pair.low) + bank_.rawPower(w, pair.high) <
        0.5f * leastKept_ * checks_.minToneShare * w.meanSquare)
        return '\0';
    float low, high;
    bank_.powers(w, pair.low, pair.high, low, high);
    // Most windows that fail fail here, as a lone tone's does: their turns need not be summed.
    if (!limits_.levelsMayPass(low, high, leastKeptBound_))
        return '\0';
    float lowKept = 1.0f, highKept = 1.0f;
    if (!onFrequency(w, pair, low, high, lowKept, highKept))
        return '\0';
    const bool filled = ToneBank::evenHalves(w, pair.low) && ToneBank::evenHalves(w, pair.high);
    if (filled) {
        low /= lowKept;
        high /= highKept;
    } // else a window the tones only partly fill
    if (!limits_.levelsPass(low, high))
        return '\0';
    const float tones = low + high;
    if (tones < checks_.minToneShare * w.meanSquare)
        return '\0';
    // A digit that is on keeps the line's level from before it, and so does one that follows
    // another digit with no pause: a digit stream is no music.
    const bool on = timer_.current() == pair.symbol;
    const std::uint64_t began = on ? 0 : pairBegan(timer_.runStart(pair.symbol, w.start));
    const std::uint64_t pause = pauseHalves_ * static_cast<std::uint64_t>(bank_.half());
    const bool afterDigit = timer_.current() != '\0' || (digitEnded_ != kNever && began != kNever &&
                                                         began < digitEnded_ + pause);
    // Tones that began with the stream, before the line was heard without them: what else a
    // window they fill holds stands for that line (a window they only partly fill is judged
    // against a silent one, so that short tones still fall short).
    const bool unheard = !on && !afterDigit && began != kNever && began < pause;
    before = on || afterDigit  ? pauseLevel_
             : began == kNever ? 0.0f
             : unheard         ? (filled ? std::max(0.0f, w.meanSquare - tones) : 0.0f)
                               : bank_.loudestBefore(began, pauseHalves_);
    if (tones < checks_.fillShare * (w.meanSquare - before))
        return '\0';
    if (limits_.margin > 0.0f && !self().marginPasses(w, pair, low, high))
        return '\0';
    if (timer_.wouldStart(pair.symbol)) {
        if (began == kNever || (refused_.symbol == pair.symbol && refused_.began == began))
            return '\0';
        const Onset onset = beginsDigit(bank_, w, before, std::span(hz_).first(tones_), pair.low,
                                        pair.high, low, high);
        if (onset == Onset::Never)
            refused = began;
        if (onset != Onset::Begins)
            return '\0';
    }
    return pair.symbol;
}

// Each tone of the pair near its frequency, by the turns summed over the latest windows it led
// in a row: the noise in their angles averages out over the tone, which a single window's turn,
// at a few degrees' margin for 1.5 % off, does not allow in noise. How near is turnLimit()'s.
template <class Detector>
bool ToneDigitDetector<Detector>::onFrequency(const ToneBank::Window& w, const TonePair& pair,
                                              float lowPower, float highPower, float& lowKept,
                                              float& highKept) const {
    ToneBank::Turn low, high;
    // The pair is the latest window's: run_ windows in a row led by it.
    const int windows = std::min(run_, kTurnWindows);
    for (int i = 0; i < windows; ++i) {
        const Lead& l = recent_[(windows_ - 1 - i) % kLeads];
        low += l.lowTurn;
        high += l.highTurn;
    }
    const float rest = w.meanSquare - lowPower - highPower;
    const auto near = [&](const ToneBank::Turn& t, int k, float power, float& kept) {
        if (!ToneBank::within(t, cleanCos_[k]) &&
            !ToneBank::within(t, turnLimit(k, power, rest, windows)))
            return false;
        kept = ToneBank::within(t, keptCos_[k]) ? 1.0f : ToneBank::kept(t, restoredCos_[k]);
        return true;
    };
    return near(low, pair.low, lowPower, lowKept) && near(high, pair.high, highPower, highKept);
}

// The cosine of the turn tone k may show: that of a tone kRestoredOffset off, and beyond it what
// the line's noise may add, kTurnSigmas times the spread of the summed turn's angle: a tone of
// power P in noise of mean square R shows each half's phase with a spread of sqrt(R / (P H)),
// and the sum of n windows' turns, from the first half to the last, 1 / n of twice that. A clean
// line's tones are held to within kLeastSlack more; music's notes near the digits' pitches are
// mostly further off.
template <class Detector>
float ToneDigitDetector<Detector>::turnLimit(int k, float power, float rest, int windows) const {
    const float h = static_cast<float>(bank_.half());
    const float n = static_cast<float>(std::max(1, windows));
    const float spread2 = 2.0f * std::max(rest, 0.0f) / (std::max(power, 1e-6f) * h * n * n);
    const float d = std::min(leastSlack_[k] + kTurnSigmas * std::sqrt(spread2), mostSlack_[k]);
    // cos(a + d) = cos a cos d - sin a sin d, with d under a radian.
    const float d2 = d * d;
    const float cosD = 1.0f - d2 * (0.5f - d2 / 24.0f), sinD = d * (1.0f - d2 / 6.0f);
    return restoredCos_[k] * cosD - restoredSin_[k] * sinD;
}

// Where the tones of the latest window's pair began: the run's first window, or an earlier one
// that the same pair led with at least an eighth of its power now (a window it only partly filled,
// or one that failed a check in noise). kNever when the pair led every window still remembered:
// tones that held that long without turning a digit on are not one.
template <class Detector>
std::uint64_t ToneDigitDetector<Detector>::pairBegan(std::uint64_t runStart) const {
    const Lead& now = recent_[(windows_ - 1) % kLeads];
    std::uint64_t began = runStart;
    const std::uint64_t seen = std::min<std::uint64_t>(windows_, kLeads);
    // The pair led the latest run_ windows and, unless they are kLeads, not the one before them.
    const std::uint64_t led = std::min<std::uint64_t>(static_cast<std::uint64_t>(run_), seen);
    for (std::uint64_t i = 1; i <= led; ++i)
        if (recent_[(windows_ - i) % kLeads].power < now.power / 8)
            return std::min(began, recent_[(windows_ - i + 1) % kLeads].start);
    if (led < seen)
        return std::min(began, recent_[(windows_ - led) % kLeads].start);
    return windows_ > kLeads ? kNever : std::min(began, recent_[(windows_ - seen) % kLeads].start);
}

} // namespace detail
} // namespace quirofone::dsp
