/*
 * Feeds the audio to multimon-ng and reads its printed lines back into a Decoded. decode picks one
 * demodulator from the family, writes the resampled audio as a raw file, runs the program and
 * leaves the text to parseMultimon. For caller ID sent as DTMF the program reports bare digits, so
 * the callers are then worked out from those.
 */
#include "multimon_decoder.h"

#include "tone_framing.h"

#include <cctype>
#include <sstream>

namespace fidelity {

namespace {

constexpr int kInputRate = 22050;

// The value of KEY= in "CLIPFSK: CS DATE=... CID=... CNT=...": up to the next " WORD=".
std::string field(const std::string& line, const std::string& key) {
    // The space before the key and the '=' after it stop a match inside a longer word; the + 2
    // below steps over both.
    const std::size_t at = line.find(' ' + key + '=');
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size() + 2;
    std::size_t end = from;
    // A space ends the value only when capitals and '=' follow, so in "CNT=JOHN SMITH" the space
    // is part of the name, while in "CID=5551234 CNT=..." it closes the number.
    while ((end = line.find(' ', end)) != std::string::npos) {
        std::size_t k = end + 1;
        while (k < line.size() && std::isupper(static_cast<unsigned char>(line[k])))
            ++k;
        if (k > end + 1 && k < line.size() && line[k] == '=')
            break;
        ++end;
    }
    return line.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

} // namespace

Decoded parseMultimon(const std::string& output) {
    Decoded out;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        // The prefix is six characters long, so line[6] is the digit.
        if (line.rfind("DTMF: ", 0) == 0 && line.size() > 6) {
            out.digits += line[6];
        } else if (line.rfind("CLIPFSK: CS ", 0) == 0) {
            out.callers.push_back({field(line, "CID"), field(line, "CNT")});
        } else if (line.rfind("CLIPFSK: MWI", 0) == 0) {
            ++out.messagesWaiting;
        }
    }
    return out;
}

bool MultimonDecoder::supports(const Family& family) const {
    switch (family.listen) {
    case Listen::Bell202Mdmf:
    case Listen::V23Mdmf:
    case Listen::AnyFsk:
    case Listen::DtmfCallerId:
    case Listen::DtmfDigits:
        return true;
    default:
        return false;
    }
}

Decoded MultimonDecoder::decode(const Samples& audio, const Family& family) {
    const bool tones = family.listen == Listen::DtmfDigits || family.listen == Listen::DtmfCallerId;
    const std::string path = dir_.file("multimon.raw");
    // A raw file carries no sample rate, so the samples must already be at the rate the program
    // assumes.
    if (!writeRaw(path, resample(audio, static_cast<double>(kInputRate) / kSampleRate)))
        return {};
    const auto output = runProgram(
        {"multimon-ng", "-q", "-c", "-a", tones ? "DTMF" : "CLIPFSK", "-t", "raw", path});
    Decoded out = parseMultimon(output.value_or(""));
    if (family.listen == Listen::DtmfCallerId)
        out.callers = callersFromDigits(out.digits);
    return out;
}

} // namespace fidelity
