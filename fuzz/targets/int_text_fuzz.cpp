// Integer texts, as the window reads what the operator typed ("Porta:", twists, threshold).
// The only refusal is EConvertError; a decimal text is read as the standard library reads it,
// and a value read is written back by both forms the platform reads.

#include "fuzz/support/fuzz_bytes.h"

#include "platform/vcl/exceptions.h"
#include "platform/vcl/int_conversion.h"

#include <algorithm>
#include <charconv>
#include <optional>

using bina::fuzz::check;

namespace {

std::optional<std::int32_t> read(const QString& text) {
    try {
        return vcl::StrToInt(text);
    } catch (const vcl::EConvertError& e) {
        check(e.message().contains(u"is not a valid integer value"), "another conversion message");
        return std::nullopt;
    }
}

// Whether the text is spaces, one sign and decimal digits; if so, `reference` is what
// std::from_chars reads in it (nothing when it is out of range).
bool plainDecimal(std::string_view s, std::optional<std::int32_t>& reference) {
    s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
    std::string_view digits = s;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    if (s[0] == '+')
        s.remove_prefix(1);
    std::int32_t v = 0;
    reference.reset();
    if (std::from_chars(s.data(), s.data() + s.size(), v).ec == std::errc())
        reference = v;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const auto value = read(text);
    std::optional<std::int32_t> reference;
    if (plainDecimal(bytes, reference))
        check(value == reference, "a decimal text is read otherwise than from_chars reads it");
    if (!value)
        return 0;
    check(read(QString::number(*value)) == value, "the decimal form does not read back");
    check(read(u'$' + QString::number(static_cast<std::uint32_t>(*value), 16)) == value,
          "the hexadecimal form does not read back");
    return 0;
}
