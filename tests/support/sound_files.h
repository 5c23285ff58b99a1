#pragma once

// Sound files made by the tests themselves, from line audio the generators made: at any rate and
// channel count, and the odd ones (a header that lies, a header with no sample).

#include "quirofone/dsp/sample_rate.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace bina::sound_files {

// Writes 8 kHz mono audio as a file at `rate`, interpolated, with the audio on every channel,
// or on the first only when `firstChannelOnly`.
inline void writeSound(const std::string& path, std::span<const std::int16_t> audio, int rate,
                       int channels = 1, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                       bool firstChannelOnly = false) {
    std::vector<std::int16_t> frames;
    const double step = static_cast<double>(quirofone::dsp::kSampleRate) / rate;
    for (double t = 0; t + 1 < static_cast<double>(audio.size()); t += step) {
        const auto i = static_cast<std::size_t>(t);
        const double f = t - static_cast<double>(i);
        const auto v = static_cast<std::int16_t>(audio[i] * (1 - f) + audio[i + 1] * f);
        for (int c = 0; c < channels; ++c)
            frames.push_back(c == 0 || !firstChannelOnly ? v : std::int16_t{0});
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(frames.size()) / channels);
    sf_close(f);
}

// A FLAC file of a tenth of a second of eight channels whose header claims `frames` frames.
inline void writeFlacClaiming(const std::string& path, std::uint64_t frames) {
    const std::vector<std::int16_t> audio(quirofone::dsp::samplesFromMs(100), 1000);
    writeSound(path, audio, 48000, 8, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // The stream information block follows "fLaC" and its 4-byte header; the total of frames
    // is its last 36 bits before the checksum, from the low half of byte 13.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<char>(frames >> (24 - 8 * i));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    SF_INFO claimed{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &claimed);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_close(f);
    ASSERT_EQ(claimed.frames, static_cast<sf_count_t>(frames)) << "the header does not claim it";
}

// A WAV file with its header and not a single sample.
inline void writeEmptyWav(const std::string& path) {
    writeSound(path, {}, quirofone::dsp::kSampleRate);
}

} // namespace bina::sound_files
