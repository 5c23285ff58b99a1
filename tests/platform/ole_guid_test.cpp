/*
 * Checks that GUID text is parsed strictly, printed in one canonical form, split into the right
 * fields and compared by value. A table drives parse and toString together, so each valid text is
 * also a round trip; the other tests look at the parsed fields and at ordering.
 */
#include "platform/ole/guid.h"

#include <gtest/gtest.h>

namespace {

struct GuidCase {
    const char* text;
    bool valid;
    const char* printed; // the canonical form, for valid texts
};

class GuidParse : public ::testing::TestWithParam<GuidCase> {};

TEST_P(GuidParse, ReadsOrRefusesAndPrintsCanonically) {
    const auto& c = GetParam();
    const auto g = ole::Guid::parse(c.text);
    // Fatal on purpose: going on after a mismatch could dereference an empty optional below.
    ASSERT_EQ(g.has_value(), c.valid) << c.text;
    if (c.valid) {
        EXPECT_EQ(g->toString(), c.printed);
    }
}

// Braces are optional but must come as a pair, and either letter case is read, while printing
// gives braces and capitals. The refused texts each break one rule: no digits, a lone brace, a
// missing or wrong separator, a non-hex digit, a digit too many.
INSTANTIATE_TEST_SUITE_P(
    Table, GuidParse,
    ::testing::Values(GuidCase{"{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}", true,
                               "{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}"},
                      GuidCase{"6d3c9a41-2b7e-4f0a-9c15-8e4b1f2d7a60", true,
                               "{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}"},
                      GuidCase{"{00000000-0000-0000-C000-000000000046}", true,
                               "{00000000-0000-0000-C000-000000000046}"},
                      GuidCase{"", false, ""}, GuidCase{"{}", false, ""},
                      GuidCase{"{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60", false, ""},
                      GuidCase{"6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}", false, ""},
                      GuidCase{"{6D3C9A41-2B7E-4F0A-9C158E4B1F2D7A60}", false, ""},
                      GuidCase{"{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A6G}", false, ""},
                      GuidCase{"{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A600}", false, ""},
                      GuidCase{"{6D3C9A41+2B7E-4F0A-9C15-8E4B1F2D7A60}", false, ""}));

TEST(Guid, FieldsAreReadInOrder) {
    const auto g = ole::Guid::parse("{01234567-89AB-CDEF-0123-456789ABCDEF}");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->data1, 0x01234567u);
    EXPECT_EQ(g->data2, 0x89ABu);
    EXPECT_EQ(g->data3, 0xCDEFu);
    // The last two groups run together into eight bytes in the order written, 01 23 and then 45 to
    // EF.
    const std::array<std::uint8_t, 8> tail{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(g->data4, tail);
}

TEST(Guid, ComparesByValue) {
    const auto a = ole::Guid::fromString("{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}");
    const auto b = ole::Guid::fromString("6d3c9a41-2b7e-4f0a-9c15-8e4b1f2d7a60");
    // Differs from the first only in the last digit of data1, 41 against 42, which makes it the
    // greater.
    const auto c = ole::Guid::fromString("{6D3C9A42-2B7E-4F0A-9C15-8E4B1F2D7A60}");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_LT(a, c);
    EXPECT_TRUE(ole::Guid{}.isNull());
    EXPECT_FALSE(a.isNull());
}

} // namespace
