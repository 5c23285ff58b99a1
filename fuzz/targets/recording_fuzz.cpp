// Recording files, as a recording port and bina-decode open them: any bytes at all. A file
// that does not play is refused with a reason; one that plays gives the same samples however
// many are asked for at a time, and the same again after a rewind, as a looping port plays it.
//
// Input: two 16-bit block lengths (samples asked for in turn), then the file.

#include "fuzz/support/fuzz_bytes.h"
#include "fuzz/support/memory_file.h"

#include "quirofone/audio/line_audio_reader.h"

#include <algorithm>
#include <vector>

using namespace quirofone::audio;
using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

// Enough for any file of the target's largest input at the line rate or above; a file at a
// far lower rate is read only this far, which is all its checks need.
constexpr std::size_t kMaxSamples = 1 << 20;

std::vector<std::int16_t> readAll(LineAudioReader& r, std::size_t a, std::size_t b) {
    std::vector<std::int16_t> out, block(std::max(a, b));
    for (bool first = true; out.size() < kMaxSamples; first = !first) {
        const std::size_t want = first ? a : b;
        const std::size_t n = r.read(std::span(block).first(want));
        check(n <= want, "more samples than were asked for");
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n));
        if (n < want)
            break;
    }
    if (out.size() < kMaxSamples)
        check(r.read(std::span(block).first(1)) == 0, "samples after the end");
    // Cut where every way of reading it stops alike.
    out.resize(std::min(out.size(), kMaxSamples));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::size_t a = 1 + in.u16() % 4096, b = 1 + in.u16() % 4096;
    const bina::fuzz::MemoryFile file(in.rest());
    LineAudioReader reader;
    if (!reader.open(file.path())) {
        check(reader.error() != LineAudioError::None && !reader.isOpen(),
              "a refusal without its kind");
        check(reader.error() != LineAudioError::CannotOpen || !reader.detail().empty(),
              "a file that does not open, without the reason");
        return 0;
    }
    check(reader.error() == LineAudioError::None && reader.fileRate() > 0 &&
              reader.fileChannels() > 0,
          "a file opened without its rate or channels");
    const auto own = readAll(reader, a, b);
    if (reader.error() != LineAudioError::None)
        return 0; // it failed part-way, and said so
    check(reader.rewind(), "a file that cannot be rewound");
    const auto again = readAll(reader, 160, 160);
    check(reader.error() == LineAudioError::None, "a file read whole fails after a rewind");
    check(own == again, "the samples depend on the block lengths or on a rewind");
    return 0;
}
