// bina-encode: every form it writes decodes, through bina-decode, to the caller ID it was given,
// in every file format, under the line conditions it offers and through a pipe between the
// programs; its rings are where it says.

#include "tool_test_support.h"

#include "tools/decode.h"
#include "tools/encode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace bina::tools {
namespace {

using test::linesWith;
using test::runTool;

// Tests that audio written by the encoder is read back correctly by the decoder. Each table row
// holds the options for both programs and the exact line expected. One test runs both tools in
// this process with a file between them; the other joins the built programs with a shell pipe. The
// layout tests then parse the times in the encoder's report and compare them with the events the
// decoder hears. The last test decodes a recording that already exists, and borrows the same time
// parser.
struct RoundTrip {
    const char* what;
    std::vector<std::string> encode; // options before the file
    const char* file;                // its extension gives the format
    std::vector<std::string> decode; // options before the file
    // Compared as a whole string, so the order of the keys, the quotes round the name and the
    // absence of a date-time key all count.
    const char* callerId;            // the caller-id line, after its time
    const char* kind = "caller-id";  // or message-waiting
};

// The fixture gives every row and test its own folder, so several rows can use the same file name,
// such as a.wav, without meeting.
class EncodeRoundTrip : public test::ToolTest, public testing::WithParamInterface<RoundTrip> {};

TEST_P(EncodeRoundTrip, DecodesToTheCallerIdItWasGiven) {
    const RoundTrip c = GetParam();
    auto encode = c.encode;
    // The file name goes last, after the options, for the encoder and the decoder alike.
    encode.push_back(path(c.file));
    const auto made = runTool(runEncode, encode);
    // Stop here if encoding failed; otherwise the decoder's complaint about the file would hide
    // the encoder's own message.
    ASSERT_EQ(made.status, 0) << made.err;
    auto decode = c.decode;
    decode.push_back(path(c.file));
    const auto read = runTool(run, decode);
    ASSERT_EQ(read.status, 0) << read.err;
    // The spaces on both sides make the kind match as a whole word, not as part of a longer one.
    const auto ids = linesWith(read.out, std::string(" ") + c.kind + " ");
    ASSERT_EQ(ids.size(), 1u) << read.out;
    // Everything up to the first space is the event's time, which the table leaves out: "2.5
    // caller-id signalling=dtmf ..." is compared from "caller-id" on.
    EXPECT_EQ(ids[0].substr(ids[0].find(' ') + 1), std::string(c.kind) + " " + c.callerId);
    // A message-waiting signal must not be reported as a call as well.
    if (std::string(c.kind) != "caller-id") {
        EXPECT_TRUE(linesWith(read.out, " caller-id ").empty()) << read.out;
    }
}

// The same through the programs themselves: bina-encode ... - | bina-decode ... -
TEST_P(EncodeRoundTrip, DecodesToTheCallerIdItWasGivenThroughAPipe) {
    const RoundTrip c = GetParam();
    // Single quotes keep an argument such as JOSE DA SILVA in one piece through the shell. They
    // hold only while no argument has a single quote in it, which is true of the rows below and
    // must stay true of new ones.
    const auto quoted = [](const std::vector<std::string>& args) {
        std::string s;
        for (const auto& a : args)
            s += " '" + a + "'";
        return s;
    };
    // Both programs get "-" in place of the row's file, so the file's extension plays no part in
    // this test.
    const std::string command = std::string("'") + BINA_ENCODE_PROGRAM + "'" + quoted(c.encode) +
                                " - | '" + BINA_DECODE_PROGRAM + "'" + quoted(c.decode) + " -";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[4096];
    // Read until the end of the output before closing, so that the decoder can write everything it
    // has and finish normally.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;)
        out.append(buf, n);
    // A shell pipeline's status is that of its last command, here the decoder. An encoder that
    // fails shows up instead as a missing line in the count below.
    ASSERT_EQ(::pclose(pipe), 0) << command;
    const auto ids = linesWith(out, std::string(" ") + c.kind + " ");
    ASSERT_EQ(ids.size(), 1u) << out;
    EXPECT_EQ(ids[0].substr(ids[0].find(' ') + 1), std::string(c.kind) + " " + c.callerId);
}

// Shared by the plain Bell 202 row and the bad-line row: level, noise and offsets must not change
// a single field of the result.
const char* const kNamed = "signalling=bell202 number=11987654321 name=\"JOSE DA SILVA\" "
                           "number-absence=none name-absence=none format=mdmf date-time=03151430";

// Rows without --signalling expect dtmf, and FSK rows without --format expect mdmf, so the
// defaults are tested too. A withheld number is expected as an empty number with its reason in
// number-absence. Only the mf rows need decoder options, because the decoder has to be told to
// listen for those tones.
const RoundTrip kRoundTrips[] = {
    RoundTrip{"DtmfAC",
              {"--number", "11987654321"},
              "a.wav",
              {},
              "signalling=dtmf number=11987654321 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"DtmfAHash",
              {"--form", "a-hash", "--number", "1133334444"},
              "a.flac",
              {},
              "signalling=dtmf number=1133334444 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"DtmfDC",
              {"--form", "d-c", "--number", "1133334444"},
              "a.au",
              {},
              "signalling=dtmf number=1133334444 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"DtmfHashInOgg",
              {"--form", "hash", "--number", "5551234"},
              "a.ogg",
              {},
              "signalling=dtmf number=5551234 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"DtmfWithheldPrivate",
              {"--number-absence", "private"},
              "a.wav",
              {},
              "signalling=dtmf number= name=\"\" number-absence=private "
              "name-absence=none format=none"},
    RoundTrip{"DtmfHashInternational",
              {"--form", "hash", "--number-absence", "international"},
              "a.aiff",
              {},
              "signalling=dtmf number= name=\"\" number-absence=international "
              "name-absence=none format=none"},
    RoundTrip{"MfR2",
              {"--signalling", "mf", "--number", "5551234"},
              "a.wav",
              {"--tone", "mf"},
              "signalling=mf number=5551234 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"MfR1Unavailable",
              {"--signalling", "mf", "--mf-set", "r1", "--form", "a-hash", "--number-absence",
               "unavailable"},
              "a.wav",
              {"--tone", "mf", "--mf-set", "r1"},
              "signalling=mf number= name=\"\" number-absence=unavailable "
              "name-absence=none format=none"},
    RoundTrip{"Bell202Mdmf",
              {"--signalling", "bell202", "--number", "11987654321", "--name", "JOSE DA SILVA",
               "--date-time", "03151430"},
              "a.wav",
              {},
              kNamed},
    RoundTrip{"Bell202Sdmf",
              {"--signalling", "bell202", "--format", "sdmf", "--number", "1133334444",
               "--date-time", "12312359"},
              "a.flac",
              {},
              "signalling=bell202 number=1133334444 name=\"\" number-absence=none "
              "name-absence=none format=sdmf date-time=12312359"},
    RoundTrip{"V23WithheldWithoutDate",
              {"--signalling", "v23", "--number-absence", "private", "--date-time", "none"},
              "a.wav",
              {},
              "signalling=v23 number= name=\"\" number-absence=private name-absence=none "
              "format=mdmf"},
    RoundTrip{"DtmfOnABadLine",
              {"--number", "1133334444", "--level", "-25", "--twist", "4", "--noise", "-50",
               "--tone-offset", "1.5", "--rings-after", "2", "--rate", "16000"},
              "a.flac",
              {},
              "signalling=dtmf number=1133334444 name=\"\" number-absence=none "
              "name-absence=none format=none"},
    RoundTrip{"FskOnABadLine",
              {"--signalling",
               "bell202",
               "--number",
               "11987654321",
               "--name",
               "JOSE DA SILVA",
               "--date-time",
               "03151430",
               "--level",
               "-30",
               "--noise",
               "-55",
               "--tone-offset",
               "-1",
               "--bit-rate-offset",
               "0.5",
               "--rings-before",
               "1",
               "--rate",
               "44100"},
              "a.wav",
              {},
              kNamed},
    RoundTrip{"LettersInTheNumber",
              {"--signalling", "bell202", "--number", "VFAX", "--name", "admin", "--date-time",
               "04201635"},
              "a.wav",
              {},
              "signalling=bell202 number=VFAX name=\"admin\" number-absence=none "
              "name-absence=none format=mdmf date-time=04201635"},
    RoundTrip{"Ntt",
              {"--signalling", "ntt", "--number", "08070232646", "--bit-rate-offset", "-2"},
              "a.wav",
              {},
              "signalling=ntt number=08070232646 name=\"\" number-absence=none "
              "name-absence=none format=mdmf"},
    RoundTrip{"NttWithheld",
              {"--signalling", "ntt", "--number-absence", "private"},
              "a.flac",
              {},
              "signalling=ntt number= name=\"\" number-absence=private name-absence=none "
              "format=mdmf"},
    RoundTrip{"MessageWaitingOn",
              {"--signalling", "bell202", "--message-waiting", "on", "--date-time", "04161607"},
              "a.wav",
              {},
              "signalling=bell202 indicator=on format=mdmf date-time=04161607",
              "message-waiting"},
    RoundTrip{"MessageWaitingOffSingleData",
              {"--signalling", "v23", "--format", "sdmf", "--message-waiting", "off"},
              "a.wav",
              {},
              "signalling=v23 indicator=off format=sdmf",
              "message-waiting"},
};

// The row's first field becomes the end of the test's name, so it must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Forms, EncodeRoundTrip, testing::ValuesIn(kRoundTrips),
                         [](const testing::TestParamInfo<RoundTrip>& info) {
                             return std::string(info.param.what);
                         });

class EncodeLayout : public test::ToolTest {};

// The report's times, in seconds, after `label` ("rings at", "caller ID from").
std::vector<double> timesAfter(const std::string& report, const std::string& label) {
    // Reads words from just past the label, which must be in the report, up to the unit. "caller
    // ID from 1.2 to 3.4 s" gives 1.2 and 3.4; atof drops a comma stuck to a number.
    std::vector<double> t;
    std::istringstream in(report.substr(report.find(label) + label.size()));
    for (std::string word; in >> word && word != "s" && word != "s;";)
        if (word != "to")
            t.push_back(std::atof(word.c_str()));
    return t;
}

// Each decoded line starts with its time, and atof stops at the space after it. The kind is
// matched without a space behind it, so it can also end the line.
std::vector<double> eventTimes(const std::string& decoded, const std::string& kind) {
    std::vector<double> t;
    for (const auto& l : linesWith(decoded, " " + kind))
        t.push_back(std::atof(l.c_str()));
    return t;
}

TEST_F(EncodeLayout, RingsAndTheCallerIdAreWhereTheReportSays) {
    struct Case {
        std::vector<std::string> args;
        // The total, before and after the caller ID together: one of each makes 2 in the second
        // case.
        std::size_t rings;
    };
    for (const Case& c : {Case{{"--number", "1133334444", "--rings-after", "2"}, 2},
                          Case{{"--signalling", "v23", "--number", "1133334444", "--rings-before",
                                "1", "--rings-after", "1"},
                               2}}) {
        auto args = c.args;
        args.push_back(path("line.wav"));
        const auto made = runTool(runEncode, args);
        ASSERT_EQ(made.status, 0) << made.err;
        const auto rings = timesAfter(made.out, "rings at");
        const auto id = timesAfter(made.out, "caller ID from");
        ASSERT_EQ(rings.size(), c.rings) << made.out;
        ASSERT_EQ(id.size(), 2u) << made.out;
        // The report also gives the layout as key=value pairs, which must agree with its sentence.
        const auto keys = made.out.find("rings=" + std::to_string(c.rings) + " ring_start=");
        ASSERT_NE(keys, std::string::npos) << made.out;
        // Adding 6 steps over "rings=", so the next equals sign found is the one that ends
        // "ring_start=".
        EXPECT_DOUBLE_EQ(std::atof(made.out.c_str() + made.out.find('=', keys + 6) + 1), rings[0]);
        // Rings keep the cadence, 5 s from start to start, and stay clear of the caller ID.
        for (std::size_t i = 1; i < rings.size(); ++i)
            EXPECT_NEAR(rings[i] - rings[i - 1], 5.0, 0.01);
        // A ring is taken to last 1 s: one at 0.5 needs the caller ID to start at 1.5 or later,
        // while a later ring may start the moment the caller ID ends. With a ring on each side,
        // the caller ID has to fit in the roughly 4 s between them.
        for (const double r : rings)
            EXPECT_TRUE(r + 1.0 <= id[0] || r >= id[1]) << made.out;

        const auto read = runTool(run, {"--fsk", "on", path("line.wav")});
        ASSERT_EQ(read.status, 0) << read.err;
        // Each ring is heard where it was said to start, the caller ID within its span.
        const auto heard = eventTimes(read.out, "silence-off");
        // The caller ID's own sound can raise this event too, so each ring only needs some onset
        // within 50 ms; the number of onsets is not checked.
        for (const double r : rings)
            EXPECT_TRUE(std::any_of(heard.begin(), heard.end(),
                                    [&](double h) { return std::abs(h - r) < 0.05; }))
                << "ring at " << r << "\n"
                << read.out;
        const auto found = eventTimes(read.out, "caller-id");
        ASSERT_EQ(found.size(), 1u) << read.out;
        // The event comes once the caller ID has been recognised, so it falls after the start and
        // may trail the end by up to 50 ms.
        EXPECT_TRUE(found[0] > id[0] && found[0] <= id[1] + 0.05) << read.out;
    }
}

TEST_F(EncodeLayout, StandardOutputCarriesAWavThatDecodes) {
    std::ostringstream wav, err;
    // With "-" the audio itself goes to the output stream, so messages can only be looked for in
    // the error stream.
    ASSERT_EQ(runEncode({"--number", "1133334444", "-"}, wav, err), 0) << err.str();
    EXPECT_EQ(wav.str().substr(0, 4), "RIFF");
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the decoder opens it.
    std::ofstream(path("piped.wav"), std::ios::binary) << wav.str();
    const auto read = runTool(run, {path("piped.wav")});
    EXPECT_EQ(linesWith(read.out, "caller-id signalling=dtmf number=1133334444").size(), 1u)
        << read.out;
}

} // namespace
} // namespace bina::tools

namespace bina::tools {
namespace {

// The recording shipped beside the program is what the read-mes say it is.
TEST(SampleRecording, IsTheDtmfCallerIdAndTheTwoRingsTheReadMesName) {
    const auto read = test::runTool(run, {BINA_SAMPLE_RECORDING});
    ASSERT_EQ(read.status, 0) << read.err;
    const auto ids = test::linesWith(read.out, " caller-id ");
    ASSERT_EQ(ids.size(), 1u) << read.out;
    // The space after the number makes it match to its last digit; a longer number with the same
    // beginning would fail.
    EXPECT_NE(ids[0].find("signalling=dtmf number=11987654321 "), std::string::npos) << ids[0];
    // Exact comparison works because the printed decimals and these literals convert to the same
    // doubles. The rings are 2.82 and 7.82, 5 s apart; 0.5 is the caller ID.
    EXPECT_EQ(eventTimes(read.out, "silence-off"), (std::vector<double>{0.5, 2.82, 7.82}));
}

} // namespace
} // namespace bina::tools
