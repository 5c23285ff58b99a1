/*
 * Turns line audio into one printed line per event. run parses the options, opens the file or
 * standard input and passes each block it reads to a Decoder, whose feed gives the audio to the
 * receiver and then drains the events found into lines made by format. Those lines are written
 * before the next block is read. After the last block finish has to be called, or an event still
 * under way may never show; decode takes the same path for audio already in memory.
 */
#include "tools/decode.h"

#include "tools/command_line.h"

#include "quirofone/audio/line_audio_reader.h"
#include "quirofone/dsp/sample_rate.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace bina::tools {

using namespace quirofone::dsp;
using quirofone::audio::LineAudioError;
using quirofone::audio::LineAudioReader;

namespace {

std::string jsonString(const std::string& s) {
    std::string o = "\"";
    // Bytes from 0x80 up pass through unchanged; the cast keeps them, negative where char is
    // signed, out of the control-character branch. A newline becomes a backslash and u000a, six
    // characters that fit buf with the terminator.
    for (char c : s) {
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            o += buf;
        } else {
            o += c;
        }
    }
    return o + "\"";
}

std::string format(const CallerIdEvent& e, bool json) {
    char time[32];
    // Seconds to the millisecond: a sample at one and a half times kSampleRate prints as 1.500.
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(e.sample) / kSampleRate);
    std::ostringstream o;
    const CallerId& id = e.callerId;
    const MessageWaiting& mw = e.messageWaiting;
    if (json) {
        // What toString returns goes in without escaping, so those names must hold no quote,
        // backslash or control character; number, name, digit and date go through jsonString.
        o << "{\"time\":" << time << ",\"kind\":\"" << toString(e.kind) << '"';
        switch (e.kind) {
        case CallerIdEventKind::Digit:
            o << ",\"digit\":" << jsonString(std::string(1, e.digit));
            break;
        case CallerIdEventKind::CallerId:
            o << ",\"signalling\":\"" << toString(id.signalling)
              << "\",\"number\":" << jsonString(id.number) << ",\"name\":" << jsonString(id.name)
              << ",\"numberAbsence\":\"" << toString(id.numberAbsence) << "\",\"nameAbsence\":\""
              << toString(id.nameAbsence) << "\",\"format\":\"" << toString(id.format)
              << "\",\"dateTime\":" << jsonString(id.dateTime);
            break;
        case CallerIdEventKind::MalformedMessage:
            o << ",\"signalling\":\"" << toString(e.signalling) << "\",\"error\":\""
              << toString(e.error) << '"';
            break;
        case CallerIdEventKind::MessageWaiting:
            // A negative messages means there is no count: null here, and no field at all in the
            // text form.
            o << ",\"signalling\":\"" << toString(mw.signalling) << "\",\"indicator\":\""
              << (mw.active ? "on" : "off") << "\",\"messages\":"
              << (mw.messages >= 0 ? std::to_string(mw.messages) : std::string("null"))
              << ",\"number\":" << jsonString(mw.number) << ",\"format\":\"" << toString(mw.format)
              << "\",\"dateTime\":" << jsonString(mw.dateTime);
            break;
        case CallerIdEventKind::Ring:
            o << ",\"count\":" << e.ringCount;
            break;
        default:
            break;
        }
        o << '}';
        return o.str();
    }
    o << time << ' ' << toString(e.kind);
    switch (e.kind) {
    case CallerIdEventKind::Digit:
        o << ' ' << e.digit;
        break;
    case CallerIdEventKind::CallerId:
        o << " signalling=" << toString(id.signalling) << " number=" << id.number << " name=\""
          << id.name << "\" number-absence=" << toString(id.numberAbsence)
          << " name-absence=" << toString(id.nameAbsence) << " format=" << toString(id.format);
        // The text form leaves an empty date out, while JSON keeps the field with an empty string.
        if (!id.dateTime.empty())
            o << " date-time=" << id.dateTime;
        break;
    case CallerIdEventKind::MalformedMessage:
        o << " signalling=" << toString(e.signalling) << " error=" << toString(e.error);
        break;
    case CallerIdEventKind::MessageWaiting:
        o << " signalling=" << toString(mw.signalling)
          << " indicator=" << (mw.active ? "on" : "off");
        if (mw.messages >= 0)
            o << " messages=" << mw.messages;
        if (!mw.number.empty())
            o << " number=" << mw.number;
        o << " format=" << toString(mw.format);
        if (!mw.dateTime.empty())
            o << " date-time=" << mw.dateTime;
        break;
    default:
        break;
    }
    return o.str();
}

constexpr std::string_view kTool = "bina-decode";
constexpr std::string_view kUsage =
    "usage: bina-decode [--twist1 DB] [--twist2 DB] [--threshold DBM0] [--tone dtmf|mf]\n"
    "                   [--mf-set r2|r1] [--fsk on|off] [--json] FILE|-\n"
    "  --twist1, --twist2  0 to 40 dB; --threshold  -120 to 3 dBm0; - reads standard input\n";

// The receiver is fed in blocks of this length, whatever the source.
constexpr std::size_t kBlock = samplesFromMs(100);

// Opening and conversion faults are told in the reader's own words, the others in fixed ones; None
// gives an empty string.
std::string why(const LineAudioReader& audio) {
    switch (audio.error()) {
    case LineAudioError::None:
        break;
    case LineAudioError::CannotOpen:
    case LineAudioError::CannotConvert:
        return audio.detail();
    case LineAudioError::Directory:
        return "it is a directory";
    case LineAudioError::NotRegularFile:
        return "not a regular file (- reads standard input)";
    case LineAudioError::NoAudio:
        return "it holds no audio";
    }
    return {};
}

} // namespace

Decoder::Decoder(const DecodeOptions& options)
    : options_(options)
    , rx_(options.settings) {}

// Runs until poll has nothing more, so no event found so far waits for the next block.
void Decoder::drain(std::vector<std::string>& lines) {
    CallerIdEvent e;
    while (rx_.poll(e))
        lines.push_back(format(e, options_.json));
}

void Decoder::feed(std::span<const std::int16_t> audio, std::vector<std::string>& lines) {
    // The last piece may be shorter: two and a half blocks of audio go in as kBlock, kBlock and
    // half of it. Empty audio feeds nothing.
    for (std::size_t i = 0; i < audio.size(); i += kBlock) {
        rx_.feed(audio.subspan(i, std::min(kBlock, audio.size() - i)));
        drain(lines);
    }
}

// To be called last: the silence counts as audio heard, so anything fed afterwards would come half
// a second late.
void Decoder::finish(std::vector<std::string>& lines) {
    // Half a second of silence lets what was still going on finish.
    const std::vector<std::int16_t> tail(samplesFromMs(500), 0);
    rx_.feed(tail);
    drain(lines);
}

std::vector<std::string> decode(std::span<const std::int16_t> audio, const DecodeOptions& options) {
    Decoder decoder(options);
    std::vector<std::string> lines;
    decoder.feed(audio, lines);
    decoder.finish(lines);
    return lines;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    DecodeOptions o;
    std::string path;
    CommandLine line(args);
    // A faulty value makes the next call of next return false, and the check of failed() below
    // then ends the tool, so the value_or fallbacks never reach the decoder.
    for (std::string a; line.next(a);) {
        if (a == "--json") {
            o.json = true;
        } else if (a == "--twist1") {
            o.settings.twist1Db = line.number(0, 40).value_or(0);
        } else if (a == "--twist2") {
            o.settings.marginDb = line.number(0, 40).value_or(0);
        } else if (a == "--threshold") {
            o.settings.silenceThresholdDbm0 = line.number(-120, 3).value_or(0);
        } else if (a == "--tone") {
            o.settings.toneSignalling =
                line.choice({"dtmf", "mf"}) == 1u ? Signalling::Mf : Signalling::Dtmf;
        } else if (a == "--mf-set") {
            o.settings.mfFrequencies = line.mfSet().value_or(MfFrequencies::r2Forward());
        } else if (a == "--fsk") {
            o.settings.fskEnabled = line.choice({"on", "off"}) == 0u;
        } else if (a == "-h" || a == "--help") {
            out << kUsage;
            // Help ends the tool at once, so arguments after it aren't looked at.
            return outputWritten(out, kTool, "the usage", err) ? kExitOk : kExitFailed;
        } else {
            line.file(a, path);
        }
    }
    if (line.failed() || path.empty())
        return line.usageError(kTool, kUsage, err);
    // Standard input only when asked for: a path is always a file, and must be a regular one.
    LineAudioReader audio;
    const bool stdIn = path == "-";
    const std::string name = stdIn ? std::string("standard input") : path;
    if (!(stdIn ? audio.openDescriptor(STDIN_FILENO) : audio.open(path))) {
        err << kTool << ": cannot read " << name << ": " << why(audio) << '\n';
        return kExitFailed;
    }
    // Decoded as it is read, and each event written as it is found.
    Decoder decoder(o);
    std::vector<std::string> lines;
    std::vector<std::int16_t> block(kBlock);
    // Gives false once out has failed, such as when the reader of a pipe has gone, so that the
    // loop stops instead of decoding the rest for nobody.
    auto write = [&] {
        for (const auto& l : lines)
            out << l << '\n';
        lines.clear();
        return out.good();
    };
    // A count of 0 ends the loop, at the end of the audio or on a fault; error() below tells them
    // apart. n can be less than kBlock, so only the first n samples are passed on.
    while (const std::size_t n = audio.read(block)) {
        decoder.feed(std::span(block).first(n), lines);
        if (!write())
            break;
    }
    // Events found before the fault are already written; finish is skipped, as the audio didn't
    // reach its end.
    if (audio.error() != LineAudioError::None) {
        err << kTool << ": cannot read " << name << ": " << why(audio) << '\n';
        return kExitFailed;
    }
    // With out failed there is nowhere to write the last events, and outputWritten reports that
    // failure.
    if (out.good()) {
        decoder.finish(lines);
        write();
    }
    return outputWritten(out, kTool, "the events", err) ? kExitOk : kExitFailed;
}

} // namespace bina::tools
