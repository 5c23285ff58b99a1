// 8-bit text in the code page of the locale the environment names.

#include "compiled_locales.h"
#include "platform/vcl/ansi_string.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

namespace {

class AnsiStringTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        locales = new CompiledLocales(
            {characterSetLocale("latin1", "ISO-8859-1"), characterSetLocale("cyrillic", "KOI8-R")});
    }
    static void TearDownTestSuite() {
        delete locales;
        locales = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(locales->error(), "");
        unsetenv("LC_ALL");
    }
    void TearDown() override {
        unsetenv("LC_ALL");
        setenv("LC_CTYPE", "C.UTF-8", 1);
    }
    static inline CompiledLocales* locales = nullptr;
};

struct LocaleCase {
    const char* all;
    const char* ctype;
    const char* lang;
    std::string bytes; // of "ção Ж 東京"
};

// LC_ALL before LC_CTYPE before LANG, as the system reads them; a change is followed at once.
TEST_F(AnsiStringTest, FollowsTheCharacterSetOfTheLocaleTheEnvironmentNames) {
    const LocaleCase cases[] = {
        {nullptr, "latin1", "C.UTF-8", "\xe7\xe3o ? ??"},
        // KOI8-R has no ç or ã: their closest equivalents.
        {nullptr, "cyrillic", "latin1", "cao \xf6 ??"},
        {"latin1", "cyrillic", nullptr, "\xe7\xe3o ? ??"},
        {"C.UTF-8", "latin1", nullptr, "\xc3\xa7\xc3\xa3o \xd0\x96 \xe6\x9d\xb1\xe4\xba\xac"},
        {nullptr, nullptr, "latin1", "\xe7\xe3o ? ??"},
        {nullptr, nullptr, "C", "\xc3\xa7\xc3\xa3o \xd0\x96 \xe6\x9d\xb1\xe4\xba\xac"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        for (const auto& [name, value] :
             {std::pair{"LC_ALL", c.all}, {"LC_CTYPE", c.ctype}, {"LANG", c.lang}})
            value ? setenv(name, value, 1) : unsetenv(name);
        EXPECT_EQ(vcl::toAnsi(QStringLiteral("ção Ж 東京")), c.bytes);
    }
}

// A missing character's closest equivalent is the named locale's, not that of the locale the
// process started in (the C locale, with no LANG, knows others).
TEST_F(AnsiStringTest, ClosestEquivalentsAreTheNamedLocalesWhateverTheProcessStartedIn) {
    const std::string started = setlocale(LC_CTYPE, nullptr);
    for (const char* start : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(start);
        ASSERT_NE(setlocale(LC_CTYPE, start), nullptr);
        setenv("LC_CTYPE", "latin1", 1);
        EXPECT_EQ(vcl::toAnsi(QStringLiteral("ção Ж")), "\xe7\xe3o ?");
        setenv("LC_CTYPE", "cyrillic", 1);
        EXPECT_EQ(vcl::toAnsi(QStringLiteral("ção Ж")), "cao \xf6");
    }
    setlocale(LC_CTYPE, started.c_str());
}

TEST_F(AnsiStringTest, Latin1BytesReadAsTheirCharactersAndComeBack) {
    setenv("LC_CTYPE", "latin1", 1);
    EXPECT_EQ(vcl::fromAnsi("Jo\xe3o \xc6r\xf8"), QStringLiteral("João Ærø"));
    // The bytes of UTF-8 text are Latin-1 characters of their own.
    EXPECT_EQ(vcl::fromAnsi("\xc3\xa7"), QStringLiteral("Ã§"));
    EXPECT_EQ(vcl::toAnsi(vcl::fromAnsi("\xc3\xa7\xff")), "\xc3\xa7\xff");
}

} // namespace
