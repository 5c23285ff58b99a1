#include "quirofone/dsp/fsk.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/pcm.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace quirofone::dsp {

FskTones fskTones(Signalling standard) {
    return fskModem(standard) == Signalling::V23 ? FskTones{1300.0, 2100.0}
                                                 : FskTones{1200.0, 2200.0};
}

void FskBits::seizure(int n) {
    for (int i = 0; i < n; ++i)
        bits.push_back(static_cast<std::uint8_t>(i & 1));
}

void FskBits::mark(int n) {
    bits.insert(bits.end(), std::max(0, n), 1);
}

void FskBits::byte(std::uint8_t b, int stopBits) {
    bits.push_back(0);
    for (int i = 0; i < 8; ++i)
        bits.push_back((b >> i) & 1);
    mark(stopBits);
}

FskModulator::FskModulator(Signalling standard, double levelDbm0, double toneOffset,
                           double bitRateOffset) {
    const FskTones t = fskTones(standard);
    const double scale = 2.0 * std::numbers::pi * (1.0 + toneOffset) / kSampleRate;
    tones_[0] = {t.spaceHz * scale, sineAmplitude(levelDbm0)};
    tones_[1] = {t.markHz * scale, sineAmplitude(levelDbm0)};
    baudStep_ = static_cast<std::uint64_t>(
        std::max(1L, std::lround(kFskBaud * (1.0 + bitRateOffset) * kBaudScale)));
}

void FskModulator::start(std::vector<std::uint8_t> bits) {
    bits_ = std::move(bits);
    bit_ = 0;
    baudPhase_ = 0;
}

std::size_t FskModulator::remainingSamples() const {
    if (done())
        return 0;
    // Bit k starts at sample ceil(k * kBitLength / baudStep_).
    const std::uint64_t endSample = (bits_.size() * kBitLength + baudStep_ - 1) / baudStep_;
    const std::uint64_t nowSample = (bit_ * kBitLength + baudPhase_ + baudStep_ - 1) / baudStep_;
    return static_cast<std::size_t>(endSample - std::min(endSample, nowSample));
}

std::size_t FskModulator::generate(std::span<std::int16_t> out) {
    // Sample k of a bit is the bit's tone at k from the phase the bit began with, so the phasor
    // turns once a bit (or every kBlock samples of a long one); samples are converted eight at
    // a time. The state is worked on in locals, which the compiler keeps in registers.
    constexpr int kBlock = detail::PhasorBlock::kSize;
    const std::size_t n = std::min<std::size_t>(out.size(), remainingSamples());
    const std::size_t bits = bits_.size();
    const std::uint64_t step = baudStep_;
    std::uint64_t baud = baudPhase_;
    std::size_t bit = bit_;
    detail::Phasor z = phase_;
    // Indexed by the bit, not chosen by a branch that random bits would mispredict.
    const detail::PhasorBlock* tone = &tones_[bit < bits && bits_[bit] != 0];
    int k = 0; // samples of this bit since the phasor last turned
    double v[kBlock];
    auto next = [&](double& to) {
        to = tone->at(z, k++);
        baud += step;
        if (baud >= kBitLength) {
            z.turn(tone->turn(k));
            k = 0;
            while (baud >= kBitLength && bit < bits) {
                baud -= kBitLength;
                ++bit;
            }
            tone = &tones_[bit < bits && bits_[bit] != 0];
        } else if (k == kBlock) {
            z.turn(tone->turn(k));
            k = 0;
        }
    };
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        for (double& to : v)
            next(to);
        toPcm16x8(v, out.data() + i);
    }
    for (; i < n; ++i) {
        next(v[0]);
        out[i] = toPcm16(v[0]);
    }
    // A block that ends within a bit leaves the phasor at its next sample.
    z.turn(tone->turn(k));
    z.normalise();
    phase_ = z;
    baudPhase_ = baud;
    bit_ = bit;
    return n;
}

const FskDemodulator::Tables& FskDemodulator::tablesFor(Signalling modem) {
    auto make = [](Signalling m) {
        const FskTones t = fskTones(m);
        Tables tables;
        for (std::size_t j = 0; j < tables.cosM.size(); ++j) {
            const std::size_t i = j % 80;
            const double wm =
                2.0 * std::numbers::pi * t.markHz * static_cast<double>(i) / kSampleRate;
            const double ws =
                2.0 * std::numbers::pi * t.spaceHz * static_cast<double>(i) / kSampleRate;
            tables.cosM[j] = static_cast<float>(std::lround(4096.0 * std::cos(wm)));
            tables.sinM[j] = static_cast<float>(std::lround(-4096.0 * std::sin(wm)));
            tables.cosS[j] = static_cast<float>(std::lround(4096.0 * std::cos(ws)));
            tables.sinS[j] = static_cast<float>(std::lround(-4096.0 * std::sin(ws)));
        }
        return tables;
    };
    static const Tables bell = make(Signalling::Bell202), v23 = make(Signalling::V23);
    return modem == Signalling::V23 ? v23 : bell;
}

FskDemodulator::FskDemodulator(Signalling standard, double minLevelDbm0)
    : standard_(fskModem(standard))
    , span_(standard_ == Signalling::V23 ? 10 : 8)
    , tables_(&tablesFor(standard_)) {
    // A steady tone of amplitude A correlates to A * span / 2 (times the table's 4096).
    const double a = sineAmplitude(minLevelDbm0) * span_ / 2.0 * 4096.0;
    onPower_ = static_cast<float>(a * a);
    offPower_ = onPower_ * 0.5f;
    reset();
}

void FskDemodulator::reset() {
    tab_ = 0;
    for (auto& row : products_)
        row.fill(0);
    level_ = ref_ = 0.0f;
    groupCarrier_ = false;
    dc_ = 0.0f;
    runSum_ = 0;
    runs_ = 0;
    carrier_ = false;
    time_ = 0;
}

namespace {

// The level follows each sample's power by an eighth; powers() hands it over already scaled.
constexpr float kLevelAlpha = 1.0f / 8.0f;

// Restrict-qualified parameters: told the arrays are distinct, the compiler vectorises these
// loops without run-time overlap checks. Returns the samples' sum, for the DC offset, taken here
// from the samples the loop has already widened.
std::int32_t products(const std::int16_t* __restrict x, int n, float dc, const float* __restrict cm,
                      const float* __restrict sm, const float* __restrict cs,
                      const float* __restrict ss, float* __restrict mr, float* __restrict mi,
                      float* __restrict sr, float* __restrict si) {
    std::int32_t sum = 0; // 64 samples of 16 bits fit
    for (int u = 0; u < n; ++u) {
        sum += x[u];
        const float v = static_cast<float>(x[u]) - dc;
        mr[u] = v * cm[u];
        mi[u] = v * sm[u];
        sr[u] = v * cs[u];
        si[u] = v * ss[u];
    }
    return sum;
}

// Four floats, one SSE/NEON register.
typedef float V4 __attribute__((vector_size(16)));

V4 at(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void put(float* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}

// Lane i: p[i] + p[i - 1], the sum of a pair; p aligned, which saves SSE a load of its own.
V4 pairs(const float* p) {
    V4 v;
    std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
    return v + at(p - 1);
}

// Span sums of 8 as ((pair + pair) + (pair + pair)), the earlier half kept from the step before,
// and of 10 as those and one more pair. Each sample's pair is added once and reused, moved into
// place by a shuffle, rather than the products loaded and added again. Works eight samples a
// step, as two of four, so that what one hands the next stays in registers rather than being
// moved round at every four: lanes past n are computed from stale products and never read.
// The products are given from the run's first, aligned, with the 9 before it, in rows kRow
// apart.
template <int kSpan, int kRow>
void powers(int n, const float* __restrict products, float* __restrict d, float* __restrict e) {
    static_assert(kSpan == 8 || kSpan == 10);
    // Per tone and part, for the last four samples done: their pairs, those of the four before,
    // and their sums of four.
    struct Sums {
        const float* p;
        V4 before2, before, half;
        explicit Sums(const float* products)
            : p(products)
            , before2(pairs(p - 8))
            , before(pairs(p - 4))
            , half(before + __builtin_shufflevector(before2, before, 2, 3, 4, 5)) {}
        // The span's sums for the eight samples from u; then moves on to the next eight.
        void next(int u, V4& first, V4& second) {
            const V4 a = pairs(p + u), b = pairs(p + u + 4);
            const V4 quadA = a + __builtin_shufflevector(before, a, 2, 3, 4, 5);
            const V4 quadB = b + __builtin_shufflevector(a, b, 2, 3, 4, 5);
            first = quadA + half;
            second = quadB + quadA;
            if constexpr (kSpan == 10) {
                first = first + before2;
                second = second + before;
            }
            before2 = a;
            before = b;
            half = quadB;
        }
    };
    auto put4 = [&](int u, V4 amr, V4 ami, V4 asr, V4 asi) {
        const V4 pm = amr * amr + ami * ami, ps = asr * asr + asi * asi;
        put(d + u, pm - ps);
        put(e + u, (pm + ps) * kLevelAlpha);
    };
    Sums cMr(products), cMi(products + kRow), cSr(products + 2 * kRow), cSi(products + 3 * kRow);
    for (int u = 0; u < n; u += 8) {
        V4 mr0, mr1, mi0, mi1, sr0, sr1, si0, si1;
        cMr.next(u, mr0, mr1);
        cMi.next(u, mi0, mi1);
        cSr.next(u, sr0, sr1);
        cSi.next(u, si0, si1);
        put4(u, mr0, mi0, sr0, si0);
        put4(u + 4, mr1, mi1, sr1, si1);
    }
}

constexpr float kRefAlpha = 1.0f / 128.0f;

// Lane k: the sum over j <= k of c^(k - j) v[j], for c and c2 = c * c; each lane from its own
// and earlier lanes only, so that a group's first samples come out the same before the rest of
// it is known.
V4 weighted(V4 v, float c, float c2) {
    const V4 zero{};
    v = v + __builtin_shufflevector(v, zero, 4, 0, 1, 2) * c;
    return v + __builtin_shufflevector(v, zero, 4, 4, 0, 1) * c2;
}

V4 splat(float x) {
    return V4{x, x, x, x};
}

V4 last(V4 v) {
    return __builtin_shufflevector(v, v, 3, 3, 3, 3);
}

// Lane by lane; each is one instruction.
V4 min(V4 a, V4 b) {
    return a < b ? a : b;
}

V4 max(V4 a, V4 b) {
    return a > b ? a : b;
}

float lowest(V4 v) {
    v = min(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return min(v, __builtin_shufflevector(v, v, 1, 0, 3, 2))[0];
}

float highest(V4 v) {
    v = max(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return max(v, __builtin_shufflevector(v, v, 1, 0, 3, 2))[0];
}

// A group's eight values: samples 0 to 3, then 4 to 7.
struct Group {
    V4 lo, hi;
};

// weighted() over the eight, p holding c to c^4.
Group weighted(Group v, float c, float c2, V4 p) {
    const V4 lo = weighted(v.lo, c, c2);
    return {lo, weighted(v.hi, c, c2) + p * last(lo)};
}

// Powers of 7/8 from 1 to 8, all exact, and of 127/128.
constexpr float kA = 1.0f - kLevelAlpha, kA2 = kA * kA, kA3 = kA2 * kA, kA4 = kA3 * kA;
constexpr float kB = 1.0f - kRefAlpha, kB2 = kB * kB, kB3 = kB2 * kB, kB4 = kB3 * kB;
constexpr V4 kA1{kA, kA2, kA3, kA4}, kA5 = kA1 * kA4;
constexpr V4 kB1{kB, kB2, kB3, kB4}, kB5 = kB1 * kB4;

// A group's eight levels from the level before it (in every lane) and its eight steps: the
// follower level = level * (1 - 1/8) + e unrolled, so that the next group waits for one multiply
// and one add rather than eight of each.
Group groupLevels(V4 level, const float* e) {
    const Group s = weighted(Group{at(e), at(e + 4)}, kA, kA2, kA1);
    return {level * kA1 + s.lo, level * kA5 + s.hi};
}

// Likewise the reference, ref = ref * (1 - 1/128) + level / 128, over the group's levels.
Group groupRefs(V4 ref, Group level) {
    const Group s = weighted(Group{level.lo * kRefAlpha, level.hi * kRefAlpha}, kB, kB2, kB1);
    return {ref * kB1 + s.lo, ref * kB5 + s.hi};
}

// The reference after a group it was followed through, which is all the fast path needs of it:
// the same sum, as a dot product.
float groupRefAfter(float ref, Group level) {
    constexpr V4 hi = V4{kB3, kB2, kB, 1.0f} * kRefAlpha, lo = hi * kB4;
    V4 s = level.lo * lo + level.hi * hi;
    s = s + __builtin_shufflevector(s, s, 2, 3, 0, 1);
    s = s + __builtin_shufflevector(s, s, 1, 0, 3, 2);
    return ref * (kB4 * kB4) + s[0];
}

} // namespace

void FskDemodulator::followCarrier(int n) {
    // On above the weakest level listened to; off again under half of it, or 20 dB under the
    // carrier's own recent level. The run is followed from the start of the group its first
    // sample is in, the steps of the group's earlier samples kept from the run before.
    static_assert(kGroup == 8 && kRun % kGroup == 0);
    const int before = static_cast<int>(time_ % kGroup);
    const float* e = e_.data() + kGroup - before;
    const int m = before + n;
    const int whole = m / kGroup * kGroup, rest = m - whole;
    // Most runs the carrier stays on or off through: the levels are followed without a test a
    // sample, and only a run in which the state may change is gone through again sample by
    // sample, with the same group values. A partial last group is followed as far as the run
    // goes and leaves the state at its start.
    const V4 lanes{0, 1, 2, 3};
    const auto inLo = lanes < static_cast<float>(rest);
    const auto inHi = lanes + 4.0f < static_cast<float>(rest);
    const V4 inf = splat(std::numeric_limits<float>::infinity());
    V4 level = splat(level_);
    float ref = ref_;
    bool changes = false;
    if (groupCarrier_) {
        V4 low = inf;
        for (int g = 0; g < whole; g += kGroup) {
            const Group l = groupLevels(level, e + g);
            low = min(min(l.lo, l.hi), low);
            ref = groupRefAfter(ref, l);
            level = last(l.hi);
        }
        float refEnd = ref;
        if (rest > 0) {
            const Group l = groupLevels(level, e + whole);
            const Group r = groupRefs(splat(ref), l);
            low = min(min(inLo ? l.lo : inf, inHi ? l.hi : inf), low);
            refEnd = rest <= 4 ? r.lo[rest - 1] : r.hi[rest - 5];
        }
        // The reference falls by at most kRefAlpha a sample (a group's values, rounding
        // included, stay within a few ulps of that), so over the at most 64 samples followed
        // none of the values tested against passes the last by more than the factor
        // (1 - 1/128)^-64 = 1.652: a run whose lowest level is above 1.68 hundredths of the
        // last cannot have fallen 20 dB under any. Under kFloor rounding is no longer relative
        // and the bound fails.
        static_assert(kRun <= 64);
        constexpr float kFloor = 1e-30f;
        const float least = lowest(low);
        changes = least < std::max(offPower_, kFloor) || least <= refEnd * 0.0168f;
    } else {
        V4 high = -inf;
        for (int g = 0; g < whole; g += kGroup) {
            const Group l = groupLevels(level, e + g);
            high = max(max(l.lo, l.hi), high);
            level = last(l.hi);
        }
        if (rest > 0) {
            const Group l = groupLevels(level, e + whole);
            high = max(max(inLo ? l.lo : -inf, inHi ? l.hi : -inf), high);
        }
        changes = highest(high) > onPower_;
    }
    // The last steps in the slots before the run, for a group the next run finishes; once they
    // have been read.
    auto keep = [this, n] {
        const V4 lo = at(e_.data() + n), hi = at(e_.data() + n + 4);
        put(e_.data(), lo);
        put(e_.data() + 4, hi);
    };
    if (!changes) {
        keep();
        level_ = level[0];
        ref_ = ref;
        // The whole array, a fixed length the compiler fills inline; only n are read.
        on_.fill(groupCarrier_ ? 1 : 0);
        return;
    }
    float levelAtGroup = level_, refAtGroup = ref_;
    bool carrier = groupCarrier_;
    std::uint8_t* on = on_.data() + kGroup - before;
    for (int g = 0; g < m; g += kGroup) {
        const Group l = groupLevels(splat(levelAtGroup), e + g);
        alignas(16) float levels[kGroup], refs[kGroup] = {};
        put(levels, l.lo);
        put(levels + 4, l.hi);
        // The reference follows the group's values while the carrier stays on from its start,
        // one step at a time after it came on within the group.
        bool grouped = carrier;
        if (grouped) {
            const Group r = groupRefs(splat(refAtGroup), l);
            put(refs, r.lo);
            put(refs + 4, r.hi);
            refs[kGroup - 1] = groupRefAfter(refAtGroup, l);
        }
        float ref = refAtGroup;
        const int k1 = std::min(kGroup, m - g);
        for (int k = 0; k < k1; ++k) {
            const float level = levels[k];
            if (!carrier) {
                if (level > onPower_) {
                    carrier = true;
                    grouped = false;
                    ref = level;
                }
            } else if (level < offPower_ || level < ref * 0.01f) {
                carrier = false;
            } else {
                ref = grouped ? refs[k] : ref * kB + level * kRefAlpha;
            }
            on[g + k] = carrier;
        }
        if (k1 == kGroup) {
            levelAtGroup = levels[kGroup - 1];
            refAtGroup = ref;
            groupCarrier_ = carrier;
        }
    }
    keep();
    level_ = levelAtGroup;
    ref_ = refAtGroup;
    carrier_ = carrier;
}

void FskDemodulator::correlate(const std::int16_t* x, int n) {
    static_assert(kRun % 8 == 0 && kHistory == 9 && kFirst % 4 == 0);
    float* mr = products_[0].data() + kFirst;
    float* mi = products_[1].data() + kFirst;
    float* sr = products_[2].data() + kFirst;
    float* si = products_[3].data() + kFirst;
    const Tables& t = *tables_;
    const std::int32_t runSum =
        products(x, n, dc_, t.cosM.data() + tab_, t.sinM.data() + tab_, t.cosS.data() + tab_,
                 t.sinS.data() + tab_, mr, mi, sr, si);
    tab_ += n; // n is at most kRun, under the period
    if (tab_ >= 80)
        tab_ -= 80;
    if (span_ == 10)
        powers<10, kRow>(n, mr, d_.data(), e_.data() + kGroup);
    else
        powers<8, kRow>(n, mr, d_.data(), e_.data() + kGroup);
    // The last kHistory products, for the next run: all read before any is written, as the two
    // stretches overlap in a short run.
    auto keep = [n](float* p) {
        const V4 a = at(p + n - 9), b = at(p + n - 5);
        const float c = p[n - 1];
        put(p - 9, a);
        put(p - 5, b);
        p[-1] = c;
    };
    keep(mr);
    keep(mi);
    keep(sr);
    keep(si);

    // The offset, from whole runs (counted from the start) only, so that how the samples were
    // cut changes nothing: the first run's mean, then a slow average of each run's.
    runSum_ += runSum;
    if ((time_ + static_cast<std::uint64_t>(n)) % kRun == 0) {
        const float mean = static_cast<float>(runSum_) / kRun;
        dc_ = runs_++ == 0 ? mean : dc_ + (mean - dc_) * 0.25f;
        runSum_ = 0;
    }
}

} // namespace quirofone::dsp
