/*
 * Checks that a variant yields its value only through the accessor of its exact type, with no
 * conversion between integer widths or from boolean, and that booleans are read by being non-zero.
 */
#include "platform/ole/variant.h"

#include <gtest/gtest.h>

namespace {

TEST(Variant, EachAccessorAnswersOnlyForItsOwnType) {
    const auto i2 = ole::Variant::i2(-2);
    const auto i4 = ole::Variant::i4(70000);
    const auto b = ole::Variant::boolean(true);
    const auto s = ole::Variant::bstr(u"x");
    EXPECT_EQ(i2.asI2(), -2);
    EXPECT_FALSE(i2.asI4());
    EXPECT_EQ(i4.asI4(), 70000);
    EXPECT_FALSE(i4.asI2());
    EXPECT_FALSE(b.asI2());
    EXPECT_EQ(b.asRawBool(), ole::VARIANT_TRUE);
    // A null result becomes an empty string here, so a wrong type fails the expectation instead of
    // crashing.
    EXPECT_EQ(s.asBstr() ? *s.asBstr() : u"", u"x");
    EXPECT_EQ(i2.asBstr(), nullptr);
    EXPECT_TRUE(ole::Variant().isEmpty());
}

TEST(Variant, AnyNonZeroBooleanIsTrue) {
    EXPECT_EQ(ole::Variant::rawBool(1).asBool(), true);
    EXPECT_EQ(ole::Variant::rawBool(-1).asBool(), true);
    EXPECT_EQ(ole::Variant::rawBool(0).asBool(), false);
    EXPECT_EQ(ole::Variant::boolean(false).asRawBool(), 0);
}

} // namespace
