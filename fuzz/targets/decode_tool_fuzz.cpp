// bina-decode as it is run: any options with any values, and any file. It ends with its
// exit status and a reason on stderr for anything but success; a usage error writes no
// events; with --json every line it writes is one JSON object.
//
// Input: a count of options, each a byte choosing the option and one choosing its value
// (from texts good and bad), then the file.

#include "fuzz/support/fuzz_bytes.h"
#include "fuzz/support/memory_file.h"

#include "quirofone/audio/line_audio_reader.h"
#include "tools/command_line.h"
#include "tools/decode.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <sstream>

using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

constexpr const char* kOptions[] = {"--twist1", "--twist2", "--threshold", "--tone",
                                    "--mf-set", "--fsk",    "--json",      "--help",
                                    "-h",       "--",       "-",           "--bogus"};
constexpr const char* kValues[] = {"0",   "10",  "40",   "40.5", "-1",   "-30",  "-120", "3",
                                   "nan", "inf", "-inf", "1e3",  "",     "dtmf", "mf",   "r1",
                                   "r2",  "on",  "off",  "x",    "0x10", " 5",   "5 ",   "--json"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    std::vector<std::string> args;
    bool json = false, help = false;
    for (std::size_t n = in.u8() % 8; n > 0; --n) {
        const std::string option = kOptions[in.u8() % std::size(kOptions)];
        json = json || option == "--json";
        help = help || option == "--help" || option == "-h";
        args.push_back(option);
        if (in.flag())
            args.push_back(kValues[in.u8() % std::size(kValues)]);
    }
    const bina::fuzz::MemoryFile file(in.rest());
    {
        // A file far below the line rate is decoded many times its size: right, but slow.
        quirofone::audio::LineAudioReader probe;
        if (probe.open(file.path()) && probe.fileRate() < 2000)
            return 0;
    }
    args.push_back(file.path());

    std::ostringstream out, err;
    const int status = bina::tools::run(args, out, err);
    check(status == bina::tools::kExitOk || status == bina::tools::kExitFailed ||
              status == bina::tools::kExitUsage,
          "an exit status the tool does not document");
    if (status != bina::tools::kExitOk)
        check(!err.str().empty(), "a failure without a reason");
    if (status == bina::tools::kExitUsage)
        check(out.str().empty(), "events written after a usage error");
    if (status == bina::tools::kExitOk && json && !help) {
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);) {
            QJsonParseError e;
            const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &e);
            check(e.error == QJsonParseError::NoError && doc.isObject(),
                  "a --json line that is not a JSON object");
        }
    }
    return 0;
}
