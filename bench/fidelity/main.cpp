// bina-fidelity: our line receiver beside spandsp's receivers, multimon-ng and minimodem, on
// one seeded grid of signals. Prints one table; see README.md.

#include "grid.h"
#include "judge.h"
#include "minimodem_decoder.h"
#include "multimon_decoder.h"
#include "our_decoder.h"
#include "rng.h"
#include "spandsp_decoder.h"
#include "table.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

namespace {

using namespace fidelity;

const char* kUsage = "usage: bina-fidelity [--only TEXT] [--detail] [--write DIR] [--list]\n"
                     "                     [--data DIR]\n"
                     "  --only TEXT  only the families whose name contains TEXT (repeatable)\n"
                     "  --detail     after each row, every case a decoder did not get exactly\n"
                     "  --write DIR  also write each case as DIR/<row>-<case>.wav\n"
                     "  --list       the families and their case counts, nothing run\n"
                     "  --data DIR   where speech.flac is (default: the project's tests/data)\n";

struct Options {
    std::vector<std::string> only;
    bool detail = false;
    bool list = false;
    std::string writeDir;
    // The default folder is a macro that the build has to define.
    std::string dataDir = BINA_FIDELITY_DATA_DIR;
};

// Every part begins with its own space, so the result can be joined straight after "got" in a
// detail line.
std::string describe(const Decoded& d) {
    std::ostringstream o;
    for (const Caller& c : d.callers)
        o << " caller " << (c.number.empty() ? "(none)" : c.number)
          << (c.name.empty() ? "" : " \"" + c.name + "\"");
    if (d.messagesWaiting)
        o << " message-waiting x" << d.messagesWaiting;
    if (!d.digits.empty())
        o << " digits " << d.digits;
    for (const std::string& why : d.malformed)
        o << " malformed (" << why << ")";
    const std::string s = o.str();
    return s.empty() ? " nothing" : s;
}

std::string describe(const Content& c, Expect e) {
    switch (e) {
    case Expect::Caller:
        return c.number + (c.name.empty() ? "" : " \"" + c.name + "\"");
    case Expect::MessageWaiting:
        return "message waiting";
    case Expect::Digits:
        return c.digits;
    // Silence, NoDigits and NoMessages end here: for them the right answer is no report.
    default:
        return "nothing";
    }
}

// The row's name becomes part of a file name, so a slash or a space turns into an underscore. The
// char is unsigned because isalnum is undefined for negative values other than EOF.
std::string slug(const std::string& name) {
    std::string s;
    for (const unsigned char c : name)
        s += std::isalnum(c) ? static_cast<char>(c) : '_';
    return s;
}

// With no --only everything runs; otherwise one matching text is enough, compared as a plain,
// case-sensitive substring.
bool selected(const Options& o, const Family& f) {
    if (o.only.empty())
        return true;
    for (const std::string& t : o.only)
        if (f.name.find(t) != std::string::npos)
            return true;
    return false;
}

// Runs the comparison family by family: each case is generated, impaired, optionally written out,
// then given to every decoder that supports the family. The verdicts gather in one Tally per
// decoder, which become the cells of one row. With --list it returns before any decoder is made.
int run(const Options& o) {
    // dir and material are declared before the families and the decoders, so they are destroyed
    // after them. The families refer to both.
    TempDir dir;
    Material material(dir, o.dataDir);
    const std::vector<Family> families = grid(dir, material);
    if (o.list) {
        for (const Family& f : families)
            std::cout << f.cases << '\t' << f.name << '\n';
        return 0;
    }
    std::vector<std::unique_ptr<Decoder>> decoders;
    // Our decoder must stay first: standing() below is given tallies[0] as ours and all the later
    // ones as the peers. The order here is also the order of the columns.
    decoders.push_back(std::make_unique<OurDecoder>());
    decoders.push_back(std::make_unique<SpandspDecoder>());
    const bool multimon = haveProgram("multimon-ng"), minimodem = haveProgram("minimodem");
    if (multimon)
        decoders.push_back(std::make_unique<MultimonDecoder>(dir));
    else
        std::cerr << "bina-fidelity: multimon-ng is not installed; its column is left out\n";
    if (minimodem)
        decoders.push_back(std::make_unique<MinimodemDecoder>(dir));
    else
        std::cerr << "bina-fidelity: minimodem is not installed; its column is left out\n";
    std::vector<std::string> names;
    for (const auto& d : decoders)
        names.push_back(d->name());

    const auto start = std::chrono::steady_clock::now();
    printHeader(std::cout, names);
    int behind = 0, rows = 0;
    for (const Family& f : families) {
        if (!selected(o, f))
            continue;
        std::vector<Tally> tallies(decoders.size());
        std::vector<std::string> detail;
        for (int i = 0; i < f.cases; ++i) {
            // The seed depends only on the family's name and the case number, so a row gets the
            // same seeds under --only as in a full run. Renaming a family changes its seeds.
            const CaseContext c{i, seedOf(f.name, i)};
            Signal s = f.generator(c);
            // The impairment comes before writing and decoding, so the WAV file and all the
            // decoders get the same impaired audio.
            if (f.impairment)
                f.impairment(s.audio, c);
            if (!o.writeDir.empty())
                writeWav(o.writeDir + "/" + slug(f.name) + "-" + std::to_string(i) + ".wav",
                         s.audio);
            // Measured after the impairment, which may lengthen the audio, as an echo does.
            const double seconds = static_cast<double>(s.audio.size()) / kSampleRate;
            for (std::size_t d = 0; d < decoders.size(); ++d) {
                // One unsupported family marks the decoder's whole tally as not applicable;
                // nothing is added to it, so its counts stay at zero.
                if (!decoders[d]->supports(f)) {
                    tallies[d].applicable = false;
                    continue;
                }
                const Decoded got = decoders[d]->decode(s.audio, f);
                const Verdict v = judge(f.expect, s.content, got);
                tallies[d].add(v, got, seconds);
                if (o.detail && (!v.exact || v.wrong || v.falseReports || !got.malformed.empty()))
                    detail.push_back("    " + names[d] + " case " + std::to_string(i) +
                                     (s.label.empty() ? "" : " (" + s.label + ")") +
                                     (v.wrong ? " WRONG" : "") + ": sent " +
                                     describe(s.content, f.expect) + "; got" + describe(got));
            }
        }
        std::vector<std::string> cells;
        for (const Tally& t : tallies)
            cells.push_back(cell(t, f.expect));
        // The tail copy may start at begin() + 1 because at least our decoder and spandsp's are in
        // the list.
        const std::string st =
            standing(tallies[0], std::vector<Tally>(tallies.begin() + 1, tallies.end()), f.expect);
        printRow(std::cout, f.name, cells, st);
        for (const std::string& line : detail)
            std::cout << line << '\n';
        // Flushed row by row so that a long run shows its progress even when the output goes to a
        // file or a pipe.
        std::cout.flush();
        // This matches the exact text standing() returns, so changing that word there would leave
        // the final count at zero.
        behind += st == "BEHIND";
        ++rows;
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\n%d of %d families with bina behind the best peer; %.0f s\n", behind, rows,
                elapsed);
    return 0;
}

} // namespace

// Exits with 0 after a run, a list or the help text, 1 when an exception ends the run, and 2 for a
// bad command line. Families behind a peer do not change the exit status.
int main(int argc, char** argv) {
    Options o;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last fails its test and drops to the final
        // branch, which reports it as incomplete. Otherwise the next argument is taken as the
        // value whatever it looks like: "--only --list" looks for families containing "--list".
        const bool hasValue = i + 1 < args.size();
        if (a == "--only" && hasValue) {
            o.only.push_back(args[++i]);
        } else if (a == "--write" && hasValue) {
            o.writeDir = args[++i];
        } else if (a == "--data" && hasValue) {
            o.dataDir = args[++i];
        } else if (a == "--detail") {
            o.detail = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "-h" || a == "--help") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "bina-fidelity: unknown or incomplete option " << a << '\n' << kUsage;
            return 2;
        }
    }
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::cerr << "bina-fidelity: " << e.what() << '\n';
        return 1;
    }
}
