// A caller-ID modem's side of the serial line: its answers to the init commands, then its
// reports, in pieces of any size at any times. The init ends Done with every command (or a
// fallback of the same kind and mode) accepted, or Failed with a code and a reason; the reports
// do not depend on how the bytes were cut into reads, and each caller ID has a number or the
// reason it is absent, not both.
//
// Input: a count of init commands and a byte choosing each, a count of answer lines and each as
// a length byte and its text, then the reports as (16-bit ms since the last read, length byte,
// bytes) to the end.

#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/board/modem_protocol.h"

#include <QStringList>

#include <cstdio>
#include <tuple>
#include <vector>

using namespace quirofone;
using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

constexpr const char* kCommands[] = {"ATZ",       "ATE0",     "AT+VCID=1", "AT#CID=2",
                                     "AT%CCID=1", "AT+CID=1", "ATS0=0",    "at+vcid=2"};

void init(ByteReader& in) {
    QStringList commands;
    for (std::size_t n = 1 + in.u8() % 4; n > 0; --n)
        commands << QString::fromLatin1(kCommands[in.u8() % std::size(kCommands)]);
    board::ModemInit init(commands, QStringLiteral("/dev/ttyFUZZ"));
    for (std::size_t n = in.u8() % 16; n > 0; --n) {
        const std::string text = in.text();
        check(!init.command().isEmpty(), "no command to send");
        const auto step = init.answer(QByteArray::fromStdString(text));
        if (step == board::ModemInit::Step::Failed) {
            check(init.failureCode() != board::ResultCode::Ok && !init.failure().isEmpty(),
                  "an init that failed without a code or a reason");
            return;
        }
        if (step == board::ModemInit::Step::Done) {
            check(init.accepted().size() == commands.size(), "an init done with commands left");
            for (qsizetype i = 0; i < commands.size(); ++i) {
                const QString& sent = commands[i];
                const QString& took = init.accepted()[i];
                const auto mode = [](const QString& c) {
                    return c.mid(c.indexOf(u'='));
                };
                check(took == sent || (sent.contains(u'=') && mode(took) == mode(sent)),
                      "a command accepted in place of another kind or mode");
            }
            return;
        }
    }
}

using Report = std::tuple<board::LineReport::Kind, dsp::CallerId>;

struct Read {
    std::int64_t atMs;
    QByteArray bytes;
};

std::vector<Report> reports(const std::vector<Read>& reads, bool byteByByte) {
    board::ModemReportParser parser;
    std::vector<Report> out;
    for (const Read& r : reads) {
        if (byteByByte) {
            parser.advance(r.atMs);
            for (const char c : r.bytes)
                parser.feed(QByteArray(1, c), r.atMs);
        } else {
            parser.feed(r.bytes, r.atMs);
        }
        for (board::LineReport report; parser.poll(report);) {
            if (report.kind == board::LineReport::Kind::CallerId) {
                const dsp::CallerId& id = report.callerId;
                check(!id.number.empty() || id.numberAbsence != dsp::AbsenceReason::None,
                      "a caller ID with neither a number nor a reason for its absence");
                check(id.number.empty() || id.numberAbsence == dsp::AbsenceReason::None,
                      "a number with a reason for its absence");
            }
            out.emplace_back(report.kind, report.callerId);
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    init(in);
    std::vector<Read> reads;
    std::int64_t now = 0;
    while (!in.empty()) {
        now += in.u16();
        const std::string bytes = in.text();
        reads.push_back({now, QByteArray::fromStdString(bytes)});
    }
    const auto whole = reports(reads, false);
    const auto pieces = reports(reads, true);
    if (whole != pieces) {
        std::fprintf(stderr, "%zu reports read whole, %zu byte by byte\n", whole.size(),
                     pieces.size());
        check(false, "the reports depend on how the bytes were cut into reads");
    }
    return 0;
}
