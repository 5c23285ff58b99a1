#include "quirofone/dsp/fsk.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/pcm.h"
#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quirofone::dsp {

FskTones fskTones(Signalling standard) {
    return standard == Signalling::V23 ? FskTones{1300.0, 2100.0} : FskTones{1200.0, 2200.0};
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
    mark_ = {t.markHz * scale, sineAmplitude(levelDbm0)};
    space_ = {t.spaceHz * scale, sineAmplitude(levelDbm0)};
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
    std::size_t n = 0;
    // A bit at a time, its samples all of one tone.
    while (n < out.size() && bit_ < bits_.size()) {
        const std::uint64_t left = (kBitLength - baudPhase_ + baudStep_ - 1) / baudStep_;
        const std::size_t m =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, out.size() - n));
        const detail::PhasorBlock& tone = bits_[bit_] ? mark_ : space_;
        for (std::size_t j = 0; j < m; j += detail::PhasorBlock::kSize) {
            const int b =
                static_cast<int>(std::min<std::size_t>(detail::PhasorBlock::kSize, m - j));
            double v[detail::PhasorBlock::kSize] = {};
            tone.add(phase_, v, b);
            for (int k = 0; k < b; ++k)
                out[n + j + k] = toPcm16(v[k]);
        }
        n += m;
        baudPhase_ += m * baudStep_;
        while (baudPhase_ >= kBitLength && bit_ < bits_.size()) {
            baudPhase_ -= kBitLength;
            ++bit_;
        }
    }
    phase_.normalise();
    return n;
}

FskDemodulator::FskDemodulator(Signalling standard, double minLevelDbm0)
    : standard_(standard == Signalling::V23 ? Signalling::V23 : Signalling::Bell202) {
    const FskTones t = fskTones(standard);
    for (int j = 0; j < static_cast<int>(cosM_.size()); ++j) {
        const int i = j % 80;
        const double wm = 2.0 * std::numbers::pi * t.markHz * i / kSampleRate;
        const double ws = 2.0 * std::numbers::pi * t.spaceHz * i / kSampleRate;
        cosM_[j] = static_cast<float>(std::lround(4096.0 * std::cos(wm)));
        sinM_[j] = static_cast<float>(std::lround(-4096.0 * std::sin(wm)));
        cosS_[j] = static_cast<float>(std::lround(4096.0 * std::cos(ws)));
        sinS_[j] = static_cast<float>(std::lround(-4096.0 * std::sin(ws)));
    }
    // A steady tone of amplitude A correlates to A * span / 2 (times the table's 4096).
    const double a = sineAmplitude(minLevelDbm0) * kSpan / 2.0 * 4096.0;
    onPower_ = static_cast<float>(a * a);
    offPower_ = onPower_ * 0.5f;
    reset();
}

void FskDemodulator::reset() {
    tab_ = 0;
    pMr_.fill(0);
    pMi_.fill(0);
    pSr_.fill(0);
    pSi_.fill(0);
    pE_.fill(0);
    prevD_ = level_ = ref_ = baud_ = 0.0f;
    carrier_ = false;
    bMr_ = bMi_ = bE_ = 0;
    bN_ = markBlocks_ = 0;
    blockEnd_ = -1;
    time_ = 0;
}

namespace {

// Restrict-qualified parameters: told the arrays are distinct, the compiler vectorises these
// loops without run-time overlap checks.
void products(const std::int16_t* __restrict x, int n, const float* __restrict cm,
              const float* __restrict sm, const float* __restrict cs, const float* __restrict ss,
              float* __restrict mr, float* __restrict mi, float* __restrict sr,
              float* __restrict si, float* __restrict en) {
    for (int u = 0; u < n; ++u) {
        const float v = x[u];
        mr[u] = v * cm[u];
        mi[u] = v * sm[u];
        sr[u] = v * cs[u];
        si[u] = v * ss[u];
        en[u] = v * v;
    }
}

// Each tone over the last kSpan samples, summed afresh (a running sum in float would drift).
inline float span(const float* p, int u) {
    return ((p[u] + p[u + 1]) + (p[u + 2] + p[u + 3])) +
           ((p[u + 4] + p[u + 5]) + (p[u + 6] + p[u + 7]));
}

// Four floats, one SSE/NEON register.
typedef float V4 __attribute__((vector_size(16)));

V4 at(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Lane i: p[i] + p[i - 1] + p[i - 2] + p[i - 3].
V4 quad(const float* p) {
    return (at(p) + at(p - 1)) + (at(p - 2) + at(p - 3));
}

// Span sums as two quads, the earlier one kept from the step before. Works four samples a
// step: lanes past n are computed from stale products and never read.
void powers(int n, const float* __restrict mr, const float* __restrict mi,
            const float* __restrict sr, const float* __restrict si, float* __restrict d,
            float* __restrict e) {
    constexpr int h = 7;
    V4 cMr = quad(mr + h - 4), cMi = quad(mi + h - 4);
    V4 cSr = quad(sr + h - 4), cSi = quad(si + h - 4);
    for (int u = 0; u < n; u += 4) {
        const V4 qMr = quad(mr + h + u), qMi = quad(mi + h + u);
        const V4 qSr = quad(sr + h + u), qSi = quad(si + h + u);
        const V4 amr = qMr + cMr, ami = qMi + cMi, asr = qSr + cSr, asi = qSi + cSi;
        cMr = qMr;
        cMi = qMi;
        cSr = qSr;
        cSi = qSi;
        const V4 pm = amr * amr + ami * ami, ps = asr * asr + asi * asi;
        const V4 dd = pm - ps, ee = pm + ps;
        std::memcpy(d + u, &dd, sizeof dd);
        std::memcpy(e + u, &ee, sizeof ee);
    }
}

} // namespace

void FskDemodulator::correlate(const std::int16_t* x, int n) {
    static_assert(kSpan == 8 && kRun % 4 == 0);
    constexpr int h = kHistory;
    float* mr = pMr_.data();
    float* mi = pMi_.data();
    float* sr = pSr_.data();
    float* si = pSi_.data();
    float* en = pE_.data();
    products(x, n, cosM_.data() + tab_, sinM_.data() + tab_, cosS_.data() + tab_,
             sinS_.data() + tab_, mr + h, mi + h, sr + h, si + h, en + h);
    tab_ = (tab_ + n) % 80;
    powers(n, mr, mi, sr, si, d_.data(), e_.data());

    // The mark block's sums, from the spans that tile it.
    blockEnd_ = -1;
    for (int u = (7 - bN_ % 8 + 8) % 8; u < n; u += 8) {
        bMr_ += span(mr, u);
        bMi_ += span(mi, u);
        bE_ += span(en, u);
        if (bN_ + u == 79) {
            // Share of the block's energy that is a steady tone at this standard's mark
            // frequency.
            const double xr = bMr_ / 4096.0, xi = bMi_ / 4096.0;
            const double tone = 2.0 * (xr * xr + xi * xi) / (80.0 * 80.0);
            const double all = bE_ / 80.0;
            blockMark_ = all > 0 && tone >= 0.6 * all;
            blockEnd_ = u;
            bMr_ = bMi_ = bE_ = 0;
        }
    }
    bN_ = (bN_ + n) % 80;

    for (float* p : {mr, mi, sr, si, en})
        std::copy(p + n, p + n + h, p);
}

} // namespace quirofone::dsp
