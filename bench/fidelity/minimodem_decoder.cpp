/*
 * Runs the audio through minimodem and turns the text it prints into a Decoded. decode writes a
 * WAV into the temporary directory, starts the program on it and passes its output to
 * parseMinimodem, which opens a caller at a CALLER-ID line and fills it from the Phone: and Name:
 * lines below. If the WAV can't be written or the run yields no output, the result is empty.
 */
#include "minimodem_decoder.h"

#include <cctype>
#include <sstream>

namespace fidelity {

namespace {

// It shows a ten-digit number as NNN-NNN-NNNN; anything else as sent.
std::string number(const std::string& shown) {
    // "555-123-4567" gives "5551234567"; "ABC-DEF-GHIJ" has the same shape but fails the digit
    // test and stays whole.
    if (shown.size() == 12 && shown[3] == '-' && shown[7] == '-') {
        std::string digits = shown.substr(0, 3) + shown.substr(4, 3) + shown.substr(8);
        bool all = true;
        for (char c : digits)
            all = all && std::isdigit(static_cast<unsigned char>(c));
        if (all)
            return digits;
    }
    return shown;
}

std::string after(const std::string& line, std::size_t prefix) {
    std::size_t from = prefix;
    while (from < line.size() && line[from] == ' ')
        ++from;
    return line.substr(from);
}

} // namespace

Decoded parseMinimodem(const std::string& output) {
    Decoded out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "CALLER-ID") {
            // Later lines write to back(), so one that comes before the first header is skipped:
            // there is no caller to hold it.
            out.callers.push_back({});
        } else if (!out.callers.empty() && line.rfind("Phone:", 0) == 0) {
            out.callers.back().number = number(after(line, 6));
        } else if (!out.callers.empty() && line.rfind("Name:", 0) == 0) {
            out.callers.back().name = after(line, 5);
        }
    }
    return out;
}

bool MinimodemDecoder::supports(const Family& family) const {
    switch (family.listen) {
    case Listen::Bell202Mdmf:
    case Listen::Bell202Sdmf:
    case Listen::V23Mdmf:
    case Listen::V23Sdmf:
    case Listen::AnyFsk:
        return family.expect != Expect::MessageWaiting;
    default:
        return false;
    }
}

Decoded MinimodemDecoder::decode(const Samples& audio, const Family&) {
    const std::string path = dir_.file("minimodem.wav");
    if (!writeWav(path, audio))
        return {};
    return parseMinimodem(
        runProgram({"minimodem", "--rx", "-q", "-f", path, "callerid"}).value_or(""));
}

} // namespace fidelity
