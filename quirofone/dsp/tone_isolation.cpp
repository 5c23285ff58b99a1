#include "quirofone/dsp/tone_isolation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace quirofone::dsp::detail {

namespace {

// Where partials that give speech and music away are looked for: above the line's hum and
// below its band edge.
constexpr double kLowHz = 80.0, kHighHz = 3400.0;
// Bins either side of a tone that belong to it: its main lobe (two bins through the Hann
// window), and for the digit's own tones the 2 % they may be off (33 Hz at 1633 Hz).
constexpr double kPairBins = 3.5, kOtherBins = 3.0;

float fromDb(double db) {
    return static_cast<float>(std::pow(10.0, db / 10.0));
}

} // namespace

float ToneIsolation::nearShare() {
    return fromDb(-kNearDb);
}

ToneIsolation::Verdict ToneIsolation::judge(std::span<const float, kSamples> x,
                                            std::span<const double> hz, int a, int b) {
    std::array<float, Periodogram::kBins> p;
    Periodogram::compute(x, p);
    enum : std::uint8_t { Free, Pair, Other };
    std::array<std::uint8_t, Periodogram::kBins> owner{};
    for (std::size_t t = 0; t < hz.size(); ++t) {
        if (hz[t] <= 0)
            continue;
        const bool pair = static_cast<int>(t) == a || static_cast<int>(t) == b;
        const double centre = hz[t] / Periodogram::kBinHz;
        const double width = pair ? kPairBins : kOtherBins;
        const int from = std::max(0, static_cast<int>(std::ceil(centre - width)));
        const int to =
            std::min(Periodogram::kBins - 1, static_cast<int>(std::floor(centre + width)));
        for (int k = from; k <= to; ++k)
            if (pair || owner[k] == Free)
                owner[k] = pair ? Pair : Other;
    }
    // Each tone of the pair is the highest bin of its own stretch.
    const double binA = hz[a] / Periodogram::kBinHz, binB = hz[b] / Periodogram::kBinHz;
    float toneA = 0, toneB = 0;
    const int lo = static_cast<int>(std::ceil(kLowHz / Periodogram::kBinHz));
    const int hi = static_cast<int>(std::floor(kHighHz / Periodogram::kBinHz));
    std::array<float, Periodogram::kBins> free;
    int n = 0;
    for (int k = 0; k < Periodogram::kBins; ++k) {
        if (owner[k] == Pair) {
            float& tone = std::abs(k - binA) <= std::abs(k - binB) ? toneA : toneB;
            tone = std::max(tone, p[k]);
        } else if (owner[k] == Free && k >= lo && k <= hi) {
            free[n++] = p[k];
        }
    }
    if (n == 0)
        return Verdict::Alone;
    std::nth_element(free.begin(), free.begin() + n / 2, free.begin() + n);
    const float near = std::min(toneA, toneB) * nearShare();
    const float high = std::max(near, free[n / 2] * fromDb(kAboveFloorDb));
    Verdict verdict = Verdict::Alone;
    for (int k = std::max(lo, 1); k <= std::min(hi, Periodogram::kBins - 2); ++k)
        if (owner[k] == Free && p[k] >= high && p[k] >= p[k - 1] && p[k] > p[k + 1]) {
            if (p[k] >= high * fromDb(kClearDb))
                return Verdict::Accompanied;
            verdict = Verdict::Doubtful;
        }
    return verdict;
}

} // namespace quirofone::dsp::detail
