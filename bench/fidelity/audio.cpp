/*
 * Edits 16-bit line audio in place and moves it to and from files. Setting a level and adding
 * noise at a signal-to-noise ratio both rest on one measure, the mean square of the nonzero
 * samples, while gain and mixing share one saturating round. Noise makes the silent stretches
 * nonzero, so a level must be set or measured before noise goes in. Failures to open, write or
 * resample come back as false, an empty optional or an empty vector.
 */
#include "audio.h"

#include "quirofone/audio/line_audio_reader.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/noise_generator.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace fidelity {

namespace {

// Rounds first and clamps while still a long, so 40000.0 gives 32767 instead of wrapping when
// narrowed.
std::int16_t saturate(double v) {
    return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

} // namespace

void appendSilence(Samples& x, double seconds) {
    x.insert(x.end(), static_cast<std::size_t>(seconds * kSampleRate), 0);
}

void append(Samples& x, std::span<const std::int16_t> more) {
    x.insert(x.end(), more.begin(), more.end());
}

double activeLevelDbm0(std::span<const std::int16_t> x) {
    double sum = 0;
    std::size_t n = 0;
    for (const std::int16_t s : x) {
        if (s != 0) {
            sum += static_cast<double>(s) * s;
            ++n;
        }
    }
    // Silence has no power to take a logarithm of, so an empty or all-zero buffer gets -200.
    // setActiveLevel then asks for a huge gain, but zeros stay zero.
    return n ? quirofone::dsp::meanSquareToDbm0(sum / static_cast<double>(n)) : -200.0;
}

void gain(Samples& x, double db) {
    const double g = std::pow(10.0, db / 20.0);
    for (std::int16_t& s : x)
        s = saturate(s * g);
}

void setActiveLevel(Samples& x, double dbm0) {
    gain(x, dbm0 - activeLevelDbm0(x));
}

void addNoise(Samples& x, double dbm0, std::uint64_t seed) {
    quirofone::dsp::NoiseGenerator(dbm0, seed).add(x);
}

void addNoiseAtSnr(Samples& x, double snrDb, std::uint64_t seed) {
    // The level is measured before the noise goes in: an active level of -10 dBm0 at 6 dB puts the
    // noise at -16.
    addNoise(x, activeLevelDbm0(x) - snrDb, seed);
}

void mixInto(Samples& a, std::span<const std::int16_t> b, std::size_t at) {
    // A start beyond the end leaves zeros between: 100 samples with 20 mixed in at 150 become 170.
    if (a.size() < at + b.size())
        a.resize(at + b.size(), 0);
    for (std::size_t i = 0; i < b.size(); ++i)
        a[at + i] = saturate(static_cast<double>(a[at + i]) + b[i]);
}

Samples resample(std::span<const std::int16_t> x, double ratio) {
    // The 64 extra frames leave room for rounding; output_frames_gen later says how many were
    // really made.
    std::vector<float> in(x.size()), out(static_cast<std::size_t>(x.size() * ratio) + 64);
    src_short_to_float_array(x.data(), in.data(), static_cast<int>(x.size()));
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(in.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio;
    if (src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 1) != 0)
        return {};
    Samples y(static_cast<std::size_t>(d.output_frames_gen));
    src_float_to_short_array(out.data(), y.data(), static_cast<int>(y.size()));
    return y;
}

bool writeWav(const std::string& path, std::span<const std::int16_t> x, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t n = static_cast<sf_count_t>(x.size());
    const bool ok = sf_write_short(f, x.data(), n) == n;
    // sf_close stands first so that the file is closed even after a short write.
    return sf_close(f) == 0 && ok;
}

bool writeRaw(const std::string& path, std::span<const std::int16_t> x) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(x.data(), sizeof x[0], x.size(), f) == x.size();
    return std::fclose(f) == 0 && ok;
}

std::optional<Samples> readRaw(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    Samples x;
    std::int16_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, sizeof buf[0], std::size(buf), f)) > 0)
        x.insert(x.end(), buf, buf + n);
    std::fclose(f);
    return x;
}

std::optional<Samples> readAudio(const std::string& path) {
    quirofone::audio::LineAudioError error = quirofone::audio::LineAudioError::None;
    std::string detail;
    Samples x = quirofone::audio::loadLineAudio(path, error, detail);
    if (error != quirofone::audio::LineAudioError::None)
        return std::nullopt;
    return x;
}

} // namespace fidelity
