#include "quirofone/dsp/fsk_character_decoder.h"

#include "quirofone/dsp/fsk.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

namespace {

// Each bit is the sum of the soft decisions this far either side of its middle.
constexpr double kHalfWidth = 2.0;
// The bit length is searched this far either side of the learnt one, in steps of kRateStep,
// until it has been learnt from kKnownRate characters; then only the phase is.
constexpr int kRateSteps = 8;
constexpr double kRateStep = 0.01;
constexpr double kKnownRate = 3.0;
constexpr double kMaxWeight = 8.0;
// An expected byte is taken over the best one when it explains the character this well.
constexpr float kExpectedShare = 0.9f;

// Four floats or ints, one SSE/NEON register; GCC and Clang map it onto whatever the target has.
typedef float V4 __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));
constexpr int kLanes = 4;

V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <class V> void store(void* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
// |v|: the sign bits cleared, as fabs does.
V4 magnitude(V4 v) {
    return reinterpret_cast<V4>(reinterpret_cast<V4i>(v) & 0x7FFFFFFF);
}
// The pairs p[2 * m], p[2 * m + 1] for the four m, lane by lane; m < 2^16.
void pairsAt(const float* p, V4i m, V4& first, V4& second) {
#if defined(__SSE2__)
    const auto i = reinterpret_cast<__m128i>(m);
    auto pair = [p](int at) {
        return reinterpret_cast<const __m64*>(p + 2 * std::size_t{static_cast<std::uint16_t>(at)});
    };
    const __m128 lo = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(_mm_extract_epi16(i, 0))),
                                   pair(_mm_extract_epi16(i, 2)));
    const __m128 hi = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), pair(_mm_extract_epi16(i, 4))),
                                   pair(_mm_extract_epi16(i, 6)));
    first = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    second = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
#else
    for (int l = 0; l < kLanes; ++l) {
        first[l] = p[2 * m[l]];
        second[l] = p[2 * m[l] + 1];
    }
#endif
}
// Which lanes are set, lane l as bit l: the masks comparisons give.
unsigned lanesOf(V4i mask) {
#if defined(__SSE2__)
    return static_cast<unsigned>(_mm_movemask_ps(reinterpret_cast<__m128>(mask)));
#else
    unsigned lanes = 0;
    for (int l = 0; l < kLanes; ++l)
        lanes |= (mask[l] != 0 ? 1u : 0u) << l;
    return lanes;
#endif
}
// Copies of a few dozen values, inline: a library call costs more than such a copy itself.
void copyFew(float* to, const float* from, std::size_t n) {
    std::size_t k = 0;
    for (; k + kLanes <= n; k += kLanes)
        store(to + k, load(from + k));
    for (; k < n; ++k)
        to[k] = from[k];
}
void copyFew(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
#endif
    for (; k < n; ++k)
        to[k] = from[k];
}

// The phases tried, in samples from the edge and in the order they are ranked (the first of
// equals wins); the wide search tries them all, else the first kKnownPhases. Padded to whole
// groups of lanes.
constexpr int kKnownPhases = 7;
constexpr int kAllPhases = 9;
constexpr float kPhases[12] = {0, -0.5f, 0.5f, -1, 1, -1.5f, 1.5f, -2, 2};
// Then each rate step either way, at the best phase and half a sample either side: the phase's
// offset and the bit length's scale of each, in the order they are ranked.
constexpr int kRateTimings = kRateSteps * 2 * 3;
struct RateTable {
    std::array<float, kRateTimings> dp, scale;
};
constexpr RateTable kRateTable = [] {
    RateTable t{};
    int i = 0;
    for (int j = 1; j <= kRateSteps; ++j)
        for (const float sign : {-1.0f, 1.0f})
            for (const float dp : {0.0f, -0.5f, 0.5f}) {
                t.dp[static_cast<std::size_t>(i)] = dp;
                t.scale[static_cast<std::size_t>(i++)] =
                    1.0f + sign * static_cast<float>(j * kRateStep);
            }
    return t;
}();
// Where the timings are measured: the phases' from 0, the rate steps' from kRateSlot.
constexpr int kRateSlot = 12;
constexpr int kSlots = kRateSlot + kRateTimings;

} // namespace

FskCharacterDecoder::FskCharacterDecoder() {
    reset();
}

void FskCharacterDecoder::reset() {
    soft_.fill(0);
    carrier_.fill(0);
    t_ = 0;
    scan_ = 1;
    state_ = State::Hunt;
    forgetRate();
}

void FskCharacterDecoder::forgetRate() {
    bit_ = kNominalBit;
    weight_ = 0.5;
}

void FskCharacterDecoder::take(const float* soft, const std::uint8_t* carrier, std::size_t n) {
    const std::size_t at = t_ % kRing, first = std::min(n, kRing - at);
    copyFew(soft_.data() + at, soft, first);
    copyFew(soft_.data(), soft + first, n - first);
    copyFew(carrier_.data() + at, carrier, first);
    copyFew(carrier_.data(), carrier + first, n - first);
}

void FskCharacterDecoder::copyOut(std::uint64_t from, std::size_t n, float* out) const {
    const std::size_t at = from % kRing, first = std::min(n, kRing - at);
    std::memcpy(out, soft_.data() + at, first * sizeof(float));
    std::memcpy(out + first, soft_.data(), (n - first) * sizeof(float));
}

std::uint64_t FskCharacterDecoder::nextFall(std::uint64_t i, std::uint64_t end) const {
    // A mark holds no fall for hundreds of samples: four are looked at a step where they lie
    // in one stretch of the ring.
    while (i < end) {
#if defined(__SSE2__)
        const std::size_t a = (i - 1) % kRing;
        if (i + 4 <= end && a + 5 <= kRing) {
            const __m128 zero = _mm_setzero_ps();
            const __m128 before = _mm_loadu_ps(soft_.data() + a);
            const __m128 after = _mm_loadu_ps(soft_.data() + a + 1);
            const int falls =
                _mm_movemask_ps(_mm_and_ps(_mm_cmpgt_ps(before, zero), _mm_cmple_ps(after, zero)));
            if (falls != 0)
                return i + static_cast<unsigned>(std::countr_zero(static_cast<unsigned>(falls)));
            i += 4;
            continue;
        }
#endif
        if (at(i - 1) > 0 && at(i) <= 0)
            return i;
        ++i;
    }
    return end;
}

void FskCharacterDecoder::hunt(std::uint64_t end) {
    for (std::uint64_t i = std::max<std::uint64_t>(scan_, 1); (i = nextFall(i, end)) < end; ++i) {
        if (carrierAt(i - 1) && carrierAt(i)) {
            const float a = at(i - 1), b = at(i);
            edge_ = static_cast<double>(i - 1) + a / (a - b);
            checkAt_ = static_cast<std::uint64_t>(edge_ + 0.5 * bit_) + 1;
            scan_ = i + 1;
            state_ = State::StartBit;
            return;
        }
    }
    scan_ = end;
}

void FskCharacterDecoder::startCheck() {
    // Still space in the middle of the start bit, else a dip in a mark.
    const double x = edge_ + 0.5 * bit_;
    const auto i = static_cast<std::uint64_t>(x);
    const double f = x - static_cast<double>(i);
    const double v = at(i) + (at(i + 1) - at(i)) * f;
    if (v >= 0) {
        state_ = State::Hunt;
        return;
    }
    const bool wide = weight_ < kKnownRate;
    const double longest = bit_ * (1.0 + (wide ? kRateSteps * kRateStep : 0.0));
    const double maxPhase = wide ? 2.5 : 1.5;
    checkAt_ = static_cast<std::uint64_t>(edge_ + maxPhase + 9.5 * longest + kHalfWidth) + 1;
    state_ = State::Character;
}

FskCharacterDecoder::Character FskCharacterDecoder::decide(std::uint64_t until) {
    // The soft decisions from a little before the edge, counted from `base`. A bit's value is
    // their sum over kHalfWidth either side of its middle, sample j standing for
    // [j - 0.5, j + 0.5): over a window starting f into sample m, that is box[m] + f * step[m],
    // box[m] the sum of the 2 * kHalfWidth samples from m and step[m] what the window gains as
    // it slides on.
    constexpr int kMax = 160;
    constexpr int kWidth = static_cast<int>(2 * kHalfWidth);
    static_assert(kWidth == 2 * kHalfWidth, "the window spans whole samples");
    const auto base = static_cast<std::uint64_t>(std::max(0.0, edge_ - 4.0));
    const int count = static_cast<int>(std::min<std::uint64_t>(until + 1 - base, kMax));
    // Read with the line over a few bits before the edge, which the character is weighed
    // against: `line` holds the samples from `from`, and a few more for the steps' last group of
    // four to read. Straight from the ring where they lie in one stretch of it, else taken out.
    const auto from = static_cast<std::uint64_t>(std::max(0.0, edge_ - 40.0));
    const auto to = static_cast<std::uint64_t>(std::max(0.0, edge_ - 8.0));
    constexpr std::size_t kLead = 36; // base - from, at most
    constexpr std::size_t kOver = 2 * kLanes;
    const std::size_t taken = base - from + static_cast<std::size_t>(count);
    std::array<float, kLead + kMax + kOver> copy;
    const float* line = soft_.data() + from % kRing;
    if (from % kRing + taken + kOver > kRing) {
        copyOut(from, taken, copy.data());
        std::fill_n(copy.data() + taken, kOver, 0.0f);
        line = copy.data();
    }
    const float* soft = line + (base - from);
    // box[m] and step[m] side by side, so that a bit is read with one load; four windows a step,
    // each box summed on its own (a running sum would chain every box to the one before it).
    static_assert(kWidth == 4, "a box is two pairs");
    const int windows = count - kWidth; // windows that lie within the samples
    std::array<float, 2 * (kMax + kLanes)> boxStep;
#pragma GCC unroll 2
    for (int j = 0; j < windows; j += kLanes) {
        const V4 first = load(soft + j);
        const V4 box = (first + load(soft + j + 1)) + (load(soft + j + 2) + load(soft + j + 3));
        const V4 step = load(soft + j + kWidth) - first;
        store(boxStep.data() + 2 * j, __builtin_shufflevector(box, step, 0, 4, 1, 5));
        store(boxStep.data() + 2 * j + kLanes, __builtin_shufflevector(box, step, 2, 6, 3, 7));
    }
    const float edge = static_cast<float>(edge_ - static_cast<double>(base));
    constexpr float w = static_cast<float>(kHalfWidth);

    // Four timings at a time, one a lane, into `trials` from `slot` on; the lanes from `lanes`
    // on are left out. A timing whose bits do not all lie within the windows is not framed.
    struct Trials {
        std::array<float, kSlots> phase, length, metric;
        std::array<std::int32_t, kSlots> stop;
        std::array<std::array<float, kSlots>, 10> bits;
    } trials;
    const V4i lane = {0, 1, 2, 3};
    std::uint64_t framed = 0; // a bit a slot
    static_assert(kSlots <= 64);
    auto measure = [&](int slot, V4 phase, V4 length, int lanes) {
        const V4 first = edge + phase + 0.5f * length;
        // Where the first bit's window starts, in samples and the fraction into one.
        const V4 start = first - w + 0.5f;
        const V4i last = __builtin_convertvector(start + 9.0f * length, V4i);
        const V4i on = (lane < lanes) & ~(start < 0.0f) & (last < windows);
        store(trials.phase.data() + slot, phase);
        store(trials.length.data() + slot, length);
        store(trials.stop.data() + slot, __builtin_convertvector(first + 9.0f * length, V4i));
        if (lanesOf(on) == 0)
            return;
        // Lanes left out are timed at the first window, which is there.
        const V4 at = reinterpret_cast<V4>(reinterpret_cast<V4i>(start) & on);
        const V4 by = reinterpret_cast<V4>(reinterpret_cast<V4i>(length) & on);
        V4 metric = {};
#pragma GCC unroll 10
        for (int k = 0; k < 10; ++k) {
            const V4 u = at + static_cast<float>(k) * by;
            const V4i m = __builtin_convertvector(u, V4i);
            const V4 f = u - __builtin_convertvector(m, V4);
            V4 box, step;
            pairsAt(boxStep.data(), m, box, step);
            const V4 v = box + f * step;
            store(trials.bits[static_cast<std::size_t>(k)].data() + slot, v);
            metric += magnitude(v);
        }
        const V4 v0 = load(trials.bits[0].data() + slot), v9 = load(trials.bits[9].data() + slot);
        store(trials.metric.data() + slot, metric);
        framed |= std::uint64_t{lanesOf(on & (v0 < 0.0f) & (v9 > 0.0f))} << slot;
    };
    // The byte the timing's eight data bits give, the first the least significant. Bit by bit:
    // the values were stored a lane at a time, and a load of four of them together would wait
    // for all those stores to reach the cache.
    auto byteOf = [&](int slot) {
        unsigned byte = 0;
        for (std::size_t k = 0; k < 8; ++k)
            byte |= unsigned{trials.bits[k + 1][static_cast<std::size_t>(slot)] > 0.0f} << k;
        return static_cast<std::uint8_t>(byte);
    };

    // Goes through the timings in the order they are ranked: one that frames the character and
    // explains it better is kept, and the best one that gives an expected byte apart.
    struct Best {
        float metric = -1;
        int slot = -1;
    };
    Best best, bestExpected;
    auto rank = [&](int slot, int n) {
        for (std::uint64_t left = framed & (((std::uint64_t{1} << n) - 1) << slot); left != 0;
             left &= left - 1) {
            const int i = std::countr_zero(left);
            const auto at = static_cast<std::size_t>(i);
            if (!carrierAt(base + static_cast<std::uint64_t>(trials.stop[at])))
                continue;
            const float metric = trials.metric[at];
            if (metric > best.metric)
                best = {metric, i};
            if (expected_ && (*expected_)[byteOf(i)] && metric > bestExpected.metric)
                bestExpected = {metric, i};
        }
    };

    const float bit = static_cast<float>(bit_);
    if (weight_ >= kKnownRate) {
        measure(0, load(kPhases), bit + V4{}, kLanes);
        measure(kLanes, load(kPhases + kLanes), bit + V4{}, kKnownPhases - kLanes);
        rank(0, kKnownPhases);
    } else {
        for (int i = 0; i < kAllPhases; i += kLanes)
            measure(i, load(kPhases + i), bit + V4{}, kAllPhases - i);
        rank(0, kAllPhases);
        const float p0 = best.slot >= 0 ? trials.phase[static_cast<std::size_t>(best.slot)] : 0.0f;
        for (int i = 0; i < kRateTimings; i += kLanes)
            measure(kRateSlot + i, p0 + load(kRateTable.dp.data() + i),
                    bit * load(kRateTable.scale.data() + i), kLanes);
        rank(kRateSlot, kRateTimings);
    }
    auto length = [&](const Best& b) {
        return trials.length[static_cast<std::size_t>(b.slot)];
    };
    // A long run of equal bits at an unknown rate may be one bit more at a faster one: 0x80
    // after a mark reads as 0x00 timed a few per cent fast. Where an expected byte one bit away,
    // timed at another rate, explains the character nearly as well, it is that.
    if (best.metric >= 0 && bestExpected.metric >= 0 && !(*expected_)[byteOf(best.slot)] &&
        std::popcount(static_cast<unsigned>(byteOf(best.slot) ^ byteOf(bestExpected.slot))) == 1 &&
        std::fabs(length(bestExpected) / length(best) - 1.0f) >= 1.5f * kRateStep &&
        bestExpected.metric >= kExpectedShare * best.metric)
        best = bestExpected;

    Character c;
    c.start = static_cast<std::uint64_t>(edge_);
    c.end = until;
    if (best.metric < 0) {
        phase_ = 0;
        length_ = bit;
        bits_ = {};
        return c;
    }
    const auto at = static_cast<std::size_t>(best.slot);
    phase_ = trials.phase[at];
    length_ = trials.length[at];
    for (std::size_t k = 0; k < bits_.size(); ++k)
        bits_[k] = trials.bits[k][at];
    c.framed = true;
    c.byte = byteOf(best.slot);
    if (!expected_)
        return c;
    // The line over a few bits before the edge.
    double total = 0, size = 0;
    for (std::size_t i = 0; i < to - from; ++i) {
        total += line[i];
        size += std::fabs(line[i]);
    }
    // The character against that, or its marks alone if they are stronger: a line's response
    // may leave space weaker than mark.
    double marks = 0;
    int markBits = 0;
    for (const float b : bits_)
        if (b > 0) {
            marks += b;
            ++markBits;
        }
    if (size > 0) {
        const double level = size / static_cast<double>(to - from) * 2.0 * kHalfWidth;
        c.markBefore = static_cast<float>(total / size);
        c.strength = static_cast<float>(std::max(best.metric / 10.0, marks / markBits) / level);
    }
    return c;
}

void FskCharacterDecoder::learn(const Character& c) {
    // Where the soft decisions crossed zero at the character's transitions, against the number
    // of bits from the start edge: the slope of the best line through them is the bit length.
    // The sums of k are whole and kept as such: in a double they would be exact all the same.
    // The transitions come in order, and the start edge first: k from 0 to kMax.
    double sx = 0, skx = 0;
    int n = 0, sk = 0, skk = 0, kMax = -1;
    auto add = [&](int k, double x) {
        sk += k;
        sx += x;
        skk += k * k;
        skx += k * x;
        ++n;
        kMax = k;
    };
    add(0, edge_);
    // Which of the n samples from i on are mark, bit j for sample i + j; bits from n on are left
    // as they come. A transition's samples, a dozen at most, mostly lie in one stretch of the
    // ring.
    auto marks = [this](std::uint64_t i, int n) {
#if defined(__SSE2__)
        const std::size_t a = i % kRing;
        if (n <= 3 * kLanes && a + 3 * kLanes <= kRing) {
            const float* p = soft_.data() + a;
            auto four = [p](int j) {
                return static_cast<unsigned>(
                    _mm_movemask_ps(_mm_cmpgt_ps(_mm_loadu_ps(p + j), _mm_setzero_ps())));
            };
            return std::uint64_t{four(0) | four(kLanes) << kLanes | four(2 * kLanes) << 2 * kLanes};
        }
#endif
        std::uint64_t m = 0;
        for (int j = 0; j < n; ++j)
            m |= std::uint64_t{at(i + static_cast<std::uint64_t>(j)) > 0} << j;
        return m;
    };
    // Which bits are mark: a framed character's byte between its start and stop bits.
    const unsigned bits = unsigned{c.byte} << 1 | 1u << 9;
    // Bit k differs from the one before it.
    for (unsigned changes = (bits ^ (bits << 1)) & 0x3FEu; changes != 0; changes &= changes - 1) {
        const int k = std::countr_zero(changes);
        const bool rise = (bits >> k & 1u) != 0;
        const double expected = edge_ + phase_ + k * length_;
        // Converted as signed, which is quicker and the same for these.
        const auto from =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(expected - 0.5 * length_));
        const auto to =
            static_cast<std::uint64_t>(static_cast<std::int64_t>(expected + 0.5 * length_)) + 1;
        // The crossings of the right sense among the samples i from `first` to `last`, from
        // which of the samples i - 1 and i are mark: bit j stands for sample first + j.
        const std::uint64_t first = std::max<std::uint64_t>(from, 1);
        const std::uint64_t last = std::min(to, t_ - 1);
        if (last < first)
            continue;
        const int span = static_cast<int>(last - first) + 1;
        const std::uint64_t before = marks(first - 1, span + 1);
        const std::uint64_t after = before >> 1;
        std::uint64_t crossings =
            (before ^ after) & (rise ? after : before) & ((std::uint64_t{1} << span) - 1);
        double found = -1, distance = length_;
        for (; crossings != 0; crossings &= crossings - 1) {
            const std::uint64_t i = first + static_cast<unsigned>(std::countr_zero(crossings));
            const float a = at(i - 1), b = at(i);
            const double x = static_cast<double>(i - 1) + a / (a - b);
            if (std::fabs(x - expected) < distance) {
                distance = std::fabs(x - expected);
                found = x;
            }
        }
        if (found >= 0)
            add(k, found);
    }
    if (n < 3 || kMax < 4)
        return;
    const double length = (n * skx - sk * sx) / (n * skk - sk * sk);
    if (std::fabs(length / kNominalBit - 1.0) > kMaxRateError)
        return;
    weight_ = std::min(weight_ + 1.0, kMaxWeight);
    bit_ += (length - bit_) / weight_;
}

} // namespace quirofone::dsp
