/*
 * Runs sox to synthesise sound or to process samples, and returns its output as samples. Both
 * entry points differ only in the input they hand to runSox: a null input, or a raw file written
 * first. Any failed step gives nullopt.
 */
#include "sox.h"

namespace fidelity {

namespace {

// Headerless audio must be described on the command line, for the input as well as the output.
const std::vector<std::string> kRawFormat = {"-t",     "raw", "-r", "8000", "-e",
                                             "signed", "-b",  "16", "-c",   "1"};

std::optional<Samples> runSox(const TempDir& dir, std::vector<std::string> input,
                              const std::vector<std::string>& effects) {
    const std::string out = dir.file("sox-out.raw");
    // -R makes sox's random numbers repeat from run to run, and -D keeps dither out of the
    // samples.
    std::vector<std::string> argv = {"sox", "-R", "-D", "-V1"};
    // Order matters: sox applies format options to the file named after them, and takes what
    // follows the output file as effects.
    argv.insert(argv.end(), input.begin(), input.end());
    argv.insert(argv.end(), kRawFormat.begin(), kRawFormat.end());
    argv.push_back(out);
    argv.insert(argv.end(), effects.begin(), effects.end());
    if (!runProgram(argv))
        return std::nullopt;
    return readRaw(out);
}

} // namespace

std::optional<Samples> soxSynth(const TempDir& dir, const std::vector<std::string>& args) {
    return runSox(dir, {"-n"}, args);
}

std::optional<Samples> soxEffects(const TempDir& dir, const Samples& in,
                                  const std::vector<std::string>& effects) {
    const std::string path = dir.file("sox-in.raw");
    if (!writeRaw(path, in))
        return std::nullopt;
    std::vector<std::string> input = kRawFormat;
    input.push_back(path);
    return runSox(dir, input, effects);
}

} // namespace fidelity
