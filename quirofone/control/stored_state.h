#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quirofone::control {

// The control's stored state: four little-endian 32-bit fields, then the stock-signatures
// folder and the configuration folder, each as one length byte and that many 8-bit bytes (the
// platform's code page) with no terminator.
//
// The fields: 0 the layout's version (major in the high half: 0x00040000 is 4.0); 1 and 2 the
// control's design-time size in hundredths of a millimetre (an invisible control keeps them
// only to hand them back); 3 reserved flags, 0. All four are kept as loaded and saved again.
struct StoredState {
    std::array<std::int32_t, 4> fields{0x00040000, 2646, 1323, 0};
    std::string stockSigPath; // bytes as stored, so that saving gives them back unchanged
    std::string configPath;

    static constexpr std::size_t kMaxText = 255;

    // Nothing when the block is not exactly this layout; `what` then says what is wrong. Reads
    // nothing past the block.
    static std::optional<StoredState> parse(std::span<const std::uint8_t> block, QString& what);
    std::vector<std::uint8_t> serialise() const;
};

} // namespace quirofone::control
