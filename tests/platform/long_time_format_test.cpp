/*
 * Checks the way from a locale's time format to the text of a time. timeRegionFromFormat reads a
 * strftime-style format into a TimeRegion, and formatLongTime writes a time by such a region; each
 * has its own table of cases. The last test runs the whole way through the environment, with
 * systemTimeRegion and LongTimeString under the C locale.
 */
#include "platform/vcl/long_time_format.h"
#include "qstring_printer.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Builds both the regions to format with and those expected from a format. The markers are fixed
// to "AM" and "PM", the same texts the derivation test passes in, so that whole regions can be
// compared.
vcl::TimeRegion region(bool leadingZero, const char16_t* separator, bool twelveHour = false,
                       bool ampmBefore = false) {
    return vcl::TimeRegion{leadingZero,          QString::fromUtf16(separator), twelveHour,
                           QStringLiteral("AM"), QStringLiteral("PM"),          ampmBefore};
}

struct FormatCase {
    vcl::TimeRegion region;
    QTime time;
    const char16_t* text;
};

class LongTimeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(LongTimeFormat, FollowsTheRegion) {
    const auto& c = GetParam();
    EXPECT_EQ(vcl::formatLongTime(c.time, c.region), QString::fromUtf16(c.text));
}

// A separator such as " h " is replaced by ":" only here, when the time is written; the derivation
// cases further down expect it whole in the region.
INSTANTIATE_TEST_SUITE_P(
    Regions, LongTimeFormat,
    ::testing::Values(
        // 24 hours, with and without the leading zero
        FormatCase{region(true, u":"), QTime(14, 3, 7), u"14:03:07"},
        FormatCase{region(true, u":"), QTime(9, 5, 0), u"09:05:00"},
        FormatCase{region(false, u":"), QTime(9, 5, 0), u"9:05:00"},
        FormatCase{region(false, u":"), QTime(0, 0, 9), u"0:00:09"},
        // the separator: one character as it is, ":" for a longer one, nothing for none
        FormatCase{region(true, u"."), QTime(14, 3, 7), u"14.03.07"},
        FormatCase{region(true, u" h "), QTime(14, 3, 7), u"14:03:07"},
        FormatCase{region(true, u""), QTime(14, 3, 7), u"140307"},
        // 12 hours: 12 for 0h and 12h, AM before noon, PM from noon, before or after
        FormatCase{region(false, u":", true), QTime(0, 0, 0), u"12:00:00 AM"},
        FormatCase{region(false, u":", true), QTime(11, 59, 59), u"11:59:59 AM"},
        FormatCase{region(false, u":", true), QTime(12, 0, 0), u"12:00:00 PM"},
        FormatCase{region(false, u":", true), QTime(13, 4, 5), u"1:04:05 PM"},
        FormatCase{region(true, u":", true), QTime(13, 4, 5), u"01:04:05 PM"},
        FormatCase{region(false, u":", true, true), QTime(0, 30, 0), u"AM 12:30:00"},
        FormatCase{region(false, u":", true, true), QTime(23, 1, 2), u"PM 11:01:02"}));

// Sets the markers by hand because region() fixes them. 15:00:01 also shows the marker placed
// before the hour, with one space between: 15 becomes 3, without a leading zero.
TEST(LongTimeFormat, UsesTheRegionsOwnMarkers) {
    vcl::TimeRegion r = region(false, u":", true, true);
    r.amText = QString::fromUtf16(u"\u5348\u524D");
    r.pmText = QString::fromUtf16(u"\u5348\u5F8C");
    EXPECT_EQ(vcl::formatLongTime(QTime(15, 0, 1), r), QString::fromUtf16(u"\u5348\u5F8C 3:00:01"));
    // A 24-hour region shows no marker even when it has texts for them.
    EXPECT_EQ(vcl::formatLongTime(QTime(15, 0, 1), region(true, u":")), QStringLiteral("15:00:01"));
}

struct DerivationCase {
    const char* format;
    // What "%r" stands for. If it is empty, "%r" is still read as a 12-hour clock with a leading
    // zero, colons and the marker behind.
    const char* ampmFormat;
    vcl::TimeRegion expected;
};

class TimeRegionFromFormat : public ::testing::TestWithParam<DerivationCase> {};

TEST_P(TimeRegionFromFormat, ReadsTheFieldsOffTheFormat) {
    const auto& c = GetParam();
    EXPECT_EQ(vcl::timeRegionFromFormat(c.format, c.ampmFormat, QStringLiteral("AM"),
                                        QStringLiteral("PM")),
              c.expected)
        << c.format;
}

// The hour field decides the leading zero: "%H" and "%I" have one, "%k", "%l" and "%-H" do not.
// The separator is the text between hour and minutes alone, so "%Hh%Mmin%Ss" gives "h". In the
// last "%r" case the three UTF-8 bytes after "%l" become the single character U+6642, and "%p"
// ahead of the hour puts the marker first.
INSTANTIATE_TEST_SUITE_P(
    Formats, TimeRegionFromFormat,
    ::testing::Values(DerivationCase{"%H:%M:%S", "", region(true, u":")},
                      DerivationCase{"%T", "", region(true, u":")},
                      DerivationCase{"%R", "", region(true, u":")},
                      DerivationCase{"%k:%M:%S", "", region(false, u":")},
                      DerivationCase{"%-H:%M:%S", "", region(false, u":")},
                      DerivationCase{"%H.%M.%S", "", region(true, u".")},
                      DerivationCase{"%Hh%Mmin%Ss", "", region(true, u"h")},
                      DerivationCase{"%H h %M", "", region(true, u" h ")},
                      DerivationCase{"%H%M%S", "", region(true, u"")},
                      DerivationCase{"%OH:%OM:%OS", "", region(true, u":")},
                      DerivationCase{"%r", "%I:%M:%S %p", region(true, u":", true)},
                      DerivationCase{"%r", "", region(true, u":", true)},
                      DerivationCase{"%l:%M:%S %p", "", region(false, u":", true)},
                      DerivationCase{"%p %I:%M:%S", "", region(true, u":", true, true)},
                      DerivationCase{"%r", "%p %l\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92",
                                     region(false, u"\u6642", true, true)},
                      DerivationCase{"", "", region(true, u":")}));

TEST(SystemTimeRegion, TheCLocaleIsA24HourClockWithColons) {
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the text getenv returned; afterwards the pointer
    // only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    // LC_ALL overrides LC_TIME and LANG, so the result does not depend on the machine's own
    // settings.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(vcl::systemTimeRegion(), region(true, u":"));
    EXPECT_EQ(vcl::LongTimeString(QTime(7, 8, 9)), QStringLiteral("07:08:09"));
    // The environment belongs to the whole process, so later tests would see the change. The
    // checks above are EXPECT and not ASSERT, so a failure still gets here, and a variable that
    // was not set is removed rather than left empty.
    if (saved)
        setenv("LC_ALL", keep.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
