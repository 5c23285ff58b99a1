// The tools' command lines: a value that is not a finite number in its range, an option that
// does not apply, a caller ID that cannot be sent, are usage errors that write nothing; a failed
// write of the output is an error, said so.

#include "tool_test_support.h"

#include "tools/decode.h"
#include "tools/encode.h"

#include <fstream>

namespace bina::tools {
namespace {

using test::runTool;

// One row of the table: a command line that must be turned down, and a piece of the error text
// that proves it was turned down for the intended reason.
struct Refused {
    const char* tool; // "decode" or "encode"
    // An argument that is exactly "FILE" is replaced by a path in the test's own folder, which is
    // not known yet when the table is built. Anything else, such as "out.xyz", is passed as it
    // stands.
    std::vector<std::string> args;
    const char* says;
};

class RefusedCommandLine : public test::ToolTest, public testing::WithParamInterface<Refused> {};

TEST_P(RefusedCommandLine, IsAUsageErrorThatSaysWhy) {
    const Refused c = GetParam();
    const bool decoding = std::string(c.tool) == "decode";
    // Encoding "1" with no other option must succeed here. ASSERT ends the test if it does not,
    // since a missing input would make the decoder fail for another reason.
    if (decoding) {
        // A readable file, so that only the option can be at fault.
        ASSERT_EQ(runTool(runEncode, {"--number", "1", path("in.wav")}).status, 0);
    }
    // For the decoder FILE is the input just made; for the encoder it is an output that does not
    // exist yet, so that its absence can be checked at the end.
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(a == "FILE" ? path(decoding ? "in.wav" : "out.wav") : a);
    const auto r = runTool(decoding ? test::Tool(run) : test::Tool(runEncode), args);
    // Status 2 is kept for usage errors; a failed write gives 1, as FailedOutput checks below.
    EXPECT_EQ(r.status, 2);
    // Only a part of the message is compared, so its wording around that part may change without
    // touching the table.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage: bina-" + std::string(c.tool)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // This matters for the encoder's rows: the options must be refused before the output is
    // opened, or an empty out.wav would be left behind.
    EXPECT_FALSE(std::filesystem::exists(path("out.wav")));
}

// Rows sit just outside a limit where there is one: 41 and -1 for a range of 0 to 40. "nan" has a
// row because every ordered comparison with it is false, so a check written as "below the minimum
// or above the maximum" would let it through. "10dB" starts with a valid number, so the parser
// must consume the whole text. The later encode rows combine options that are valid alone but not
// together, such as a name with SDMF; a new rule between two options belongs among them.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedCommandLine,
    testing::Values(
        Refused{"decode", {"--threshold", "nan", "FILE"}, "--threshold takes a number from"},
        Refused{"decode", {"--threshold", "inf", "FILE"}, "--threshold takes a number from"},
        Refused{"decode", {"--threshold", "-inf", "FILE"}, "--threshold takes a number from"},
        Refused{"decode", {"--threshold", "4", "FILE"}, "--threshold takes a number from"},
        Refused{"decode", {"--twist1", "41", "FILE"}, "--twist1 takes a number from 0 to 40"},
        Refused{"decode", {"--twist2", "-1", "FILE"}, "--twist2 takes a number from 0 to 40"},
        Refused{"decode", {"--twist1", "10dB", "FILE"}, "not '10dB'"},
        Refused{"decode", {"FILE", "--twist1"}, "--twist1 needs a value"},
        Refused{"decode", {"--tone", "pulse", "FILE"}, "--tone takes dtmf or mf"},
        Refused{"decode", {"--fsk", "yes", "FILE"}, "--fsk takes on or off"},
        Refused{"decode", {"--bogus", "FILE"}, "unknown option --bogus"},
        Refused{"decode", {"FILE", "FILE"}, "one file at a time"},
        Refused{"encode", {}, "no file to write"},
        Refused{"encode", {"FILE"}, "give the caller's --number, or --number-absence"},
        Refused{"encode",
                {"--number", "12", "--number-absence", "private", "FILE"},
                "exclude each other"},
        Refused{"encode", {"--number", "12a", "FILE"}, "--number takes 1 to 20 digits"},
        Refused{"encode", {"--number", "1", "--level", "nan", "FILE"}, "--level takes a number"},
        Refused{"encode", {"--number", "1", "--noise", "inf", "FILE"}, "--noise takes a number"},
        Refused{"encode", {"--number", "1", "--twist", "21", "FILE"}, "--twist takes a number"},
        Refused{"encode",
                {"--number", "1", "--rings-after", "1.5", "FILE"},
                "--rings-after takes a whole number from 0 to 10"},
        Refused{"encode",
                {"--number", "1", "--rate", "4000", "FILE"},
                "--rate takes a whole number from 8000"},
        Refused{"encode",
                {"--signalling", "fsk", "--number", "1", "FILE"},
                "--signalling takes dtmf, mf, bell202, v23 or ntt"},
        Refused{"encode",
                {"--signalling", "bell202", "--number", "12\t3", "FILE"},
                "printable ASCII characters with FSK"},
        Refused{"encode",
                {"--signalling", "ntt", "--number", "1", "--name", "ANA", "FILE"},
                "NTT's caller ID carries the number alone"},
        Refused{"encode", {"--message-waiting", "on", "FILE"}, "is for bell202 and v23"},
        Refused{"encode",
                {"--signalling", "v23", "--message-waiting", "on", "--number", "1", "FILE"},
                "has no --number"},
        Refused{"encode",
                {"--signalling", "bell202", "--message-waiting", "maybe", "FILE"},
                "--message-waiting takes on or off"},
        Refused{"encode",
                {"--signalling", "bell202", "--format", "sdmf", "--message-waiting", "on",
                 "--date-time", "01011200", "FILE"},
                "carries the indicator alone"},
        Refused{"encode",
                {"--number", "1", "--name", "ANA", "FILE"},
                "are for bell202 and v23, --bit-rate"},
        Refused{"encode",
                {"--signalling", "bell202", "--format", "sdmf", "--number", "1", "--name", "ANA",
                 "FILE"},
                "SDMF carries no name"},
        Refused{"encode",
                {"--signalling", "bell202", "--number", "1", "--name", "José", "FILE"},
                "printable ASCII"},
        Refused{"encode",
                {"--signalling", "bell202", "--number", "1", "--date-time", "13011200", "FILE"},
                "--date-time takes MMDDHHMM or none"},
        Refused{"encode",
                {"--signalling", "bell202", "--format", "sdmf", "--number", "1", "--date-time",
                 "none", "FILE"},
                "SDMF always carries the date"},
        Refused{"encode",
                {"--signalling", "v23", "--form", "hash", "--number", "1", "FILE"},
                "are for dtmf and mf"},
        Refused{"encode", {"--mf-set", "r1", "--number", "1", "FILE"}, "--mf-set is for mf"},
        Refused{"encode",
                {"--number-absence", "international", "FILE"},
                "only the a-hash and hash forms"},
        Refused{"encode", {"--number", "1", "out.xyz"}, "no sound format has the extension"},
        Refused{"encode", {"--number", "1", "FILE", "FILE"}, "one file at a time"}));

// Where the output goes, and how writing it fails.
struct FailedWrite {
    const char* tool;
    // "IN" becomes the path of a readable sound file and "MISSING" a path inside a folder that
    // does not exist; other arguments are passed unchanged.
    std::vector<std::string> args;
    bool fullStream; // the output stream fails every write
    // A part of the expected error text, which includes the system's reason where the row can
    // foresee it.
    const char* says;
};

class FailedOutput : public test::ToolTest, public testing::WithParamInterface<FailedWrite> {};

TEST_P(FailedOutput, IsAnErrorThatSaysWhy) {
    const FailedWrite c = GetParam();
    // Made for both tools: the decoder reads it, and one encoder row uses it as an output that can
    // be written.
    ASSERT_EQ(runTool(runEncode, {"--number", "1", path("in.wav")}).status, 0);
    std::vector<std::string> args;
    for (const auto& a : c.args)
        args.push_back(a == "IN" ? path("in.wav") : a == "MISSING" ? path("no/such/out.wav") : a);
    // This buffer must outlive fullOut, which keeps a pointer to it, so it is declared first.
    test::FullDisk full;
    std::ostream fullOut(&full);
    std::ostringstream out, err;
    const bool decoding = std::string(c.tool) == "decode";
    // The tools are called directly, not through runTool, so that the row can choose the output
    // stream. Errors still go to an ordinary stream, otherwise the message could not be read back.
    std::ostream& to = c.fullStream ? fullOut : static_cast<std::ostream&>(out);
    const int status = decoding ? run(args, to, err) : runEncode(args, to, err);
    // The command line itself is valid, so the status is 1 and not the 2 of a usage error.
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
}

// Two ways of failing are covered. With fullStream the tool's own output stream fails: it carries
// the events, the usage, the sound when the file is "-", and the encoder's report. Without it the
// named file fails: /dev/full opens but refuses every write with "No space left on device", while
// MISSING cannot even be created. In the last row the sound goes to a good file and only the
// report fails, which must still count as an error.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedOutput,
    testing::Values(
        FailedWrite{"decode", {"IN"}, true, "cannot write the events: No space left on device"},
        FailedWrite{"decode", {"--help"}, true, "cannot write the usage"},
        FailedWrite{"encode",
                    {"--number", "1", "-"},
                    true,
                    "cannot write the sound to standard output: No space left on device"},
        FailedWrite{"encode",
                    {"--number", "1", "/dev/full"},
                    false,
                    "cannot write /dev/full: No space left on device"},
        FailedWrite{"encode", {"--number", "1", "MISSING"}, false, "cannot write"},
        FailedWrite{"encode", {"--number", "1", "IN"}, true, "cannot write its report"}));

} // namespace
} // namespace bina::tools
