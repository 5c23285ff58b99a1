#include "platform/ole/code_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>

namespace {

using ole::CodePage;

std::u16string withEscapes(std::u16string text, std::initializer_list<unsigned char> bytes) {
    for (const unsigned char b : bytes)
        text.push_back(static_cast<char16_t>(0xDC00 + b));
    return text;
}

struct EncodeCase {
    const char* codeset;
    std::u16string text;
    std::string bytes;
};

// Each character as the code page has it, else its closest equivalent, else '?'.
TEST(CodePage, EncodesEachCharacterItsClosestEquivalentOrAQuestionMark) {
    const EncodeCase cases[] = {
        {"UTF-8", u"ção 東京 😀", "\xc3\xa7\xc3\xa3o \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80"},
        {"ISO-8859-1", u"João Ñandú Ærø",
         "Jo\xe3o \xd1"
         "and\xfa \xc6r\xf8"},
        {"ISO-8859-1", u"東京", "??"},
        {"ISO-8859-1", u"€ “x”", "EUR \"x\""},
        {"ISO-8859-15", u"€ ç", "\xa4 \xe7"},
        {"KOI8-R", u"Жук 東", "\xf6\xd5\xcb ?"},
        {"ANSI_X3.4-1968", u"Ring..... 東", "Ring..... ?"},
        // A surrogate without its other half is no character.
        {"UTF-8", std::u16string(u"a") + char16_t(0xD83D) + u"b", "a?b"},
        {"ISO-8859-1", std::u16string(u"a") + char16_t(0xDC41), "a?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset + (" " + c.bytes));
        const CodePage page(c.codeset);
        EXPECT_EQ(page.codeset(), c.codeset);
        EXPECT_EQ(page.encode(c.text), c.bytes);
    }
}

struct DecodeCase {
    const char* codeset;
    std::string bytes;
    std::u16string text;
};

// A byte that is no character (or one cut short at the end) is kept as U+DC00 + byte.
TEST(CodePage, DecodesCharactersAndKeepsEveryOtherByte) {
    const DecodeCase cases[] = {
        {"UTF-8", "C:\\Configura\xc3\xa7\xc3\xa3o", u"C:\\Configuração"},
        {"UTF-8", "C:\\Arq\xe9\xff", withEscapes(u"C:\\Arq", {0xe9, 0xff})},
        {"UTF-8", "a\xc3", withEscapes(u"a", {0xc3})},
        // Overlong forms and encoded surrogates are not UTF-8.
        {"UTF-8", "\xc0\xaf\xed\xb2\x80", withEscapes(u"", {0xc0, 0xaf, 0xed, 0xb2, 0x80})},
        {"ISO-8859-1", "Jo\xe3o \xff", u"João ÿ"},
        {"ANSI_X3.4-1968", "a\xe7z", withEscapes(u"a", {0xe7}) + u"z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset + (" " + c.bytes));
        const CodePage page(c.codeset);
        EXPECT_EQ(page.decode(c.bytes), c.text);
        EXPECT_EQ(page.encode(page.decode(c.bytes)), c.bytes);
    }
}

// Whatever the bytes, a text read and written back is the same bytes.
TEST(CodePage, AnyBytesComeBackFromADecodeAndAnEncode) {
    std::mt19937 random(20240611);
    for (const char* codeset : {"UTF-8", "ISO-8859-1", "KOI8-R", "ANSI_X3.4-1968"}) {
        const CodePage page(codeset);
        for (int round = 0; round < 2000; ++round) {
            std::string bytes(random() % 24, '\0');
            for (char& b : bytes)
                // Half of the time near the UTF-8 lead and continuation bytes.
                b = static_cast<char>(random() % 2 ? random() % 256 : 0x80 + random() % 0x70);
            const std::u16string text = page.decode(bytes);
            ASSERT_EQ(page.encode(text), bytes) << codeset << " round " << round;
        }
    }
}

struct CutCase {
    const char* codeset;
    std::u16string text;
    std::size_t maxBytes;
    std::string bytes;
};

TEST(CodePage, AtMostMaxBytesCutBeforeACharacterThatDoesNotFitWhole) {
    const CutCase cases[] = {
        {"UTF-8", u"aé", 2, "a"},       {"UTF-8", u"aé", 3, "a\xc3\xa9"},
        {"UTF-8", u"a😀", 4, "a"},       {"ISO-8859-1", u"aé", 2, "a\xe9"},
        {"ISO-8859-1", u"a€b", 3, "a"}, {"ISO-8859-1", u"a€b", 4, "aEUR"},
        {"ISO-8859-1", u"abc", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codeset + (" " + c.bytes));
        EXPECT_EQ(CodePage(c.codeset).encode(c.text, c.maxBytes), c.bytes);
    }
}

TEST(CodePage, ACharacterSetTheSystemDoesNotKnowIsTakenAsUtf8) {
    const CodePage page("NO-SUCH-CHARACTER-SET");
    EXPECT_EQ(page.codeset(), "UTF-8");
    EXPECT_EQ(page.encode(u"ção"), "\xc3\xa7\xc3\xa3o");
}

// The locale variables as a test sets them, put back afterwards.
class LocaleVariables {
public:
    LocaleVariables() {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
            else
                saved_.emplace_back(name, std::nullopt);
    }
    ~LocaleVariables() {
        for (const auto& [name, value] : saved_)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }
    void set(const char* all, const char* ctype, const char* lang) {
        const char* values[] = {all, ctype, lang};
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(kNames[i], values[i], 1) : unsetenv(kNames[i]);
    }

private:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

struct EnvironmentCase {
    const char* all;
    const char* ctype;
    const char* lang;
};

// Where the environment names no locale of its own, or one that is not there, the process
// runs in a UTF-8 locale.
TEST(CodePage, TheEnvironmentWithoutALocaleOfItsOwnMeansUtf8) {
    LocaleVariables variables;
    const EnvironmentCase cases[] = {
        {nullptr, nullptr, nullptr},   {"C", nullptr, nullptr},
        {nullptr, "POSIX", nullptr},   {nullptr, nullptr, ""},
        {nullptr, nullptr, "C.UTF-8"}, {"xx_NOWHERE.ISO-8859-1", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        variables.set(c.all, c.ctype, c.lang);
        EXPECT_EQ(CodePage::environmentCodeset(), "UTF-8")
            << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

} // namespace
