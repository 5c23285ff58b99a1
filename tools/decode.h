#pragma once

// The decoding behind bina-decode, kept apart from main() so tests can drive it.

#include "quirofone/dsp/caller_id_receiver.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bina::tools {

struct DecodeOptions {
    quirofone::dsp::CallerIdReceiverSettings settings;
    bool json = false;
};

// Reads any file libsndfile can read, mixes it to mono and resamples it to 8 kHz.
// Nothing, and a reason in `error`, when it cannot.
std::optional<std::vector<std::int16_t>> loadAudio(const std::string& path, std::string& error);

// Runs the line receiver over 8 kHz audio: one line per event, as text or as JSON.
std::vector<std::string> decode(std::span<const std::int16_t> audio, const DecodeOptions& options);

// The whole tool: parses arguments, decodes, prints. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace bina::tools
