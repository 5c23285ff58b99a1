#pragma once

// 8 kHz line audio for the fidelity comparison: levels, mixing, resampling and files.

#include "quirofone/dsp/sample_rate.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fidelity {

using Samples = std::vector<std::int16_t>;

using quirofone::dsp::kSampleRate;

void appendSilence(Samples& x, double seconds);
void append(Samples& x, std::span<const std::int16_t> more);

// Level (dBm0) of the samples that are not exactly zero: the power of a tone or a carrier
// while it is on, the gaps between digits left out.
double activeLevelDbm0(std::span<const std::int16_t> x);
// Multiplies by a gain in dB, saturating.
void gain(Samples& x, double db);
// Sets the active level.
void setActiveLevel(Samples& x, double dbm0);
// White Gaussian noise at a level (whole band), seeded.
void addNoise(Samples& x, double dbm0, std::uint64_t seed);
// Noise at the active level minus snrDb.
void addNoiseAtSnr(Samples& x, double snrDb, std::uint64_t seed);
// Adds b into a from sample `at` on, saturating; a grows as needed.
void mixInto(Samples& a, std::span<const std::int16_t> b, std::size_t at);

// Resamples by ratio = output rate / input rate.
Samples resample(std::span<const std::int16_t> x, double ratio);

bool writeWav(const std::string& path, std::span<const std::int16_t> x, int rate = kSampleRate);
bool writeRaw(const std::string& path, std::span<const std::int16_t> x);
std::optional<Samples> readRaw(const std::string& path);
// Any file libsndfile reads, mixed to mono and brought to 8 kHz.
std::optional<Samples> readAudio(const std::string& path);

} // namespace fidelity
