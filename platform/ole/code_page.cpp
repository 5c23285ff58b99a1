/*
 * Converts between UTF-16 and an 8-bit code page through a pair of iconv converters, with UTF-32LE
 * in between, and picks the process's code page from the environment. Decoding turns undecodable
 * bytes into lone surrogates that encoding turns back into the same bytes. Both directions share
 * the converters' shift state, even though the methods are const, so each conversion resets its
 * converter before use. Bytes and characters below 0x80 bypass iconv and are taken as ASCII in
 * every code page.
 */
#include "platform/ole/code_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace ole {

namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);
constexpr char32_t kEscapeBase = 0xDC00;

// Covers U+DC80 to U+DCFF. Other lone surrogates, such as U+DC41, stand for no byte and are
// encoded as '?'.
bool isEscapedByte(char32_t c) {
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

bool isSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

// Characters above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives
// 0xD83D and 0xDE00.
void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

void reset(iconv_t cd) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
}

// iconv transliterates with the calling thread's locale: while a conversion runs, that is the
// code page's own, so the result does not depend on the locale the process started in.
class ThreadLocale {
public:
    // With a null locale nothing is switched, and previous_ stays null so that the destructor
    // restores nothing.
    explicit ThreadLocale(locale_t locale)
        : previous_(locale ? uselocale(locale) : static_cast<locale_t>(nullptr)) {}
    ~ThreadLocale() {
        if (previous_)
            uselocale(previous_);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;

private:
    locale_t previous_;
};

} // namespace

struct CodePage::Converters {
    iconv_t toBytes = kClosed;   // UTF-32LE to the code page, with transliteration
    iconv_t fromBytes = kClosed; // the code page to UTF-32LE
    locale_t transliteration = static_cast<locale_t>(nullptr); // none: the thread's own

    bool open(const std::string& codeset) {
        close();
        toBytes = iconv_open((codeset + "//TRANSLIT").c_str(), "UTF-32LE");
        fromBytes = iconv_open("UTF-32LE", codeset.c_str());
        if (toBytes != kClosed && fromBytes != kClosed)
            return true;
        // One of the two may have opened, so both are closed and neither is left half usable.
        close();
        return false;
    }
    void close() {
        if (toBytes != kClosed)
            iconv_close(toBytes);
        if (fromBytes != kClosed)
            iconv_close(fromBytes);
        toBytes = fromBytes = kClosed;
    }
    ~Converters() {
        close();
        if (transliteration)
            freelocale(transliteration);
    }
};

CodePage::CodePage(std::string codeset, const std::string& locale)
    : codeset_(std::move(codeset))
    , locale_(locale)
    , converters_(std::make_unique<Converters>()) {
    // codeset_ is changed along with the converters, so codeset() names the character set really
    // in use.
    if (!converters_->open(codeset_)) {
        codeset_ = "UTF-8";
        converters_->open(codeset_);
    }
    // If the locale is not installed, newlocale answers null and conversions run under the
    // thread's own locale.
    if (!locale_.empty())
        converters_->transliteration =
            newlocale(LC_CTYPE_MASK, locale_.c_str(), static_cast<locale_t>(nullptr));
}

CodePage::~CodePage() = default;

std::string CodePage::encode(std::u16string_view text, std::size_t maxBytes) const {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    const ThreadLocale locale(converters_->transliteration);
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = text[i];
        std::size_t units = 1;
        // Pairs are joined before the escape test; otherwise the low half of 0xD83D 0xDC80 would
        // be taken for the byte 0x80.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        // Long enough for the longest transliterations (a ligature spelled out).
        char piece[64];
        std::size_t length = 1;
        if (c < 0x80) {
            piece[0] = static_cast<char>(c);
        } else if (isEscapedByte(c)) {
            piece[0] = static_cast<char>(c - kEscapeBase);
        } else if (isSurrogate(c)) {
            piece[0] = '?';
        } else {
            // The bytes are laid out by shifts, so they are little-endian, as the converter
            // expects, on any host.
            const char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                                static_cast<char>((c >> 16) & 0xFF),
                                static_cast<char>((c >> 24) & 0xFF)};
            char* ip = const_cast<char*>(in);
            std::size_t inLeft = sizeof in;
            char* op = piece;
            std::size_t outLeft = sizeof piece;
            reset(converters_->toBytes);
            const std::size_t r = iconv(converters_->toBytes, &ip, &inLeft, &op, &outLeft);
            // The second call flushes what the converter still holds, such as a return to the
            // initial shift state, so that each piece is complete by itself. No output at all
            // counts as a failure and gives '?'.
            if (r != static_cast<std::size_t>(-1) &&
                iconv(converters_->toBytes, nullptr, nullptr, &op, &outLeft) !=
                    static_cast<std::size_t>(-1) &&
                op > piece) {
                length = static_cast<std::size_t>(op - piece);
            } else {
                piece[0] = '?';
            }
        }
        // Pieces go in whole or not at all: "abcé" in UTF-8 with a limit of 4 gives "abc", since 3
        // + 2 exceeds 4.
        if (out.size() + length > maxBytes)
            break;
        out.append(piece, length);
        i += units;
    }
    return out;
}

std::u16string CodePage::decode(std::string_view bytes) const {
    std::u16string out;
    out.reserve(bytes.size());
    if (std::all_of(bytes.begin(), bytes.end(),
                    [](char b) { return static_cast<unsigned char>(b) < 0x80; })) {
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    iconv_t cd = converters_->fromBytes;
    reset(cd);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* op = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &in, &inLeft, &op, &outLeft);
        // Saved at once, because appending below may allocate and change errno.
        const int error = errno;
        for (const char* p = buffer; p + 4 <= op; p += 4) {
            const auto b = [p](int k) {
                return static_cast<char32_t>(static_cast<unsigned char>(p[k]));
            };
            const char32_t c = b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
            appendUtf16(out, c);
        }
        // E2BIG only means that the buffer is full, at 256 characters, and the loop goes on. On
        // other errors `in` stands at the offending byte; skipping just that one guarantees
        // progress. A final 0xE2 0x82 in UTF-8 gives U+DCE2 and U+DC82.
        if (r == static_cast<std::size_t>(-1) && error != E2BIG) {
            // A byte that is no character here (or a character cut short at the end) is kept.
            out.push_back(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(*in)));
            ++in;
            --inLeft;
            reset(cd);
        }
    }
    return out;
}

std::string CodePage::environmentLocale() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        // The first variable that is set and not empty decides, even when it names C: LC_ALL=C
        // hides any LANG.
        if (value && *value)
            return std::strcmp(value, "C") == 0 || std::strcmp(value, "POSIX") == 0 ? std::string()
                                                                                    : value;
    }
    return {};
}

std::string CodePage::environmentCodeset() {
    const std::string name = environmentLocale();
    if (name.empty())
        return "UTF-8";
    const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (!locale)
        return "UTF-8";
    // Copied into a string before the locale is freed, as the text may belong to it.
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset.empty() ? std::string("UTF-8") : codeset;
}

namespace {

// Every variable that decides the locale's character set.
std::string localeVariables() {
    std::string values;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG", "LOCPATH"}) {
        if (const char* value = std::getenv(variable))
            values += value;
        // The separator keeps a value in one variable distinct from the same value in the next.
        values += '\0';
    }
    return values;
}

} // namespace

const CodePage& ansiCodePage() {
    static std::unique_ptr<CodePage> page;
    static std::string readFrom;
    std::string variables = localeVariables();
    if (!page || variables != readFrom) {
        readFrom = std::move(variables);
        std::string codeset = CodePage::environmentCodeset();
        std::string locale = CodePage::environmentLocale();
        // The page is rebuilt only if the character set or locale differs, so other changes to the
        // variables leave earlier references valid.
        if (!page || page->codeset() != codeset || page->locale() != locale)
            page = std::make_unique<CodePage>(std::move(codeset), locale);
    }
    return *page;
}

} // namespace ole
