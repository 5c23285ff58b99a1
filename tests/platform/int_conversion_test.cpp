#include "platform/vcl/exceptions.h"
#include "platform/vcl/int_conversion.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

struct Accepted {
    const char16_t* text;
    std::int32_t value;
};

class StrToIntAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(StrToIntAccepts, Reads) {
    const auto& c = GetParam();
    EXPECT_EQ(vcl::StrToInt(QString::fromUtf16(c.text)), c.value)
        << QString::fromUtf16(c.text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StrToIntAccepts,
    ::testing::Values(
        // decimal, signs, leading spaces
        Accepted{u"0", 0}, Accepted{u"123", 123}, Accepted{u"+5", 5}, Accepted{u"-5", -5},
        Accepted{u"-0", 0}, Accepted{u"   42", 42}, Accepted{u"  -7", -7},
        // a leading zero keeps it decimal
        Accepted{u"010", 10}, Accepted{u"0009", 9},
        // the decimal range, also behind leading zeros
        Accepted{u"2147483647", 2147483647}, Accepted{u"-2147483648", INT32_MIN},
        Accepted{u"00000000002147483647", 2147483647},
        // every hex prefix, digits in either case
        Accepted{u"$FF", 255}, Accepted{u"$ff", 255}, Accepted{u"x1A", 26}, Accepted{u"X1a", 26},
        Accepted{u"0x10", 16}, Accepted{u"0X10", 16}, Accepted{u"$000000001", 1},
        // hex fills 32 bits; from 80000000 it is negative; "-" negates
        Accepted{u"$7FFFFFFF", 2147483647}, Accepted{u"$80000000", INT32_MIN},
        Accepted{u"$FFFFFFFF", -1}, Accepted{u"-$1", -1}, Accepted{u"-$FFFFFFFF", 1},
        Accepted{u"-0x80000000", INT32_MIN}, Accepted{u"+$10", 16}, Accepted{u" -x10", -16}));

class StrToIntRejects : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(StrToIntRejects, RaisesTheConversionErrorWithTheTextAsTyped) {
    const QString text = QString::fromUtf16(GetParam());
    try {
        vcl::StrToInt(text);
        ADD_FAILURE() << "accepted '" << text.toStdString() << "'";
    } catch (const vcl::EConvertError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
        EXPECT_STREQ(e.className(), "EConvertError");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, StrToIntRejects,
    ::testing::Values(
        // nothing to read
        u"", u" ", u"   ", u"+", u"-", u"$", u"x", u"X", u"0x", u"-$", u"+0X",
        // out of range
        u"2147483648", u"-2147483649", u"99999999999999999999", u"$100000000", u"0x1FFFFFFFF",
        // anything after the number, a trailing blank included
        u"12 ", u"1a", u"5-", u"1.0", u"1e3", u"$FG", u"0xG", u"12\t",
        // only spaces lead; a sign is followed directly by the number; one sign only
        u"\t5", u"\u00A05", u"- 5", u"+-5", u"--5", u"$-1", u"$ 1", u"0x-1", u"x+1",
        // digits of other scripts are not digits here
        u"\uFF11\uFF12", u"\u0663"));

} // namespace
