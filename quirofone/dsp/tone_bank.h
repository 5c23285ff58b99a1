#pragma once

// DFT of up to eight tones, evaluated over a window of two half blocks that slides by one half
// block. Each half is run once at most; a window's result is the first half's result plus the
// second's, turned by the phase the tone advances over a half. That gives the frequency
// resolution of the whole window at twice the time resolution for the cost of one pass over the
// samples. Windows whose energy no tone could reach the threshold with cost only their energy
// sum. The last kHistory samples stay at hand for checks that look further back than a window.
// The energies a window's checks weigh its tones against leave out the line's hum and lowest
// noise, which a cubic fitted to each half takes in (buildLowBasis()).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace quirofone::dsp::detail {

class ToneBank {
public:
    static constexpr int kTones = 8;
    static constexpr int kMaxHalf = 80;
    static constexpr int kHistory = 256;

    struct Window {
        // DFT of each tone over the window, phase origin at its first sample, before the tones'
        // leakage into each other is undone (power() undoes it).
        std::array<float, kTones> re{}, im{};
        std::array<float, kTones> raw{}; // their mean squares
        // Each half's DFT, each with its own first sample as phase origin.
        std::array<float, kTones> firstRe{}, firstIm{}, secondRe{}, secondIm{};
        // Mean square of the line's hum and lowest noise (see buildLowBasis()), and of
        // everything else in the window (when analysed; else of all of it).
        float hum = 0.0f;
        float meanSquare = 0.0f;
        std::uint64_t start = 0; // sample time of the window's first sample
        int length = 0;
        bool analysed = false; // false: too weak for any tone to pass; the DFT was not run
    };

    // Unused slots of `hz` may be 0 (they then report no power worth comparing).
    void configure(std::span<const double> hz, int half);
    void reset();
    // Windows in which no tone can reach `meanSquare` (their whole energy is too low for it)
    // are not analysed.
    void setMinPower(float meanSquare);
    // While held, no window is analysed, as if none could reach the power: for a caller whose
    // line carries something else it knows to hold no tones, where the DFT is wasted work.
    void setHeld(bool held) {
        if (held != held_) {
            held_ = held;
            updateGate();
        }
    }

    int half() const { return half_; }
    std::uint64_t time() const { return time_; }
    // Start of the next window to complete: every window that starts earlier has been seen.
    std::uint64_t nextWindowStart() const;

    // How far a tone turned from a window's first half to its second beyond its own frequency's
    // advance, as the first half's amplitude conjugated times the second's: its angle is the
    // turn, its size the tone's power. Sums of them over windows weigh each by its power.
    struct Turn {
        float c = 0.0f, s = 0.0f;
        Turn& operator+=(const Turn& t) {
            c += t.c;
            s += t.s;
            return *this;
        }
    };
    // Whether a turn's angle is within the one whose cosine is `cosLimit`.
    static bool within(const Turn& t, float cosLimit) {
        // The cosine of the angle against the limit, without a root.
        const float limit2 = cosLimit * cosLimit * (t.c * t.c + t.s * t.s);
        return cosLimit >= 0.0f ? t.c > 0.0f && t.c * t.c >= limit2
                                : t.c >= 0.0f || t.c * t.c <= limit2;
    }
    // The share of a tone's power a window keeps of a tone off its frequency by the turn's
    // angle, taken as no larger than the one whose cosine is `cosLeast`: the window's response,
    // (sin a / a)^2 for a turn of a per half.
    static float kept(const Turn& t, float cosLeast);

    template <class OnWindow> void feed(std::span<const std::int16_t> x, OnWindow&& onWindow) {
        std::size_t i = 0;
        while (i < x.size()) {
            const std::size_t take = std::min<std::size_t>(x.size() - i, half_ - count_);
            std::memcpy(buf_.data() + halfAt_ + count_, x.data() + i, take * sizeof(std::int16_t));
            // A half that came whole is read where it came from: reads of the copy, which do
            // not line up with the copy's stores, would wait until those reach the cache.
            const std::int16_t* half =
                take == static_cast<std::size_t>(half_) ? x.data() + i : buf_.data() + halfAt_;
            i += take;
            count_ += static_cast<int>(take);
            time_ += take;
            if (count_ == half_ && finishHalf(half))
                onWindow(static_cast<const Window&>(window_));
        }
    }

    // Mean square of tone k before unmixing: enough to tell which tone of a group leads.
    static float rawPower(const Window& w, int k) { return w.raw[k]; }
    // Mean square of tone k, its neighbours' leakage undone.
    float power(const Window& w, int k) const;
    // power() of tones j and k, for the cost of little more than one.
    void powers(const Window& w, int j, int k, float& pj, float& pk) const;
    // Tone k's turn over the window.
    Turn turn(const Window& w, int k) const {
        // The second half's amplitude brought back by the tone's own advance.
        const float rr = layout_->rotRe[k], ri = layout_->rotIm[k];
        const float qa = rr * w.secondRe[k] - ri * w.secondIm[k];
        const float qb = rr * w.secondIm[k] + ri * w.secondRe[k];
        const float pa = w.firstRe[k], pb = w.firstIm[k];
        return {pa * qa + pb * qb, pa * qb - pb * qa};
    }
    // Whether tone k is about as strong in both halves, as a tone that fills the window is: a
    // window a tone begins or ends in shows it turned by what its edge does to the DFT.
    static bool evenHalves(const Window& w, int k) {
        const float first = w.firstRe[k] * w.firstRe[k] + w.firstIm[k] * w.firstIm[k];
        const float second = w.secondRe[k] * w.secondRe[k] + w.secondIm[k] * w.secondIm[k];
        return first >= 0.35f * second && second >= 0.35f * first;
    }
    // The out.size() samples that end at sample time `end`, oldest first; those older than the
    // kHistory samples before the latest window's end (or than the stream) read as 0.
    void samplesBefore(std::uint64_t end, std::span<float> out) const;
    // Largest mean square of the `halves` halves that end at sample time `end`, and the mean
    // square of those that run from `from` to the latest window's end (0 for what is no
    // longer kept), without their hum where they were analysed.
    float loudestBefore(std::uint64_t end, int halves) const;
    float meanSince(std::uint64_t from) const;

private:
    static constexpr int kPairSlots = 40; // kMaxHalf / 2, in whole vectors of eight
    static constexpr int kBuffer = 1024;
    static constexpr int kEnergies = 32; // halves whose energy is kept
    // Rows of the cubic fitted to a half: its even terms over the pairs' sums, then its odd ones
    // over their differences.
    static constexpr int kLowRows = 4;
    static constexpr std::uint64_t kHumHalves = 6; // halves before one that bound its hum

    // Rows of the inverse of the tones' mix over a window: tone k's Re and Im from every tone's
    // Re, then Im.
    struct Unmix {
        std::array<std::array<float, 2 * kTones>, kTones> re{}, im{};
    };
    // All that follows from the tones and the half length alone: made once for each such set-up
    // and shared by the banks that have it, so that the many ports' banks keep one copy of it in
    // the cache rather than one each.
    struct Layout {
        int half = 51;
        int active = 0;
        int rows = 4;        // tone rows the DFT runs: 4, 6 or 8, enough for active
        int pairVectors = 0; // vectors of eight pairs the DFT runs over
        float scale = 0;     // of the integer DFT sums
        float norm = 0;      // from |DFT|^2 to mean square
        // Per tone: cos then -sin about the half's centre, in fixed point, zero past the last
        // pair and for slots past the last tone; with SSE2, mixed by interleave().
        alignas(16) std::array<std::array<std::int16_t, kPairSlots>, 2 * kTones> table{};
        std::array<float, kTones> rotRe{}, rotIm{}, centreRe{}, centreIm{};
        // An orthonormal basis of the cubics over a half, each row scaled to a peak of one in
        // fixed point (lowPeak undoes that), with the value at the centre sample of an odd half;
        // with SSE2, the even rows and the odd ones each mixed by interleave().
        alignas(16) std::array<std::array<std::int16_t, kPairSlots>, kLowRows> lowTable{};
        std::array<float, kLowRows> lowPeak{}, lowMid{};
        // The last pair's entries of the tones' cos rows, their sin rows and the cubic's rows,
        // four rows to a vector, when that pair is alone in its vector (see build()).
        alignas(16) std::array<std::array<std::int16_t, 8>, 2 * kTones / 4 + 1> tailTable{};
        bool tail = false;
        Unmix windowUnmix;
        // The largest power any tone's estimate takes per unit of the window's mean square.
        double gainBound = 0;

        // Unused slots of hz are 0.
        void build(std::span<const double, kTones> hz, int length);
        void buildLowBasis(int q);
        void buildModel(std::span<const double, kTones> hz);
    };
    static std::shared_ptr<const Layout> layoutFor(std::span<const double> hz, int half);
    static std::shared_ptr<const Layout> unconfigured();

    // s: the samples of the half, as in buf_ from halfAt_.
    bool finishHalf(const std::int16_t* s);
    // Out of line: the quiet line's path through finishHalf() stays short.
    [[gnu::noinline]] void analyseWindow(const std::int16_t* s, float energy, float& low,
                                         float& kept);
    float humOf(std::uint64_t half, float own) const;
    void analyseHalf(int slot, const std::int16_t* s);
    static void interleave(std::span<std::array<std::int16_t, kPairSlots>> rows);
    void updateGate();

    std::shared_ptr<const Layout> layout_ = unconfigured();
    int half_ = 51; // the layout's, at hand for the quiet line's path
    double minPower_ = 0;
    bool held_ = false;
    float gateMeanSquare_ = 0;

    std::array<std::array<float, 2 * kTones>, 2> sums_{}; // per slot: Re of each tone, then Im
    std::array<bool, 2> done_{};                          // whether sums_ holds that half's DFT
    std::array<float, 2> lowEnergy_{};                    // and its cubic's energy
    float prevHum_ = 0.0f; // the hum of the latest half, when it was analysed
    Window window_;
    float prevEnergy_ = 0.0f;                 // all of it, for the gate
    std::array<float, kEnergies> energies_{}; // of the latest halves, by half number
    std::array<float, kEnergies> lows_{};     // of their cubics
    std::uint64_t halves_ = 0;                // halves completed
    int cur_ = 0;                             // slot of the half being filled
    int count_ = 0;
    bool havePrev_ = false;
    std::uint64_t time_ = 0;
    // Samples in time order; the half being filled starts at halfAt_, the history before it.
    std::array<std::int16_t, kBuffer> buf_{};
    int halfAt_ = kHistory;
};

} // namespace quirofone::dsp::detail
