/*
 * Checks the title derived from an executable's file name, first over a table of names and then
 * for the running test program itself.
 */
#include "platform/vcl/application_title.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

namespace {

struct TitleCase {
    const char16_t* fileName;
    const char16_t* title;
};

class ApplicationTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitle, UpToTheFirstFullStopFirstCharacterKeptRestLowered) {
    const auto& c = GetParam();
    EXPECT_EQ(vcl::applicationTitleFor(QString::fromUtf16(c.fileName)),
              QString::fromUtf16(c.title));
}

// The first character is not raised, so "bINA.EXE" gives "bina"; ".hidden" has nothing before its
// full stop and gives an empty title.
INSTANTIATE_TEST_SUITE_P(
    Rule, ApplicationTitle,
    ::testing::Values(TitleCase{u"BINA.EXE", u"Bina"}, TitleCase{u"Bina.exe", u"Bina"},
                      TitleCase{u"bina", u"bina"}, TitleCase{u"BINA", u"Bina"},
                      TitleCase{u"bINA.EXE", u"bina"}, TitleCase{u"my.prog.exe", u"my"},
                      TitleCase{u"\u00C9COLE.EXE", u"\u00C9cole"}, TitleCase{u"A", u"A"},
                      TitleCase{u".hidden", u""}, TitleCase{u"", u""}));

// Holds only while the test binary is called platform_vcl_test, a name the rule leaves unchanged.
TEST(ApplicationTitle, OfTheRunningProgram) {
    EXPECT_EQ(vcl::executableFileName(), QStringLiteral("platform_vcl_test"));
    EXPECT_EQ(vcl::ApplicationTitle(), QStringLiteral("platform_vcl_test"));
}

} // namespace
