/*
 * Parses a 32-bit integer in one left-to-right pass: spaces, sign, prefix, digits, end of text. An
 * index moves through these stages, and each failure throws the same EConvertError quoting the
 * whole input.
 */
#include "platform/vcl/int_conversion.h"

#include "platform/vcl/exceptions.h"

namespace vcl {

namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isDecimalDigit(QChar c) {
    return c.unicode() >= '0' && c.unicode() <= '9';
}

} // namespace

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text]() {
        return EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    };

    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    // A "0" not followed by x is left for the decimal loop, so "012" reads as 12.
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    // Accumulated wider than 32 bits so that any overflow is seen.
    std::uint64_t value = 0;
    const qsizetype digitsStart = i;
    if (hex) {
        for (; i < n && hexDigit(text[i]) >= 0; ++i) {
            value = value * 16 + static_cast<std::uint64_t>(hexDigit(text[i]));
            // Checking after each digit keeps value within 32 bits before the next multiplication,
            // so the 64-bit sum cannot wrap however long the text is.
            if (value > 0xFFFFFFFFull)
                throw fail();
        }
    } else {
        // The negative range reaches one further, so "-2147483648" is accepted and "2147483648" is
        // not.
        const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
        for (; i < n && isDecimalDigit(text[i]); ++i) {
            value = value * 10 + static_cast<std::uint64_t>(text[i].unicode() - '0');
            if (value > limit)
                throw fail();
        }
    }
    // Rejects a text without digits, such as "", "-" or "0x", and anything left over, including a
    // trailing space.
    if (i == digitsStart || i != n)
        throw fail();

    // Two's complement throughout: hex from 80000000 reads negative, and "-" negates it.
    auto bits = static_cast<std::uint32_t>(value);
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

} // namespace vcl
