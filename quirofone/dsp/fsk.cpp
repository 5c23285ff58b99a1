#include "quirofone/dsp/fsk.h"

#include "quirofone/dsp/level.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quirofone::dsp {

FskTones fskTones(FskStandard standard) {
    return standard == FskStandard::Bell202 ? FskTones{1200.0, 2200.0} : FskTones{1300.0, 2100.0};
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

FskModulator::FskModulator(FskStandard standard, double levelDbm0) {
    const FskTones t = fskTones(standard);
    markStep_ = 2.0 * std::numbers::pi * t.markHz / kSampleRate;
    spaceStep_ = 2.0 * std::numbers::pi * t.spaceHz / kSampleRate;
    amplitude_ = sineAmplitude(levelDbm0);
}

void FskModulator::start(std::vector<std::uint8_t> bits) {
    bits_ = std::move(bits);
    bit_ = 0;
    baudPhase_ = 0;
}

std::size_t FskModulator::remainingSamples() const {
    if (done())
        return 0;
    // Bit k starts at sample ceil(k * 8000 / 1200).
    const std::uint64_t endSample = (bits_.size() * 8000ull + 1199) / 1200;
    const std::uint64_t nowSample = (bit_ * 8000ull + baudPhase_ + 1199) / 1200;
    return static_cast<std::size_t>(endSample - std::min(endSample, nowSample));
}

std::size_t FskModulator::generate(std::span<std::int16_t> out) {
    std::size_t n = 0;
    while (n < out.size() && bit_ < bits_.size()) {
        const double v = amplitude_ * std::sin(phase_);
        out[n++] = static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        phase_ = std::fmod(phase_ + (bits_[bit_] ? markStep_ : spaceStep_), 2.0 * std::numbers::pi);
        baudPhase_ += 1200;
        if (baudPhase_ >= 8000) {
            baudPhase_ -= 8000;
            ++bit_;
        }
    }
    return n;
}

FskDemodulator::FskDemodulator(FskStandard standard, double minLevelDbm0)
    : standard_(standard) {
    const FskTones t = fskTones(standard);
    for (int i = 0; i < 80; ++i) {
        const double wm = 2.0 * std::numbers::pi * t.markHz * i / kSampleRate;
        const double ws = 2.0 * std::numbers::pi * t.spaceHz * i / kSampleRate;
        cosM_[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::cos(wm)));
        sinM_[i] = static_cast<std::int16_t>(std::lround(-4096.0 * std::sin(wm)));
        cosS_[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::cos(ws)));
        sinS_[i] = static_cast<std::int16_t>(std::lround(-4096.0 * std::sin(ws)));
    }
    // A steady tone of amplitude A correlates to A * span / 2 (times the table's 4096).
    const double a = sineAmplitude(minLevelDbm0) * kSpan / 2.0 * 4096.0;
    onPower_ = static_cast<float>(a * a);
    offPower_ = onPower_ * 0.5f;
    reset();
}

void FskDemodulator::reset() {
    tab_ = pos_ = 0;
    hMr_.fill(0);
    hMi_.fill(0);
    hSr_.fill(0);
    hSi_.fill(0);
    aMr_ = aMi_ = aSr_ = aSi_ = 0;
    prevD_ = level_ = ref_ = baud_ = 0.0f;
    carrier_ = false;
    bMr_ = bMi_ = 0;
    bE_ = 0;
    bN_ = markBlocks_ = 0;
    time_ = 0;
}

void FskDemodulator::blockDone() {
    // Share of the block's energy that is a steady tone at this standard's mark frequency.
    const double xr = static_cast<double>(bMr_) / 4096.0, xi = static_cast<double>(bMi_) / 4096.0;
    const double tone = 2.0 * (xr * xr + xi * xi) / (80.0 * 80.0);
    const double all = bE_ / 80.0;
    const bool steadyMark = all > 0 && tone >= 0.6 * all;
    markBlocks_ = steadyMark ? markBlocks_ + 1 : 0;
    bMr_ = bMi_ = 0;
    bE_ = 0;
    bN_ = 0;
}

} // namespace quirofone::dsp
