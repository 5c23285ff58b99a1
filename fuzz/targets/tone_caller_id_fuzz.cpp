// DTMF and MF caller-ID strings, digit by digit with their times, as the digit detectors hand
// them to the parser. What the parser reports must not depend on how often it is told that
// time passed between digits; a caller ID it reports has digits only where digits belong; and
// the line signal, in one of its forms, sends it as symbols that are read the same.
//
// Input: a settings byte, a timeout (16 bits, ms), then pairs of (symbol, gap): the symbol
// taken from the sixteen a tone receiver reports, the gap in ms since the previous symbol (the
// high bit asks for one extra advance() in between, at a time chosen by the low bits).

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/tone_caller_id_parser.h"

#include <array>
#include <string>
#include <vector>

using namespace quirofone::dsp;
using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

constexpr char kSymbols[] = "0123456789*#ABCD";

bool digitsOnly(const std::string& s) {
    return s.find_first_not_of("0123456789") == std::string::npos;
}

struct Digit {
    char symbol;
    std::uint64_t t;
    std::uint64_t advanceAt; // an extra advance() before it, when not 0
};

std::vector<std::optional<CallerId>> run(const ToneCallerIdParser::Settings& settings,
                                         const std::vector<Digit>& digits, bool extraAdvances) {
    ToneCallerIdParser parser(settings);
    std::vector<std::optional<CallerId>> out;
    for (const Digit& d : digits) {
        if (extraAdvances && d.advanceAt != 0)
            parser.advance(d.advanceAt);
        out.push_back(parser.digit(d.symbol, d.t));
    }
    return out;
}

// Whether the line signal, in one of the forms that end with `end`, sends symbols that a
// fresh parser reads as `id`.
bool sendsAgain(const ToneCallerIdParser::Settings& settings, const CallerId& id, char end) {
    const auto forms =
        end == 'C' ? std::array{ToneCallerIdForm::ANumberC, ToneCallerIdForm::DNumberC}
                   : std::array{ToneCallerIdForm::ANumberHash, ToneCallerIdForm::NumberHash};
    for (const auto form : forms) {
        CallerIdSignalOptions options;
        options.form = form;
        options.category = id.category;
        options.numberAbsence = id.numberAbsence;
        ToneCallerIdParser again(settings);
        std::optional<CallerId> read;
        for (const char c : toneCallerIdSymbols(id.number, options))
            read = again.digit(c, 0);
        if (read == id)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::uint8_t flags = in.u8();
    ToneCallerIdParser::Settings settings;
    settings.signalling = (flags & 1) ? Signalling::Mf : Signalling::Dtmf;
    settings.categoryDigit = (flags & 2) != 0;
    settings.timeoutSamples = samplesFromMs(in.u16());

    std::vector<Digit> digits;
    std::uint64_t t = 0;
    while (!in.empty()) {
        const char symbol = kSymbols[in.u8() % 16];
        const std::uint16_t gap = in.u16();
        const std::uint64_t step = samplesFromMs(gap & 0x7fff);
        const std::uint64_t advanceAt = (gap & 0x8000) ? t + step * (gap & 7) / 8 : 0;
        t += step;
        digits.push_back({symbol, t, advanceAt});
    }

    const auto plain = run(settings, digits, false);
    check(plain == run(settings, digits, true),
          "an advance() between two digits changed what was reported");

    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto& id = plain[i];
        if (!id)
            continue;
        check(digits[i].symbol == 'C' || digits[i].symbol == '#',
              "a caller ID reported on a symbol that ends none");
        check(id->signalling == settings.signalling, "a caller ID of another signalling");
        check(id->format == MessageFormat::None && id->name.empty(),
              "a tone caller ID with a name or a message format");
        check(digitsOnly(id->number) && digitsOnly(id->redirectingNumber),
              "a number with a symbol that is not a digit");
        check(id->number.empty() != (id->numberAbsence == AbsenceReason::None),
              "a caller ID with both a number and a reason for its absence, or neither");
        check(id->category == '\0' ||
                  (settings.categoryDigit && id->category >= '0' && id->category <= '9'),
              "a category where none is read");
        // The line signal sends neither a redirecting number nor a category without a number.
        if (id->redirectingNumber.empty() && (id->category == '\0' || !id->number.empty()))
            check(sendsAgain(settings, *id, digits[i].symbol),
                  "the caller ID sent again as symbols is read otherwise");
    }
    return 0;
}
