#pragma once

// White Gaussian noise at a level (dBm0, whole band), from a seed: the same seed gives the same
// noise on every platform, however the samples are asked for.
//
// A simulated line carries it on every sample, so it must cost far less than the detectors it
// feeds. Instead of a Gaussian draw per sample it plays short runs out of one table (made once,
// shared by every generator) holding the normal distribution's quantiles in a shuffled order,
// each run from a place drawn afresh and each sample with a sign drawn afresh. The quantiles
// make the amplitudes Gaussian to within the table's resolution (tails to 4.4 sigma); the
// random signs make every sample independent of the others, so the noise is white, where the
// table's order alone would leave its own small correlations in every run.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quirofone::dsp {

class NoiseGenerator {
public:
    // Samples in the shared table, and in each run played from it.
    static constexpr std::size_t kTableSize = std::size_t{1} << 16;
    static constexpr std::size_t kRun = 32;

    explicit NoiseGenerator(double levelDbm0, std::uint64_t seed = 1);
    void setLevel(double levelDbm0);
    void generate(std::span<std::int16_t> out); // replaces
    void add(std::span<std::int16_t> inout);    // mixes in, saturating
    // Writes `signal` with the noise mixed in (saturating) to the start of `out`, as many samples
    // as both have: what copying it there and add() would make, in one pass.
    void mix(std::span<const std::int16_t> signal, std::span<std::int16_t> out);

private:
    // kMix: the noise is added to `over` (which may be `x` itself), else written alone.
    template <bool kMix> void play(const std::int16_t* over, std::span<std::int16_t> x);
    template <bool kMix> void makeRun(const std::int16_t* over, std::int16_t* to);

    const float* table_;
    std::uint64_t state_;
    float rms_;
    std::array<std::int16_t, kRun> run_{}; // the current run, at the level, rounded
    std::size_t played_ = kRun;            // of run_
};

} // namespace quirofone::dsp
