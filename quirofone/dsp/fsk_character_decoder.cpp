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
    // Taken out of the ring in one piece with the line over a few bits before the edge, which
    // the character is weighed against: `line` holds the samples from `from`.
    const auto from = static_cast<std::uint64_t>(std::max(0.0, edge_ - 40.0));
    const auto to = static_cast<std::uint64_t>(std::max(0.0, edge_ - 8.0));
    constexpr std::size_t kLead = 36; // base - from, at most
    std::array<float, kLead + kMax> line;
    copyOut(from, base - from + static_cast<std::size_t>(count), line.data());
    const float* soft = line.data() + (base - from);
    std::array<float, kMax> box, step;
    const int windows = count - kWidth; // windows that lie within the samples
    float running = 0;
    for (int j = 0; j < kWidth; ++j)
        running += soft[j];
    // The steps in a loop of their own, which the compiler vectorises; the running sum is one
    // chain.
    for (int j = 0; j < windows; ++j)
        step[j] = soft[j + kWidth] - soft[j];
    for (int j = 0; j < windows; ++j) {
        box[j] = running;
        running += step[j];
    }
    const float edge = static_cast<float>(edge_ - static_cast<double>(base));
    constexpr float w = static_cast<float>(kHalfWidth);

    // Tries a timing; keeps it if it frames the character and explains it better. The best
    // timing that gives an expected byte is kept apart.
    struct Timing {
        float metric = -1;
        float phase = 0, length = 0;
        std::uint8_t byte = 0;
        std::array<float, 10> bits{};
    };
    Timing best, bestExpected;
    best.length = bestExpected.length = static_cast<float>(bit_);
    std::array<float, 10> v;
    auto tryTiming = [&](float phase, float length) {
        const float first = edge + phase + 0.5f * length;
        // Where the first bit's window starts, in samples and the fraction into one.
        const float start = first - w + 0.5f;
        if (start < 0.0f || static_cast<int>(start + 9.0f * length) >= windows)
            return;
        auto bit = [&](int k) {
            const float u = start + static_cast<float>(k) * length;
            const int m = static_cast<int>(u);
            return box[m] + (u - static_cast<float>(m)) * step[m];
        };
        // The start and stop bits first: a timing that does not frame the character is done.
        v[0] = bit(0);
        v[9] = bit(9);
        if (!(v[0] < 0 && v[9] > 0) ||
            !carrierAt(base + static_cast<std::uint64_t>(first + 9.0f * length)))
            return;
        for (int k = 1; k < 9; ++k)
            v[k] = bit(k);
        float metric = 0;
        for (int k = 0; k < 10; ++k)
            metric += std::fabs(v[k]);
        const bool better = metric > best.metric;
        if (!(better || expected_))
            return;
        std::uint8_t byte = 0;
        for (int k = 0; k < 8; ++k)
            byte |= static_cast<std::uint8_t>((v[k + 1] > 0 ? 1 : 0) << k);
        if (better)
            best = {metric, phase, length, byte, v};
        if (expected_ && (*expected_)[byte] && metric > bestExpected.metric)
            bestExpected = {metric, phase, length, byte, v};
    };

    static constexpr float kPhases[] = {0, -0.5f, 0.5f, -1, 1, -1.5f, 1.5f, -2, 2};
    const float bit = static_cast<float>(bit_);
    if (weight_ >= kKnownRate) {
        for (const float p : std::span(kPhases).first(7))
            tryTiming(p, bit);
    } else {
        for (const float p : kPhases)
            tryTiming(p, bit);
        const float p0 = best.phase;
        for (int j = 1; j <= kRateSteps; ++j)
            for (const float sign : {-1.0f, 1.0f})
                for (const float dp : {0.0f, -0.5f, 0.5f})
                    tryTiming(p0 + dp, bit * (1.0f + sign * static_cast<float>(j * kRateStep)));
    }
    // A long run of equal bits at an unknown rate may be one bit more at a faster one: 0x80
    // after a mark reads as 0x00 timed a few per cent fast. Where an expected byte one bit away,
    // timed at another rate, explains the character nearly as well, it is that.
    if (best.metric >= 0 && bestExpected.metric >= 0 && !(*expected_)[best.byte] &&
        std::popcount(static_cast<unsigned>(best.byte ^ bestExpected.byte)) == 1 &&
        std::fabs(bestExpected.length / best.length - 1.0f) >= 1.5f * kRateStep &&
        bestExpected.metric >= kExpectedShare * best.metric)
        best = bestExpected;

    Character c;
    c.start = static_cast<std::uint64_t>(edge_);
    c.end = until;
    phase_ = best.phase;
    length_ = best.length;
    bits_ = best.bits;
    if (best.metric < 0)
        return c;
    c.framed = true;
    c.byte = best.byte;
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
    for (const float b : best.bits)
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

void FskCharacterDecoder::learn(const Character&) {
    // Where the soft decisions crossed zero at the character's transitions, against the number
    // of bits from the start edge: the slope of the best line through them is the bit length.
    double sk = 0, sx = 0, skk = 0, skx = 0;
    int n = 0, kMin = 10, kMax = -1;
    auto add = [&](int k, double x) {
        sk += k;
        sx += x;
        skk += static_cast<double>(k) * k;
        skx += k * x;
        ++n;
        kMin = std::min(kMin, k);
        kMax = std::max(kMax, k);
    };
    add(0, edge_);
    for (int k = 1; k < 10; ++k) {
        const bool rise = bits_[k] > 0;
        if (rise == (bits_[k - 1] > 0))
            continue;
        const double expected = edge_ + phase_ + k * length_;
        const auto from = static_cast<std::uint64_t>(expected - 0.5 * length_);
        const auto to = static_cast<std::uint64_t>(expected + 0.5 * length_) + 1;
        double found = -1, distance = length_;
        for (std::uint64_t i = std::max<std::uint64_t>(from, 1); i <= to && i < t_; ++i) {
            const float a = at(i - 1), b = at(i);
            if ((rise && a <= 0 && b > 0) || (!rise && a > 0 && b <= 0)) {
                const double x = static_cast<double>(i - 1) + a / (a - b);
                if (std::fabs(x - expected) < distance) {
                    distance = std::fabs(x - expected);
                    found = x;
                }
            }
        }
        if (found >= 0)
            add(k, found);
    }
    if (n < 3 || kMax - kMin < 4)
        return;
    const double length = (n * skx - sk * sx) / (n * skk - sk * sk);
    if (std::fabs(length / kNominalBit - 1.0) > kMaxRateError)
        return;
    weight_ = std::min(weight_ + 1.0, kMaxWeight);
    bit_ += (length - bit_) / weight_;
}

} // namespace quirofone::dsp
