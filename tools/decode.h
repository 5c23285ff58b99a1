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

// The line receiver over line audio that comes block by block: one line per event, as text or as
// JSON, appended as the event is found.
class Decoder {
public:
    explicit Decoder(const DecodeOptions& options);
    void feed(std::span<const std::int16_t> audio, std::vector<std::string>& lines);
    // Lets what was still going on at the end of the audio finish.
    void finish(std::vector<std::string>& lines);

private:
    void drain(std::vector<std::string>& lines);

    DecodeOptions options_;
    quirofone::dsp::CallerIdReceiver rx_;
};

// All of `audio` at once.
std::vector<std::string> decode(std::span<const std::int16_t> audio, const DecodeOptions& options);

// The whole tool: parses arguments, reads the file (or standard input for "-") as the line
// audio a port would hear, decodes it as it reads, prints. Returns the exit status.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace bina::tools
