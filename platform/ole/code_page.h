#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace ole {

// The 8-bit code page that wide texts are converted through where an 8-bit text is wanted
// (the window's log, the lent text buffers, the control's stored paths): a character set the
// system's iconv knows, by its name.
//
// The conversion is the platform's: a character the code page lacks becomes the system's
// closest equivalent where it has one (transliteration), otherwise '?'. Bytes that do not
// decode in the code page are kept: each becomes the lone surrogate U+DC00 + byte, which
// encodes back to that byte, so that 8-bit text read and written back is unchanged.
class CodePage {
public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    // A character set that iconv does not open is taken as UTF-8. The transliterations are
    // those of `locale` where it names one (the one whose character set this is), else those of
    // the process's locale.
    explicit CodePage(std::string codeset, const std::string& locale = {});
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    // The name in use ("UTF-8" where the one asked for was not known).
    const std::string& codeset() const { return codeset_; }
    const std::string& locale() const { return locale_; }

    // At most `maxBytes` bytes, cut before the first character that would not fit whole.
    std::string encode(std::u16string_view text, std::size_t maxBytes = kNoLimit) const;
    std::u16string decode(std::string_view bytes) const;

    // The character set of the locale the environment names for LC_CTYPE (LC_ALL, LC_CTYPE,
    // LANG). Where that is the C or POSIX locale, or a locale that is not installed, "UTF-8":
    // the process then runs in a UTF-8 locale, as Qt switches to one.
    static std::string environmentCodeset();
    // The locale the environment names for LC_CTYPE; empty for none, C or POSIX.
    static std::string environmentLocale();

private:
    struct Converters;
    std::string codeset_;
    std::string locale_;
    std::unique_ptr<Converters> converters_;
};

// The process's code page: the environment's (CodePage::environmentCodeset()), looked at again
// whenever the locale's variables change, as regional settings are followed while the program
// runs. The reference holds until the next call.
const CodePage& ansiCodePage();

} // namespace ole
