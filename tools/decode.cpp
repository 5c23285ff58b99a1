#include "tools/decode.h"

#include "tools/command_line.h"

#include "quirofone/dsp/sample_rate.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace bina::tools {

using namespace quirofone::dsp;

std::optional<std::vector<std::int16_t>> loadAudio(const std::string& path, std::string& error) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        error = sf_strerror(nullptr);
        return std::nullopt;
    }
    if (info.channels < 1 || info.samplerate < 1000) {
        sf_close(f);
        error = "unsupported channel count or sample rate";
        return std::nullopt;
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
    const sf_count_t got = sf_readf_float(f, frames.data(), info.frames);
    sf_close(f);
    std::vector<float> mono(static_cast<std::size_t>(got));
    for (sf_count_t i = 0; i < got; ++i) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c)
            sum += frames[static_cast<std::size_t>(i * info.channels + c)];
        mono[static_cast<std::size_t>(i)] = sum / static_cast<float>(info.channels);
    }
    std::vector<float> at8k;
    if (info.samplerate == kSampleRate) {
        at8k = std::move(mono);
    } else {
        const double ratio = static_cast<double>(kSampleRate) / info.samplerate;
        at8k.resize(static_cast<std::size_t>(std::ceil(mono.size() * ratio)) + 16);
        SRC_DATA d{};
        d.data_in = mono.data();
        d.input_frames = static_cast<long>(mono.size());
        d.data_out = at8k.data();
        d.output_frames = static_cast<long>(at8k.size());
        d.src_ratio = ratio;
        if (const int e = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 1)) {
            error = src_strerror(e);
            return std::nullopt;
        }
        at8k.resize(static_cast<std::size_t>(d.output_frames_gen));
    }
    std::vector<std::int16_t> out(at8k.size());
    for (std::size_t i = 0; i < at8k.size(); ++i)
        out[i] =
            static_cast<std::int16_t>(std::clamp(std::lround(at8k[i] * 32768.0f), -32768L, 32767L));
    return out;
}

namespace {

std::string jsonString(const std::string& s) {
    std::string o = "\"";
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
    std::snprintf(time, sizeof time, "%.3f", static_cast<double>(e.sample) / kSampleRate);
    std::ostringstream o;
    const CallerId& id = e.callerId;
    if (json) {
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
        if (!id.dateTime.empty())
            o << " date-time=" << id.dateTime;
        break;
    case CallerIdEventKind::MalformedMessage:
        o << " signalling=" << toString(e.signalling) << " error=" << toString(e.error);
        break;
    default:
        break;
    }
    return o.str();
}

constexpr std::string_view kTool = "bina-decode";
constexpr std::string_view kUsage =
    "usage: bina-decode [--twist1 DB] [--twist2 DB] [--threshold DBM0] [--tone dtmf|mf]\n"
    "                   [--mf-set r2|r1] [--fsk on|off] [--json] FILE\n"
    "  --twist1, --twist2  0 to 40 dB; --threshold  -120 to 3 dBm0\n";

} // namespace

std::vector<std::string> decode(std::span<const std::int16_t> audio, const DecodeOptions& options) {
    CallerIdReceiver rx(options.settings);
    std::vector<std::string> lines;
    CallerIdEvent e;
    auto drain = [&] {
        while (rx.poll(e))
            lines.push_back(format(e, options.json));
    };
    constexpr std::size_t kBlock = samplesFromMs(100);
    for (std::size_t i = 0; i < audio.size(); i += kBlock) {
        rx.feed(audio.subspan(i, std::min(kBlock, audio.size() - i)));
        drain();
    }
    // Half a second of silence lets what was still going on finish.
    const std::vector<std::int16_t> tail(samplesFromMs(500), 0);
    rx.feed(tail);
    drain();
    return lines;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    DecodeOptions o;
    std::string path;
    CommandLine line(args);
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
            return outputWritten(out, kTool, "the usage", err) ? kExitOk : kExitFailed;
        } else if (!a.empty() && a[0] == '-') {
            line.fail("unknown option " + a);
        } else if (path.empty()) {
            path = a;
        } else {
            line.fail("one file at a time");
        }
    }
    if (line.failed() || path.empty())
        return line.usageError(kTool, kUsage, err);
    std::string error;
    const auto audio = loadAudio(path, error);
    if (!audio) {
        err << "bina-decode: cannot read " << path << ": " << error << '\n';
        return kExitFailed;
    }
    for (const auto& l : decode(*audio, o))
        out << l << '\n';
    return outputWritten(out, kTool, "the events", err) ? kExitOk : kExitFailed;
}

} // namespace bina::tools
