/*
 * Converts the stored state to and from its byte block. parse() works from the front, with each
 * takeText() shortening the remaining span, and gives a state only when the block is used up
 * exactly. serialise() writes the same order, so the two must change together.
 */
#include "quirofone/control/stored_state.h"

#include <algorithm>

namespace quirofone::control {

namespace {

// Four fields of 4 bytes each; the texts start at this offset.
constexpr std::size_t kFieldBytes = 16;

// Bytes are widened to unsigned before shifting, since a top byte of 0x80 or more would not fit a
// signed int. The bytes 00 00 04 00 give 0x00040000.
std::int32_t readLe32(std::span<const std::uint8_t> b) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// Takes one length-prefixed text from the front of `rest`.
bool takeText(std::span<const std::uint8_t>& rest, std::string& text, const char* which,
              QString& what) {
    if (rest.empty()) {
        what = QStringLiteral("falta o comprimento do %1 texto").arg(QLatin1String(which));
        return false;
    }
    const std::size_t length = rest[0];
    // The empty case has returned already, so size() - 1 cannot wrap around.
    if (rest.size() - 1 < length) {
        what = QStringLiteral("o %1 texto (%2 bytes) passa do fim do bloco")
                   .arg(QLatin1String(which))
                   .arg(length);
        return false;
    }
    text.assign(reinterpret_cast<const char*>(rest.data() + 1), length);
    rest = rest.subspan(1 + length);
    return true;
}

// Cuts at 255 bytes, the most one length byte can state.
void appendText(std::vector<std::uint8_t>& out, const std::string& text) {
    const std::size_t length = std::min(text.size(), StoredState::kMaxText);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

} // namespace

std::optional<StoredState> StoredState::parse(std::span<const std::uint8_t> block, QString& what) {
    StoredState state;
    if (block.size() < kFieldBytes) {
        what = QStringLiteral("bloco de %1 bytes, curto demais para os quatro campos")
                   .arg(block.size());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < state.fields.size(); ++i)
        state.fields[i] = readLe32(block.subspan(4 * i, 4));
    auto rest = block.subspan(kFieldBytes);
    if (!takeText(rest, state.stockSigPath, "primeiro", what) ||
        !takeText(rest, state.configPath, "segundo", what))
        return std::nullopt;
    // Bytes left over mean another layout, so the block is refused.
    if (!rest.empty()) {
        what = QStringLiteral("%1 bytes sobram depois do segundo texto").arg(rest.size());
        return std::nullopt;
    }
    return state;
}

std::vector<std::uint8_t> StoredState::serialise() const {
    std::vector<std::uint8_t> out;
    for (const std::int32_t field : fields) {
        const auto v = static_cast<std::uint32_t>(field);
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    appendText(out, stockSigPath);
    appendText(out, configPath);
    return out;
}

} // namespace quirofone::control
