/*
 * Converts 128-bit identifiers between their text form and the four fields of Guid, and defines
 * the interface identifiers as constants. The parser walks the text once with a shared position
 * that the small readers advance, so the order of the calls is the grammar. fromString wraps parse
 * for the constants below, which are built from text during static initialisation; a typing error
 * in one ends the program at start-up rather than leaving a wrong identifier.
 */
#include "platform/ole/guid.h"

#include <cstdio>
#include <cstdlib>

namespace ole {

namespace {

// Returns the digit's value from 0 to 15, or -1 for a character that is no hex digit, which lets
// readHex test validity and value in one call.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads `digits` hex digits from text at pos; false when any is not a hex digit.
bool readHex(std::string_view text, std::size_t& pos, int digits, std::uint64_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        // The end of the text counts as a bad digit, so a short text fails here without being read
        // past its end.
        const int v = pos < text.size() ? hexValue(text[pos]) : -1;
        if (v < 0)
            return false;
        // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
        out = (out << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
}

// Steps past c only when it matches; on a mismatch pos stays where it was.
bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

std::optional<Guid> Guid::parse(std::string_view text) {
    const bool braced = !text.empty() && text.front() == '{';
    if (braced) {
        // An opening brace demands a closing one. A closing brace alone is not stripped, so such a
        // text fails at the length or digit checks.
        if (text.size() < 2 || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, text.size() - 2);
    }
    // 32 hex digits and 4 hyphens make 36. The reads below consume exactly that many characters,
    // so no separate check for trailing text is needed.
    if (text.size() != 36)
        return std::nullopt;

    Guid g;
    std::size_t pos = 0;
    std::uint64_t v = 0;
    if (!readHex(text, pos, 8, v) || !expect(text, pos, '-'))
        return std::nullopt;
    g.data1 = static_cast<std::uint32_t>(v);
    if (!readHex(text, pos, 4, v) || !expect(text, pos, '-'))
        return std::nullopt;
    g.data2 = static_cast<std::uint16_t>(v);
    if (!readHex(text, pos, 4, v) || !expect(text, pos, '-'))
        return std::nullopt;
    g.data3 = static_cast<std::uint16_t>(v);
    // The last two groups fill data4 byte by byte, with the hyphen due after the second byte:
    // "C000-000000000046" gives C0, 00, then 00 00 00 00 00 46.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !expect(text, pos, '-'))
            return std::nullopt;
        if (!readHex(text, pos, 2, v))
            return std::nullopt;
        g.data4[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v);
    }
    return g;
}

Guid Guid::fromString(std::string_view text) {
    const auto g = parse(text);
    if (!g) {
        std::fprintf(stderr, "malformed built-in identifier %.*s\n", static_cast<int>(text.size()),
                     text.data());
        std::abort();
    }
    return *g;
}

std::string Guid::toString() const {
    // 36 characters, two braces and the terminating null make 39.
    char buf[39];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", data1,
                  data2, data3, data4[0], data4[1], data4[2], data4[3], data4[4], data4[5],
                  data4[6], data4[7]);
    return buf;
}

namespace iid {
// The order of initialisation between source files is not fixed, so another file's static
// initialiser must not count on these being filled in.
const Guid IUnknown = Guid::fromString("{00000000-0000-0000-C000-000000000046}");
const Guid IDispatch = Guid::fromString("{00020400-0000-0000-C000-000000000046}");
const Guid IOleObject = Guid::fromString("{00000112-0000-0000-C000-000000000046}");
const Guid IOleClientSite = Guid::fromString("{00000118-0000-0000-C000-000000000046}");
const Guid IOleInPlaceSite = Guid::fromString("{00000119-0000-0000-C000-000000000046}");
const Guid IOleInPlaceObject = Guid::fromString("{00000113-0000-0000-C000-000000000046}");
const Guid IOleControl = Guid::fromString("{B196B288-BAB4-101A-B69C-00AA00341D07}");
const Guid IPersistStreamInit = Guid::fromString("{7FD52380-4E07-101B-AE2D-08002B2EC713}");
const Guid IConnectionPointContainer = Guid::fromString("{B196B284-BAB4-101A-B69C-00AA00341D07}");
const Guid IConnectionPoint = Guid::fromString("{B196B286-BAB4-101A-B69C-00AA00341D07}");
const Guid IPropertyNotifySink = Guid::fromString("{9BFBBC02-EFF1-101A-84ED-00AA00341D07}");
const Guid IPerPropertyBrowsing = Guid::fromString("{376BD3AA-3845-101B-84ED-08002B2EC713}");
} // namespace iid

} // namespace ole
