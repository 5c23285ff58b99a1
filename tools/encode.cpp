/*
 * Renders a caller ID or a message-waiting indication as line audio, with rings and noise if
 * asked, and writes it as a sound file. runEncode has readOptions turn the arguments into
 * EncodeOptions, settles the file format from the name, and only then calls encodeLine, which lays
 * quiet, rings and signal end to end at kSampleRate. fileBytes resamples this and encodes it into
 * a MemoryFile, whose bytes go out to the file or to standard output. Faults in the arguments are
 * gathered in the CommandLine before anything is rendered, so a usage error touches no file.
 */
#include "tools/encode.h"

#include "tools/command_line.h"

#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/level.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/sample_rate.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <numbers>
#include <ostream>
#include <sstream>
#include <string_view>
#include <sys/stat.h>

namespace bina::tools {

using namespace quirofone::dsp;

namespace {

constexpr std::string_view kTool = "bina-encode";
constexpr std::string_view kUsage =
    "usage: bina-encode [--signalling dtmf|mf|bell202|v23|ntt] [--number NUMBER]\n"
    "                   [--number-absence unavailable|private|international]\n"
    "                   [--message-waiting on|off]\n"
    "                   [--form a-c|a-hash|d-c|hash] [--mf-set r2|r1]\n"
    "                   [--format mdmf|sdmf] [--name TEXT] [--date-time MMDDHHMM|none]\n"
    "                   [--level DBM0] [--twist DB] [--noise DBM0] [--tone-offset PERCENT]\n"
    "                   [--bit-rate-offset PERCENT] [--rings-before N] [--rings-after N]\n"
    "                   [--rate HZ] FILE|-\n"
    "  --level  -50 to 0; --noise  -120 to -10; --twist  -20 to 20 (dtmf, mf);\n"
    "  --tone-offset, --bit-rate-offset (FSK)  -10 to 10; rings  0 to 10; --rate  8000 to 192000\n"
    "  --number: digits; FSK also letters and signs, as exchanges send them (\"VFAX\").\n"
    "  --message-waiting (bell202, v23): the voice-mail lamp in place of a caller ID.\n"
    "  FILE's extension gives its format (WAV without one); '-' writes a WAV to standard output.\n";

constexpr int kLeadMs = 500;       // quiet before anything
constexpr int kAfterRingMs = 500;  // from the end of a ring to a caller ID in its pause
constexpr int kBeforeRingMs = 500; // from a caller ID to the ring after it
// On and off times together put the start of one ring 5 seconds after the start of the one before.
constexpr int kRingOnMs = 1000;
constexpr int kRingOffMs = 4000;
constexpr double kRingHz = 25.0;
constexpr double kRingLevelDbm0 = 0.0;

void appendQuiet(std::vector<std::int16_t>& x, int ms) {
    x.insert(x.end(), samplesFromMs(ms), std::int16_t{0});
}

// At 25 Hz a ring of 1000 ms is 25 whole cycles, so it starts and ends close to zero and joins the
// quiet without a step. The cast to 16 bits doesn't clip: a higher kRingLevelDbm0 must still keep
// the amplitude within the range of int16_t.
void appendRing(std::vector<std::int16_t>& x) {
    const double a = sineAmplitude(kRingLevelDbm0);
    const std::size_t n = samplesFromMs(kRingOnMs);
    for (std::size_t i = 0; i < n; ++i)
        x.push_back(static_cast<std::int16_t>(
            std::lround(a * std::sin(2.0 * std::numbers::pi * kRingHz * i / kSampleRate))));
}

// --- the file --------------------------------------------------------------------------------

// The file is made in memory (libsndfile's virtual I/O), then written out in one go, so that a
// pipe and a file are written the same way and every failed write is seen.
struct MemoryFile {
    std::vector<unsigned char> bytes;
    // Where the next read or write takes place. seek may put it past the end of bytes: read then
    // finds nothing left, and write grows bytes, with zeros in the gap.
    sf_count_t at = 0;

    static sf_count_t length(void* self) {
        return static_cast<sf_count_t>(static_cast<MemoryFile*>(self)->bytes.size());
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto& f = *static_cast<MemoryFile*>(self);
        const sf_count_t base = whence == SEEK_CUR   ? f.at
                                : whence == SEEK_END ? static_cast<sf_count_t>(f.bytes.size())
                                                     : 0;
        // A target before the start is held at 0. With 100 bytes, -8 from the end gives 92, and
        // -200 from there gives 0.
        f.at = std::max<sf_count_t>(0, base + offset);
        return f.at;
    }
    static sf_count_t read(void* to, sf_count_t count, void* self) {
        auto& f = *static_cast<MemoryFile*>(self);
        // Cut to what is left: with 100 bytes and the position at 90, a request for 32 yields 10;
        // at or past the end it yields 0.
        const sf_count_t n =
            std::clamp<sf_count_t>(static_cast<sf_count_t>(f.bytes.size()) - f.at, 0, count);
        std::memcpy(to, f.bytes.data() + f.at, static_cast<std::size_t>(n));
        f.at += n;
        return n;
    }
    static sf_count_t write(const void* from, sf_count_t count, void* self) {
        auto& f = *static_cast<MemoryFile*>(self);
        // Only a write that passes the end grows bytes. 4 bytes written at position 4 of 100
        // replace what was there, which is how libsndfile can go back and complete a header.
        const auto end = static_cast<std::size_t>(f.at + count);
        if (end > f.bytes.size())
            f.bytes.resize(end);
        std::memcpy(f.bytes.data() + f.at, from, static_cast<std::size_t>(count));
        f.at += count;
        return count;
    }
    static sf_count_t tell(void* self) { return static_cast<MemoryFile*>(self)->at; }
};

// The major format whose extension `path` has; WAV for "-" and a name without one.
std::optional<int> majorFormat(const std::string& path) {
    // extension() keeps the dot and takes the last one only: a.b.wav gives ".wav". A name such as
    // ".wav" has no extension by its rules and so becomes a WAV.
    std::string ext = std::filesystem::path(path).extension().string();
    if (path == "-" || ext.empty())
        return SF_FORMAT_WAV;
    // A name ending in a dot has "." for its extension, which names no format.
    if (ext.size() < 2)
        return std::nullopt;
    ext = ext.substr(1);
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF, which a plain char may hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // libsndfile lists these two formats under oga and aiff, so the common spellings are mapped
    // before the search.
    if (ext == "ogg")
        ext = "oga";
    else if (ext == "aif")
        ext = "aiff";
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // The field works both ways: it goes in as an index into the library's list and comes back
        // as the format's code, so what is returned below is the code and not i.
        info.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
        if (info.extension && ext == info.extension)
            return info.format;
    }
    return std::nullopt;
}

// 16-bit PCM where the format has it, else the first of its usual encodings that takes the rate.
std::optional<int> fileFormat(int major, int rate) {
    // The order is the preference. WAV takes PCM_16 at once; Ogg refuses it and gets Vorbis. The
    // rate is part of the check, so an encoding bound to other rates is passed over.
    for (const int sub : {SF_FORMAT_PCM_16, SF_FORMAT_VORBIS, SF_FORMAT_OPUS, SF_FORMAT_ALAW,
                          SF_FORMAT_GSM610, SF_FORMAT_DWVW_16}) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = 1;
        info.format = major | sub;
        if (sf_format_check(&info))
            return info.format;
    }
    return std::nullopt;
}

// An empty result is how fileBytes recognises a failure, so x must not be empty; encodeLine sees
// to that by starting with quiet.
std::vector<float> atRate(const std::vector<std::int16_t>& x, int rate, std::string& error) {
    std::vector<float> in(x.size());
    // Dividing by 32768 puts -32768 at exactly -1 and 32767 just below 1.
    std::transform(x.begin(), x.end(), in.begin(), [](std::int16_t s) { return s / 32768.0f; });
    if (rate == kSampleRate)
        return in;
    const double ratio = static_cast<double>(rate) / kSampleRate;
    // The 16 extra frames are slack for a result slightly longer than the ratio says: 1000 frames
    // at a ratio of 2.5 get room for 2516. The resize below cuts the vector to what was really
    // produced.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * ratio)) + 16);
    SRC_DATA d{};
    d.data_in = in.data();
    d.input_frames = static_cast<long>(in.size());
    d.data_out = out.data();
    d.output_frames = static_cast<long>(out.size());
    d.src_ratio = ratio;
    if (const int e = src_simple(&d, SRC_SINC_MEDIUM_QUALITY, 1)) {
        error = src_strerror(e);
        return {};
    }
    out.resize(static_cast<std::size_t>(d.output_frames_gen));
    return out;
}

// The file's bytes, or nothing with `error` set.
std::optional<std::vector<unsigned char>> fileBytes(const std::vector<std::int16_t>& line,
                                                    int format, int rate, std::string& error) {
    const std::vector<float> x = atRate(line, rate, error);
    if (x.empty())
        return std::nullopt;
    // libsndfile keeps the pointer to this object and calls back into it until sf_close, so it has
    // to outlive f.
    MemoryFile file;
    SF_VIRTUAL_IO io{MemoryFile::length, MemoryFile::seek, MemoryFile::read, MemoryFile::write,
                     MemoryFile::tell};
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (!f) {
        // There is no handle to ask after a failed open; a null one gives the library's error for
        // that case.
        error = sf_strerror(nullptr);
        return std::nullopt;
    }
    // Float in [-1, 1) to integer formats without the wrap-around at full scale.
    sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const sf_count_t written = sf_writef_float(f, x.data(), static_cast<sf_count_t>(x.size()));
    // Fetched now, since f can't be used once sf_close has been called.
    const std::string late = sf_strerror(f);
    // sf_close comes first in the condition so that it runs even after a short write. It also
    // writes what the library has held back, such as the final header, so file.bytes is complete
    // only after it.
    if (sf_close(f) != 0 || written != static_cast<sf_count_t>(x.size())) {
        error = late;
        return std::nullopt;
    }
    // The move hands the buffer over; a member isn't moved on return by itself, and the whole
    // sound would be copied.
    return std::move(file.bytes);
}

// False also when stat fails. writeFile asks this before removing anything, so that a device or a
// named pipe given as the output stays in place.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Writes `bytes` to `path`; false with `error` set (errno's text) when any of it failed. A
// regular file left half-written is removed.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes,
               std::string& error) {
    // Cleared so that a saved value of 0 further down means no call has given a reason.
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    const bool all = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Kept before fclose, which may set errno anew and hide why the write failed.
    int saved = errno;
    // Closed after a short write too, to free the stream. Buffered bytes are written only here, so
    // a full disk may show in fclose although fwrite took everything.
    const bool closed = std::fclose(f) == 0;
    if (all && closed)
        return true;
    if (!closed && saved == 0)
        saved = errno;
    // The reason from writing wins over the one from closing; EIO stands in when neither left any.
    error = std::strerror(saved != 0 ? saved : EIO);
    if (isRegularFile(path))
        std::remove(path.c_str());
    return false;
}

// --- the options -------------------------------------------------------------------------------

bool validDateTime(const std::string& s) {
    // Length and digits are tested first, as two() reads fixed places and counts on digits there.
    if (s.size() != 8 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto two = [&](std::size_t i) {
        return (s[i] - '0') * 10 + (s[i + 1] - '0');
    };
    // 12312359 passes as month 12, day 31, 23:59; 13010000 fails on its month. The day is held to
    // 1 to 31 whatever the month.
    return two(0) >= 1 && two(0) <= 12 && two(2) >= 1 && two(2) <= 31 && two(4) <= 23 &&
           two(6) <= 59;
}

// Local time in the form validDateTime accepts: eight digits, which fit buf with the terminator.
std::string now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%m%d%H%M", &local);
    return buf;
}

std::string seconds(std::size_t samples) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(samples) / kSampleRate);
    return buf;
}

// What the options say, or a usage fault on `line`.
EncodeOptions readOptions(CommandLine& line, std::string& path) {
    EncodeOptions o;
    // Options that belong to some signallings only are refused with the others, rather than
    // silently having no effect.
    bool form = false, mfSet = false, format = false, name = false, date = false, twist = false,
         bitRate = false, absence = false, number = false;
    std::string dateTime;
    for (std::string a; line.next(a);) {
        if (a == "--signalling") {
            constexpr Signalling kinds[] = {Signalling::Dtmf, Signalling::Mf, Signalling::Bell202,
                                            Signalling::V23, Signalling::Ntt};
            // The fallback index keeps the array access in range after a refused value; the fault
            // is already on line, so the option is never used.
            o.kind.signalling =
                kinds[line.choice({"dtmf", "mf", "bell202", "v23", "ntt"}).value_or(0)];
        } else if (a == "--number") {
            // The flag, not the text, tells that the option was given, so an empty --number
            // reaches the length check below and is refused there.
            o.number = line.text().value_or("");
            number = true;
        } else if (a == "--message-waiting") {
            // Being set at all asks for an indication; the value inside says whether the lamp goes
            // on or off. So "off" still sends a message.
            o.messageWaiting = line.choice({"on", "off"}).value_or(0) == 0u;
        } else if (a == "--number-absence") {
            const auto r = line.choice({"unavailable", "private", "international"});
            o.signal.numberAbsence = r == 2u   ? AbsenceReason::International
                                     : r == 1u ? AbsenceReason::Private
                                               : AbsenceReason::Unavailable;
            absence = true;
        } else if (a == "--form") {
            constexpr ToneCallerIdForm forms[] = {
                ToneCallerIdForm::ANumberC, ToneCallerIdForm::ANumberHash,
                ToneCallerIdForm::DNumberC, ToneCallerIdForm::NumberHash};
            o.signal.form = forms[line.choice({"a-c", "a-hash", "d-c", "hash"}).value_or(0)];
            form = true;
        } else if (a == "--mf-set") {
            o.signal.mfFrequencies = line.mfSet().value_or(MfFrequencies::r2Forward());
            mfSet = true;
        } else if (a == "--format") {
            o.kind.format =
                line.choice({"mdmf", "sdmf"}) == 1u ? MessageFormat::Sdmf : MessageFormat::Mdmf;
            format = true;
        } else if (a == "--name") {
            o.name = line.text().value_or("");
            name = true;
        } else if (a == "--date-time") {
            dateTime = line.text().value_or("");
            date = true;
        } else if (a == "--level") {
            o.signal.levelDbm0 = line.number(-50, 0).value_or(0);
        } else if (a == "--twist") {
            o.signal.twistDb = line.number(-20, 20).value_or(0);
            twist = true;
        } else if (a == "--noise") {
            // Stays empty when the option isn't given, and encodeLine then adds no noise at all.
            o.noiseDbm0 = line.number(-120, -10);
        } else if (a == "--tone-offset") {
            // Percent on the command line, a fraction in the options: 1.5 becomes 0.015.
            o.signal.toneOffset = line.number(-10, 10).value_or(0) / 100.0;
        } else if (a == "--bit-rate-offset") {
            o.signal.bitRateOffset = line.number(-10, 10).value_or(0) / 100.0;
            bitRate = true;
        } else if (a == "--rings-before") {
            o.ringsBefore = line.integer(0, 10).value_or(0);
        } else if (a == "--rings-after") {
            o.ringsAfter = line.integer(0, 10).value_or(0);
        } else if (a == "--rate") {
            // The lowest rate is the one the line is rendered at, so atRate either copies or
            // raises the rate.
            o.sampleRate = line.integer(kSampleRate, 192000).value_or(kSampleRate);
        } else if (a == "-h" || a == "--help") {
            // A marker for runEncode. It can't be mistaken for a file the user named, since
            // CommandLine::file refuses a longer argument that begins with '-'.
            path = "--help";
            return o;
        } else {
            line.file(a, path);
        }
    }
    if (line.failed())
        return o;
    // From here on a fault doesn't end the checks. fail keeps the first one, so the order of the
    // checks decides which message the user sees.
    if (path.empty())
        line.fail("no file to write");

    const bool fsk = isFsk(o.kind.signalling);
    const bool ntt = o.kind.signalling == Signalling::Ntt;
    const auto all = [](const std::string& s, auto pred) {
        return std::all_of(s.begin(), s.end(), pred);
    };
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    const auto printable = [](char c) {
        return c >= 0x20 && c <= 0x7e;
    };
    // An indication takes no caller at all; a caller ID takes exactly one of number and absence.
    // Tones can send digits only, while FSK carries characters, hence the two tests of the number.
    if (o.messageWaiting) {
        if (!fsk || ntt)
            line.fail("--message-waiting is for bell202 and v23");
        if (number || absence || name)
            line.fail("a message-waiting indication has no --number, --number-absence or --name");
    } else if (number && absence) {
        line.fail("--number and --number-absence exclude each other");
    } else if (!number && !absence) {
        line.fail("give the caller's --number, or --number-absence");
    } else if (number && !fsk &&
               (o.number.empty() || o.number.size() > 20 || !all(o.number, digit))) {
        line.fail("--number takes 1 to 20 digits, not '" + o.number + "'");
    } else if (number && fsk &&
               (o.number.empty() || o.number.size() > 20 || !all(o.number, printable))) {
        line.fail("--number takes 1 to 20 printable ASCII characters with FSK, not '" + o.number +
                  "'");
    }
    const bool international = o.signal.numberAbsence == AbsenceReason::International;
    // absence is tested as well, so that this concerns only a reason the user gave.
    if (absence && international &&
        (fsk || (o.signal.form != ToneCallerIdForm::ANumberHash &&
                 o.signal.form != ToneCallerIdForm::NumberHash)))
        line.fail("only the a-hash and hash forms send the number as international");

    // NTT has its own branch ahead of the general FSK one, so the rules for names, formats and
    // dates there don't reach it. --bit-rate-offset is let through.
    if (ntt) {
        if (form || twist || mfSet)
            line.fail("--form, --twist and --mf-set are for dtmf and mf");
        if (format || name || date)
            line.fail("NTT's caller ID carries the number alone: no --format, --name or "
                      "--date-time");
        o.kind.format = MessageFormat::Mdmf;
        o.dateTime.clear();
    } else if (fsk) {
        if (form || twist || mfSet)
            line.fail("--form, --twist and --mf-set are for dtmf and mf");
        if (name && o.kind.format == MessageFormat::Sdmf)
            line.fail("SDMF carries no name");
        if (name && (o.name.empty() || o.name.size() > 50 ||
                     !std::all_of(o.name.begin(), o.name.end(),
                                  [](char c) { return c >= 0x20 && c <= 0x7e; })))
            line.fail("--name takes 1 to 50 characters of printable ASCII, as exchanges send it");
        // One chain settles the date: an SDMF indication has none, a missing option means the
        // present time, and a given one is checked and copied. "none" is allowed without SDMF and
        // matches no branch, so o.dateTime stays as it was.
        const bool sdmfWaiting = o.messageWaiting && o.kind.format == MessageFormat::Sdmf;
        if (sdmfWaiting && date)
            line.fail("SDMF message waiting carries the indicator alone: no --date-time");
        else if (sdmfWaiting)
            o.dateTime.clear();
        else if (!date)
            o.dateTime = now();
        else if (dateTime == "none" && o.kind.format == MessageFormat::Sdmf)
            line.fail("SDMF always carries the date and time");
        else if (dateTime != "none" && !validDateTime(dateTime))
            line.fail("--date-time takes MMDDHHMM or none, not '" + dateTime + "'");
        else if (dateTime != "none")
            o.dateTime = dateTime;
        // Done after the tests above, which look for Sdmf alone; until here a format of None
        // counts as MDMF.
        if (o.kind.format == MessageFormat::None)
            o.kind.format = MessageFormat::Mdmf;
    } else {
        if (format || name || date || bitRate)
            line.fail("--format, --name and --date-time are for bell202 and v23, "
                      "--bit-rate-offset for them and ntt");
        if (mfSet && o.kind.signalling != Signalling::Mf)
            line.fail("--mf-set is for mf");
        // Tones carry no message, so there is no message format to name.
        o.kind.format = MessageFormat::None;
    }
    return o;
}

} // namespace

LineSignal encodeLine(const EncodeOptions& o) {
    LineSignal line;
    auto& x = line.samples;
    CallerIdSignalOptions signal = o.signal;
    signal.dateTime = o.dateTime;
    // The quiet around the signal is laid here, so that callerIdStart and callerIdEnd mark the
    // signal itself.
    signal.leadMs = signal.tailMs = 0;
    const auto ring = [&] {
        // Noted before the ring is appended, so it is the index of the ring's first sample.
        line.ringStarts.push_back(x.size());
        appendRing(x);
    };

    appendQuiet(x, kLeadMs);
    std::size_t pauseStart = 0;
    for (int i = 0; i < o.ringsBefore; ++i) {
        ring();
        pauseStart = x.size();
        // The last ring gets no full pause here, because the caller ID goes into that pause. With
        // two rings before, they start at 500 and 5500 ms, the pause begins at 6500 and the caller
        // ID at 7000.
        if (i + 1 < o.ringsBefore)
            appendQuiet(x, kRingOffMs);
    }
    if (o.ringsBefore > 0)
        appendQuiet(x, kAfterRingMs);
    line.callerIdStart = x.size();
    std::vector<std::int16_t> id;
    if (o.messageWaiting) {
        MessageWaiting mw;
        mw.active = *o.messageWaiting;
        mw.dateTime = o.dateTime;
        std::uint8_t message[kMaxMessageBytes];
        const std::size_t n = encodeMessageWaiting(mw, o.kind.format, message);
        // The view covers only the n bytes encoded, and message lives in this block, so the
        // rendering has to happen here.
        id = CallerIdSignal::renderMessage({message, n}, o.kind.signalling, signal);
    } else {
        id = CallerIdSignal::render(o.number, o.name, o.kind, signal);
    }
    x.insert(x.end(), id.begin(), id.end());
    line.callerIdEnd = x.size();
    // The rings keep their cadence, unless the caller ID runs into the next one.
    const std::size_t nextRing =
        std::max(line.callerIdEnd + samplesFromMs(kBeforeRingMs),
                 o.ringsBefore > 0 ? pauseStart + samplesFromMs(kRingOffMs) : std::size_t{0});
    // This only lengthens x, as nextRing lies past callerIdEnd. It happens without rings after as
    // well, so the signal is followed by quiet in each case.
    x.resize(nextRing, 0);
    for (int i = 0; i < o.ringsAfter; ++i) {
        ring();
        appendQuiet(x, kRingOffMs);
    }
    // Added last, so that it lies over the quiet, the rings and the signal alike.
    if (o.noiseDbm0)
        NoiseGenerator(*o.noiseDbm0).add(x);
    return line;
}

int runEncode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandLine line(args);
    std::string path;
    const EncodeOptions o = readOptions(line, path);
    // Looked at before the faults, as help returns without the checks that would ask for a file.
    if (path == "--help") {
        out << kUsage;
        return outputWritten(out, kTool, "the usage", err) ? kExitOk : kExitFailed;
    }
    std::optional<int> format;
    // The format is settled before any rendering, so a name or rate that can't be served is
    // reported as a usage error. The failed() check after it also guarantees that format holds a
    // value when it is used below.
    if (!line.failed()) {
        const auto major = majorFormat(path);
        if (!major)
            line.fail("no sound format has the extension of '" + path + "'");
        else if (!(format = fileFormat(*major, o.sampleRate)))
            line.fail("the format of '" + path + "' takes no mono sound at " +
                      std::to_string(o.sampleRate) + " Hz");
    }
    if (line.failed())
        return line.usageError(kTool, kUsage, err);

    const LineSignal signal = encodeLine(o);
    std::string error;
    const auto bytes = fileBytes(signal.samples, *format, o.sampleRate, error);
    if (!bytes) {
        err << kTool << ": cannot encode " << path << ": " << error << '\n';
        return kExitFailed;
    }
    // Here the sound itself goes to out, so the branch returns before the report, which would
    // otherwise end up in the middle of the user's data.
    if (path == "-") {
        out.write(reinterpret_cast<const char*>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
        return outputWritten(out, kTool, "the sound to standard output", err) ? kExitOk
                                                                              : kExitFailed;
    }
    if (!writeFile(path, *bytes, error)) {
        err << kTool << ": cannot write " << path << ": " << error << '\n';
        return kExitFailed;
    }

    std::ostringstream said;
    said << path << ": " << seconds(signal.samples.size()) << " s at " << o.sampleRate << " Hz; "
         << toString(o.kind.signalling)
         << (o.messageWaiting ? " message waiting from " : " caller ID from ")
         << seconds(signal.callerIdStart) << " to " << seconds(signal.callerIdEnd) << " s";
    // Holds the rings before and after the caller ID in order of time. With two before and none
    // after, the line ends with rings=2 ring_start=0.50, the first ring coming after the 500 ms of
    // lead.
    if (!signal.ringStarts.empty()) {
        said << "; rings at";
        for (std::size_t i = 0; i < signal.ringStarts.size(); ++i)
            said << (i == 0 ? " " : ", ") << seconds(signal.ringStarts[i]);
        said << " s (a recording port rings with them at rings=" << signal.ringStarts.size()
             << " ring_start=" << seconds(signal.ringStarts.front()) << ")";
    }
    out << said.str() << '\n';
    return outputWritten(out, kTool, "its report", err) ? kExitOk : kExitFailed;
}

} // namespace bina::tools
