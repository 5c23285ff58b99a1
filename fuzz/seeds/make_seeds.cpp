// Writes the fuzz targets' seed corpora: for each target, a few well-formed inputs and a few
// near misses, made by the program's own encoders and generators in the layout the target
// reads. Usage: bina-fuzz-seeds FOLDER (each target's seeds go to FOLDER/<target>/).

#include "fuzz/support/audio_case.h"
#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/control/stored_state.h"
#include "quirofone/dsp/caller_id_message.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"
#include "quirofone/dsp/ntt_message.h"
#include "typelib/quirofone_interface.h"

#include <sndfile.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quirofone;
using bina::fuzz::ByteWriter;

namespace {

// The output folder. main sets it before the first seed is written, and write only reads it.
std::filesystem::path root;

// Puts one seed in its target's folder, making the folder if needed. An existing file of that name
// is replaced, so names must differ within a target.
void write(const std::string& target, const std::string& name,
           std::span<const std::uint8_t> bytes) {
    const auto dir = root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A stream that has failed by now, for instance because the file could not be opened, ends the
    // program with status 1, leaving the seeds already written in place.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

// The view's length decides what is written, so no terminating NUL gets into the seed.
void write(const std::string& target, const std::string& name, std::string_view text) {
    write(target, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The date and time are fixed (month, day, hour, minute) and not taken from the clock, so that
// each run makes the same seeds.
dsp::CallerId callerId(std::string number, std::string name = {}) {
    dsp::CallerId id;
    id.number = std::move(number);
    id.name = std::move(name);
    id.dateTime = "06111430";
    return id;
}

// A message as fsk_message reads it: a mode byte first (the parser: 0 caller ID, 1 message
// waiting, 2 NTT; 4: the framing made right by the target).
void writeMessage(const std::string& name, std::uint8_t mode, std::span<const std::uint8_t> m) {
    std::vector<std::uint8_t> bytes{mode};
    bytes.insert(bytes.end(), m.begin(), m.end());
    write("fsk_message", name, bytes);
}

void fskMessages() {
    // The low values choose the parser and kFixUp is a bit on top: kWaiting with kFixUp makes a
    // mode byte of 5.
    constexpr std::uint8_t kCallerId = 0, kWaiting = 1, kNtt = 2, kFixUp = 4;
    struct Seed {
        const char* name;
        dsp::CallerId id;
        dsp::MessageFormat format;
    };
    // An absent number is an empty string together with a reason. The withheld caller below does
    // the same for the name, with a different reason for each.
    dsp::CallerId privateNumber = callerId("");
    privateNumber.numberAbsence = dsp::AbsenceReason::Private;
    dsp::CallerId withheld = callerId("", "");
    withheld.numberAbsence = dsp::AbsenceReason::Unavailable;
    withheld.nameAbsence = dsp::AbsenceReason::Private;
    dsp::CallerId dialled = callerId("11987654321", "JOSE DA SILVA");
    dialled.dialedNumber = "1133334444";
    const Seed seeds[] = {
        {"sdmf-number", callerId("11987654321"), dsp::MessageFormat::Sdmf},
        {"sdmf-private", privateNumber, dsp::MessageFormat::Sdmf},
        {"mdmf-number-name", callerId("11987654321", "JOSE DA SILVA"), dsp::MessageFormat::Mdmf},
        {"mdmf-withheld", withheld, dsp::MessageFormat::Mdmf},
        {"mdmf-dialled", dialled, dsp::MessageFormat::Mdmf},
        {"mdmf-letters", callerId("VFAX"), dsp::MessageFormat::Mdmf},
    };
    // One buffer serves every encoder here. Only its first n bytes belong to the current message,
    // and writeMessage copies them out before the next encoding overwrites them.
    std::array<std::uint8_t, dsp::kMaxNttMessageBytes> buf{};
    for (const auto& s : seeds) {
        const std::size_t n = dsp::encodeCallerIdMessage(s.id, s.format, buf);
        writeMessage(s.name, kCallerId | kFixUp, std::span(buf).first(n));
    }
    // Near misses: a parameter the parser does not know, a call type it skips, a bad checksum.
    using Bytes = std::vector<std::uint8_t>;
    // The second byte counts the parameters' bytes: 5 for 02 01 '5' 09 00, and 6 for 11 01 01 02
    // 01 '5'. The final 0 only holds the checksum's place, as kFixUp leaves the framing to the
    // target.
    for (const auto& [name, m] :
         {std::pair{"mdmf-unknown-parameter", Bytes{0x80, 0x05, 0x02, 0x01, '5', 0x09, 0x00, 0}},
          std::pair{"mdmf-call-type", Bytes{0x80, 0x06, 0x11, 0x01, 0x01, 0x02, 0x01, '5', 0}}})
        writeMessage(name, kCallerId | kFixUp, m);
    std::size_t n = dsp::encodeCallerIdMessage(callerId("123"), dsp::MessageFormat::Mdmf, buf);
    // Flipping bits of the last byte, the checksum, always changes it. kFixUp is left out of the
    // mode, or the target would put the checksum right again.
    buf[n - 1] ^= 0x5a;
    writeMessage("bad-checksum", kCallerId, std::span(buf).first(n));

    dsp::MessageWaiting on;
    on.active = true;
    on.messages = 3;
    on.number = "5551234";
    on.dateTime = "06111430";
    n = dsp::encodeMessageWaiting(on, dsp::MessageFormat::Mdmf, buf);
    writeMessage("waiting-mdmf", kWaiting | kFixUp, std::span(buf).first(n));
    // A default MessageWaiting is the "off" case, against the active one with 3 messages above.
    n = dsp::encodeMessageWaiting(dsp::MessageWaiting{}, dsp::MessageFormat::Sdmf, buf);
    writeMessage("waiting-sdmf-off", kWaiting | kFixUp, std::span(buf).first(n));

    dsp::CallerId japan = callerId("0312345678");
    japan.dateTime.clear();
    japan.dialedNumber = "0398765432";
    // The encoder does the NTT framing itself, so this seed goes without kFixUp, unlike the bare
    // text after it.
    n = dsp::encodeNttMessage(japan, buf);
    writeMessage("ntt-number", kNtt, std::span(buf).first(n));
    // The same text for the target to frame: type, length, a number with a DLE in it.
    writeMessage("ntt-text-with-dle", kNtt | kFixUp,
                 Bytes{dsp::kNttCallerId, 0, 0x02, 0x03, '1', 0x10, '2'});
    // Mode 3 is past the three parser choices and has no kFixUp. buf and n still hold the message
    // of ntt-number, because the seed in between was built apart from them.
    writeMessage("all-three", 3, std::span(buf).first(n));
}

// Writes each form as a flag byte, a 16-bit number, and then a symbol index with another 16-bit
// number for each symbol. The symbols come from the program's own encoder, so the framing letters
// and absence codes are not spelled out here.
void toneCallerIds() {
    struct Seed {
        const char* name;
        dsp::ToneCallerIdForm form;
        const char* number;
        dsp::AbsenceReason absence;
        char category;
        dsp::Signalling signalling;
    };
    using dsp::AbsenceReason;
    using dsp::ToneCallerIdForm;
    const Seed seeds[] = {
        {"a-c", ToneCallerIdForm::ANumberC, "11987654321", AbsenceReason::None, '\0',
         dsp::Signalling::Dtmf},
        {"a-c-category", ToneCallerIdForm::ANumberC, "1133334444", AbsenceReason::None, '1',
         dsp::Signalling::Mf},
        {"b00-c", ToneCallerIdForm::ANumberC, "", AbsenceReason::Unavailable, '\0',
         dsp::Signalling::Dtmf},
        {"a-hash", ToneCallerIdForm::ANumberHash, "5551234", AbsenceReason::None, '\0',
         dsp::Signalling::Dtmf},
        {"d2-hash", ToneCallerIdForm::ANumberHash, "", AbsenceReason::International, '\0',
         dsp::Signalling::Dtmf},
        {"d-c", ToneCallerIdForm::DNumberC, "4830001234", AbsenceReason::None, '\0',
         dsp::Signalling::Mf},
        {"hash", ToneCallerIdForm::NumberHash, "190", AbsenceReason::None, '\0',
         dsp::Signalling::Dtmf},
    };
    // A symbol is stored as its place in this string: '0' is 0, '*' is 10, '#' is 11 and 'A' is
    // 12. Reordering the string would change what the seeds say.
    constexpr std::string_view kSymbols = "0123456789*#ABCD";
    for (const auto& s : seeds) {
        dsp::CallerIdSignalOptions options;
        options.form = s.form;
        options.category = s.category;
        options.numberAbsence = s.absence;
        ByteWriter w;
        // Bit 0 stands for MF and bit 1 for a category being set: a-c-category gives 3, d-c gives
        // 1 and a-c gives 0.
        w.u8(static_cast<std::uint8_t>((s.signalling == dsp::Signalling::Mf ? 1 : 0) |
                                       (s.category ? 2 : 0)));
        w.u16(500);
        for (const char c : dsp::toneCallerIdSymbols(s.number, options)) {
            w.u8(static_cast<std::uint8_t>(kSymbols.find(c)));
            w.u16(140);
        }
        write("tone_caller_id", s.name, w.data());
    }
}

void guidTexts() {
    write("guid_text", "braced", "{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A60}");
    write("guid_text", "bare-lower", "00020400-0000-0000-c000-000000000046");
    // The last group has 11 hex digits where a GUID has 12.
    write("guid_text", "short-group", "{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A6}");
}

// The numbers sit around the edge of a signed 32-bit integer: $7FFFFFFF is the largest, while
// 0x80000000 and 2147483648 are one past it. The others try signs, leading blanks, the hex
// prefixes and a trailing letter.
void intTexts() {
    for (const auto& [name, text] :
         {std::pair{"decimal", "23"}, std::pair{"negative", "  -30"}, std::pair{"plus", "+7"},
          std::pair{"dollar-hex", "$7FFFFFFF"}, std::pair{"c-hex", "0x80000000"},
          std::pair{"x-hex", "-xff"}, std::pair{"too-large", "2147483648"},
          std::pair{"trailing", "12a"}}) {
        write("int_text", name, text);
    }
}

// One state is changed step by step, so each seed keeps what the earlier ones set: latin1-path
// still has the stockSigPath given for paths.
void storedStates() {
    control::StoredState state;
    write("stored_state", "default", state.serialise());
    state.configPath = "/home/ana/.config/quirofone";
    state.stockSigPath = "C:\\Quirofone\\Sinais";
    write("stored_state", "paths", state.serialise());
    // The literal is split because a hex escape takes every hex digit that follows: without the
    // break, the 'e' of "es" would become part of \xf5.
    state.configPath = "/srv/liga\xe7\xf5"
                       "es"; // 8-bit bytes that are not UTF-8
    state.fields = {0x00030001, 0, 0, 1};
    write("stored_state", "latin1-path", state.serialise());
    // The last full state without its final byte, so that only the end is missing.
    auto cut = state.serialise();
    cut.pop_back();
    write("stored_state", "cut-short", cut);
}

// Line audio: a caller-ID signal between short silences, with noise.
std::vector<std::int16_t> line(std::string_view number, std::string_view name, dsp::SignalKind kind,
                               dsp::CallerIdSignalOptions options = {}, double noiseDbm0 = -60) {
    // Set here whatever the caller passed: a lead or tail in the given options is overwritten.
    options.leadMs = 100;
    options.tailMs = 350;
    auto audio = dsp::CallerIdSignal::render(number, name, kind, options);
    dsp::NoiseGenerator(noiseDbm0, 7).add(audio);
    return audio;
}

// The byte layout is left to AudioCase::write, so these seeds follow the format the audio targets
// share.
void writeAudio(const std::string& target, const std::string& name,
                const bina::fuzz::AudioCase& c) {
    ByteWriter w;
    c.write(w);
    write(target, name, w.data());
}

void audioCases() {
    using bina::fuzz::AudioCase;
    using dsp::MessageFormat;
    using dsp::Signalling;
    // The signal options used below: the R1 frequencies for MF, a shortened FSK preamble, and one
    // with no seizure bits at all.
    dsp::CallerIdSignalOptions r1;
    r1.mfFrequencies = dsp::MfFrequencies::r1();
    dsp::CallerIdSignalOptions shortFsk;
    shortFsk.seizureBits = 60;
    shortFsk.markBits = 80;
    dsp::CallerIdSignalOptions noSeizure;
    noSeizure.seizureBits = 0;

    AudioCase dtmf;
    dtmf.audio = line("1234", "", {Signalling::Dtmf});
    dtmf.blocks = {160};
    AudioCase mf;
    mf.settings.toneSignalling = Signalling::Mf;
    // The alternate settings are a separate copy, taken after the change to MF. Without it they
    // would still hold their default tone signalling.
    mf.alternate = mf.settings;
    mf.audio = line("4321", "", {Signalling::Mf});
    mf.blocks = {1, 37, 1024};
    AudioCase mfR1 = mf;
    // The receiver's frequencies and those of the rendered signal (r1) must change together, or
    // the case would listen for R2 tones while R1 is played. The alternate has to be copied again
    // for the same reason.
    mfR1.settings.mfFrequencies = dsp::MfFrequencies::r1();
    mfR1.alternate = mfR1.settings;
    mfR1.audio = line("55", "", {Signalling::Mf}, r1);
    AudioCase bell;
    bell.audio = line("11987654321", "ANA", {Signalling::Bell202, MessageFormat::Mdmf});
    bell.blocks = {80, 333};
    AudioCase v23;
    v23.settings.toneSignalling = Signalling::Mf; // the FSK target takes this as V.23
    v23.alternate = v23.settings;
    v23.audio = line("5551234", "", {Signalling::V23, MessageFormat::Sdmf}, shortFsk);
    v23.blocks = {511};
    // Keeps the settings and blocks of v23 and replaces only the audio.
    AudioCase ntt = v23;
    ntt.audio = line("0312345678", "", {Signalling::Ntt, MessageFormat::Mdmf}, noSeizure);
    AudioCase waiting;
    {
        dsp::MessageWaiting on;
        on.active = true;
        std::array<std::uint8_t, dsp::kMaxMessageBytes> m{};
        const std::size_t n = dsp::encodeMessageWaiting(on, MessageFormat::Mdmf, m);
        // Message waiting has no number or name to render, so the encoded message is rendered
        // directly. This goes round line, which is why the noise is added here and no lead or tail
        // is set.
        waiting.audio = dsp::CallerIdSignal::renderMessage(std::span(m).first(n),
                                                           Signalling::Bell202, shortFsk);
        dsp::NoiseGenerator(-60, 5).add(waiting.audio);
        waiting.blocks = {1, 64, 255};
    }
    AudioCase quiet;
    // Half a second at 8 kHz, with noise over the first 1600 samples (200 ms) and digital silence
    // over the other 300 ms.
    quiet.audio.assign(4000, 0);
    dsp::NoiseGenerator(-20, 3).add(std::span(quiet.audio).first(1600));
    quiet.blocks = {1, 2, 3, 160};
    quiet.settings.silenceOnMs = 100;
    // The alternate is not copied from settings here, so the silenceOnMs of 100 does not carry
    // over to it; the step at 2000 changes both values at once.
    quiet.alternate.silenceThresholdDbm0 = -60;
    quiet.steps = {{2000, AudioCase::Change::Alternate}};

    // The receiver: every signalling, with rings around it as the exchanges send them.
    AudioCase dtmfRings = dtmf;
    // The steps are added to a copy, because the plain dtmf case is also written, for targets that
    // take no rings.
    dtmfRings.steps = {{6400, AudioCase::Change::RingOn}, {7400, AudioCase::Change::RingOff}};
    AudioCase bellRing = bell;
    bellRing.steps = {{0, AudioCase::Change::RingOn},
                      {800, AudioCase::Change::RingOff},
                      {2400, AudioCase::Change::Alternate}};
    AudioCase v23Switch = v23;
    // Starts with DTMF and FSK on, goes to the alternate without FSK at 1200, and returns to the
    // initial settings at 2400. The alternate keeps the MF signalling copied from v23.
    v23Switch.settings.toneSignalling = Signalling::Dtmf;
    v23Switch.alternate.fskEnabled = false;
    v23Switch.steps = {{1200, AudioCase::Change::Alternate}, {2400, AudioCase::Change::Initial}};

    // The rows hold references, so one case can serve several targets without copying its audio.
    // The cases must be complete before the loop below and must outlive the table.
    const struct {
        const char* target;
        const char* name;
        const AudioCase& audio;
    } seeds[] = {
        {"dtmf_detector", "dtmf-a-c", dtmf},
        {"dtmf_detector", "noise", quiet},
        {"mf_detector", "mf-r2", mf},
        {"mf_detector", "mf-r1", mfR1},
        {"fsk_receiver", "bell202-mdmf", bell},
        {"fsk_receiver", "v23-sdmf", v23},
        {"fsk_receiver", "ntt", ntt},
        {"fsk_receiver", "waiting", waiting},
        {"silence_detector", "noise-then-quiet", quiet},
        {"silence_detector", "dtmf", dtmf},
        {"receiver", "dtmf-rings", dtmfRings},
        {"receiver", "mf", mf},
        {"receiver", "bell202-ring", bellRing},
        {"receiver", "v23-switched", v23Switch},
        {"receiver", "v23-sdmf", v23},
        {"receiver", "ntt", ntt},
        {"receiver", "waiting", waiting},
        {"receiver", "noise", quiet},
    };
    for (const auto& s : seeds)
        writeAudio(s.target, s.name, s.audio);
}

// The configuration's texts: the README's example, every key of each source, and faults.
constexpr const char* kConfigs[][2] = {
    {"readme", "[board]\nports=4                        ; 1 to 64\n\n"
               "[callers]\n1=11987654321 Jos\xc3\xa9 da Silva\n2=- Ana\n\n"
               "[port1]\nsource=exchange\nsignalling=dtmf,bell202\nfirst_call=2\n"
               "interval_min=3\ninterval_max=6\nnoise=-50\nlevel=-10\nrings=2\ntalk=60\n\n"
               "[port2]\nsource=recording\nfile=chamada.wav\nloop=true\nrings=2\n"
               "ring_start=2.82\n\n[port3]\nsource=idle\n"},
    {"exchange-keys", "\xef\xbb\xbf[port1]\r\nsignalling = mf, v23 ,bell202_sdmf\r\n"
                      "seed=7\r\ntwist=-3.5\r\nring_on=1000\r\nring_off=4000\r\n"
                      "tone_cid=after_first_ring\r\nfsk_cid=before_ring\r\n"},
    {"recording-keys", "[board]\nports=64\n[port64]\nsource=recording\nfile=sub/a.flac\n"
                       "loop=no\nrings=0\nring_on=100\nring_off=20000\n"},
    {"unknown-key", "[port1]\nrigns=5\n"},
    {"list-at", "[port1]\nsignalling=dtmf, @mf\n"},
    {"general", "[general]\nports=2\n"},
};

void configTexts() {
    // Each text goes to two targets under the same name, so both start from the same
    // configurations.
    for (const auto& [name, text] : kConfigs) {
        write("config", name, std::string_view(text));
        write("ini_qsettings", name, std::string_view(text));
    }
}

// A script of dispatch_fuzz's steps, in its layout.
class DispatchScript {
public:
    // Calls a member with arguments of its own types, or (`asReaction`) from inside the next
    // event. `put` writes a property.
    DispatchScript& call(ole::DispId id, std::initializer_list<std::uint32_t> values,
                         bool asReaction = false, bool put = false) {
        // The first byte is the kind of step: 0 for a plain call, 4 for one made inside the next
        // event, and 5 in advance for time passing.
        w_.u8(asReaction ? 4 : 0);
        std::span<const ole::VarType> types;
        std::size_t k = 0;
        // Finds k, the member's place in the operations followed by the properties. The id must be
        // in one of the two tables, which also supply the argument types that the values are
        // written by.
        for (; k < typelib::kOperations.size(); ++k)
            if (typelib::kOperations[k].id == id)
                break;
        if (k < typelib::kOperations.size()) {
            types = typelib::kOperations[k].arguments;
        } else {
            for (std::size_t p = 0; p < typelib::kProperties.size(); ++p)
                if (typelib::kProperties[p].id == id)
                    k = typelib::kOperations.size() + p;
            // Writing a property takes one string and reading it takes nothing. The array is
            // static because types still points to it after this block ends.
            static const ole::VarType kOne[] = {ole::VarType::Bstr};
            types = put ? std::span<const ole::VarType>(kOne) : std::span<const ole::VarType>{};
        }
        const std::size_t members = typelib::kOperations.size() + typelib::kProperties.size();
        // Searches for a byte that the target will read as member k: a multiple of 4 whose
        // quarter, modulo the member count, is k, with the top bit set for a property write. With
        // 20 members and k = 3 that is 12 for a call and 172 for a write (172 / 4 = 43, 43 % 20 =
        // 3). Up to 32 members, both halves of the byte range reach every k.
        for (unsigned pick = 0; pick < 256; ++pick)
            if (pick % 4 == 0 && pick / 4 % members == k && ((pick & 0x80) != 0) == put) {
                w_.u8(static_cast<std::uint8_t>(pick));
                break;
            }
        auto value = values.begin();
        for (const ole::VarType t : types) {
            // Arguments without a value are written as 0, so a short list still fills the whole
            // signature.
            const std::uint32_t v = value == values.end() ? 0 : *value++;
            switch (t) {
            case ole::VarType::I4:
                // The flag says whether a buffer is lent; the number follows only when it is not.
                // As kLent is 0xffffffff, a plain I4 of -1 cannot be written.
                w_.flag(v == kLent);
                if (v != kLent)
                    w_.u32(v);
                break;
            // Strings have fixed contents. A value given in this place is used up, but not
            // written.
            case ole::VarType::Bstr:
                w_.u8(1);
                w_.u16('@');
                break;
            default:
                // The remaining types are written as 16 bits: the -30 for SetSilenceThreshold,
                // cast to 65506, keeps its sign when read back as a signed 16-bit number.
                w_.u16(static_cast<std::uint16_t>(v));
            }
        }
        return *this;
    }
    // One step holds at most 65535 ms, and longer waits are chained.
    DispatchScript& advance(std::uint16_t ms) {
        w_.u8(5);
        w_.u16(ms);
        return *this;
    }
    // A reference into the script itself. On a chained temporary it lasts until the end of the
    // full expression, which is long enough for the write calls below.
    const std::vector<std::uint8_t>& data() const { return w_.data(); }

    // An I4 argument given as a buffer lent for the call.
    static constexpr std::uint32_t kLent = 0xffffffff;

private:
    ByteWriter w_;
};

void dispatchScripts() {
    namespace dispid = typelib::dispid;
    // An automation boolean is true as -1, which is all ones in 16 bits.
    constexpr std::uint32_t kTrue = 0xffff;
    // The window's start and apply, then a few seconds of calls on port 1.
    auto monitored = [&] {
        // A new script on each call, so the scenarios below can extend it without affecting one
        // another.
        DispatchScript s;
        s.call(dispid::StartLibrary, {})
            .call(dispid::SetSilenceThreshold, {1, static_cast<std::uint16_t>(-30)})
            .call(dispid::SetTwist, {1, 10, 0})
            .call(dispid::IdleSettings, {1, kTrue, 2, 1000, kTrue, kTrue, 0, 1000, 20})
            .call(dispid::IdleStart, {1})
            .call(dispid::SetFSKDetection, {1, 1, 0});
        return s;
    };
    write("dispatch", "window-start", monitored().advance(2000).advance(2000).data());
    write("dispatch", "caller-name-and-texts",
          monitored()
              .advance(2000)
              .call(dispid::GetCallerName, {1})
              .call(dispid::GetErrorDescription, {5, DispatchScript::kLent})
              .call(dispid::GetVersion, {DispatchScript::kLent, 1})
              .call(dispid::Pickup, {1, 0})
              .advance(500)
              .call(dispid::HangUp, {1})
              .call(dispid::ShutdownLibrary, {})
              .data());
    // The shutdown is stored as a reaction, so it waits for an event; the 2000 ms after it give
    // one time to happen. Only then does the script start the library twice in a row and ask for
    // the port count.
    write("dispatch", "shutdown-in-an-event",
          monitored()
              .call(dispid::ShutdownLibrary, {}, true)
              .advance(2000)
              .call(dispid::StartLibrary, {})
              .call(dispid::StartLibrary, {})
              .call(dispid::GetPortsCount, {})
              .data());
    // Writes one path and reads the other before the library is started.
    write("dispatch", "paths",
          DispatchScript{}
              .call(dispid::ConfigPath, {}, false, true)
              .call(dispid::StockSigPath, {})
              .call(dispid::StartLibrary, {})
              .data());
}

// A sound file in memory, as libsndfile writes it.
std::vector<std::uint8_t> soundFile(int format, int rate, int channels,
                                    std::span<const std::int16_t> mono) {
    // The file's bytes and the current position, handed to each callback as the user pointer. It
    // must stay alive until sf_close, which may still write.
    struct Memory {
        std::vector<std::uint8_t> bytes;
        sf_count_t pos = 0;
    } m;
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* u) {
        return static_cast<sf_count_t>(static_cast<Memory*>(u)->bytes.size());
    };
    // Moves the position from the start, the current place or the end, and returns the new
    // absolute position, as libsndfile expects.
    io.seek = [](sf_count_t offset, int whence, void* u) {
        auto& m = *static_cast<Memory*>(u);
        m.pos = whence == SEEK_SET   ? offset
                : whence == SEEK_CUR ? m.pos + offset
                                     : static_cast<sf_count_t>(m.bytes.size()) + offset;
        return m.pos;
    };
    io.read = [](void* out, sf_count_t n, void* u) {
        auto& m = *static_cast<Memory*>(u);
        // Gives no more than is left: with 100 bytes and the position at 90, a request for 20
        // returns 10.
        const sf_count_t k =
            std::max<sf_count_t>(0, std::min(n, static_cast<sf_count_t>(m.bytes.size()) - m.pos));
        std::copy_n(m.bytes.begin() + m.pos, k, static_cast<std::uint8_t*>(out));
        m.pos += k;
        return k;
    };
    io.write = [](const void* in, sf_count_t n, void* u) {
        auto& m = *static_cast<Memory*>(u);
        // Grows the buffer only when the write passes its end. When libsndfile goes back to
        // rewrite a header, 44 bytes at position 0 of a 100-byte file leave its size at 100.
        if (m.bytes.size() < static_cast<std::size_t>(m.pos + n))
            m.bytes.resize(static_cast<std::size_t>(m.pos + n));
        std::copy_n(static_cast<const std::uint8_t*>(in), n, m.bytes.begin() + m.pos);
        m.pos += n;
        return n;
    };
    io.tell = [](void* u) {
        return static_cast<Memory*>(u)->pos;
    };
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &m);
    if (!f) {
        std::fprintf(stderr, "libsndfile cannot write format %x: %s\n", format,
                     sf_strerror(nullptr));
        std::exit(1);
    }
    // A float WAV's peak chunk carries the time it was written: the seeds would change each time.
    sf_command(f, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    // Each mono sample is repeated for every channel, as frames are interleaved: 400 samples in
    // stereo become 800 values, but still 400 frames. That is why mono.size() is the count passed
    // on.
    std::vector<std::int16_t> frames;
    for (const std::int16_t v : mono)
        frames.insert(frames.end(), static_cast<std::size_t>(channels), v);
    sf_writef_short(f, frames.data(), static_cast<sf_count_t>(mono.size()));
    // Closing flushes the encoder and completes the header, so the bytes are only whole after
    // this.
    sf_close(f);
    return m.bytes;
}

void soundFiles() {
    // A DTMF digit's 50 ms, at each file's own rate (the tone's samples at 8 kHz, held).
    auto tone = [](int rate) {
        const auto at8k = dsp::CallerIdSignal::render("5", "", {dsp::Signalling::Dtmf});
        // rate / 20 is 50 ms: 2205 samples at 44100 Hz. The last, 2204, takes sample 2204 * 8000 /
        // 44100 = 399 of the 8 kHz tone, and the min below guards the end if the tone were
        // shorter.
        std::vector<std::int16_t> out(static_cast<std::size_t>(rate / 20));
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = at8k[std::min(at8k.size() - 1, i * 8000 / static_cast<std::size_t>(rate))];
        return out;
    };
    struct File {
        const char* name;
        int format, rate, channels;
    };
    const File files[] = {
        {"wav-8k-mono", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1},
        {"wav-48k-stereo-float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2},
        {"flac-44k", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1},
        {"au-ulaw", SF_FORMAT_AU | SF_FORMAT_ULAW, 8000, 1},
        {"aiff-11k-u8", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 11025, 1},
        {"wav-alaw-16k", SF_FORMAT_WAV | SF_FORMAT_ALAW, 16000, 3},
    };
    // Each seed is two 16-bit numbers and then the sound file, which runs to the end of the input
    // and so needs no length.
    for (const auto& f : files) {
        const auto bytes = soundFile(f.format, f.rate, f.channels, tone(f.rate));
        ByteWriter recording;
        recording.u16(160);
        recording.u16(1000);
        recording.bytes(bytes);
        write("recording", f.name, recording.data());
    }
    // bina-decode: the options as the README gives them, with the FSK-less 8 kHz file.
    const auto wav = soundFile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                               dsp::CallerIdSignal::render("190", "", {dsp::Signalling::Dtmf}));
    // Writes the option count, then for each option its index, whether it has a value, and the
    // value's index. A value of -1 means none: json-mf gives option 6 alone, 3 with value 14 and 4
    // with value 15. The sound file fills the rest.
    auto tool = [&](const char* name, std::initializer_list<std::pair<int, int>> options) {
        ByteWriter w;
        w.u8(static_cast<std::uint8_t>(options.size()));
        for (const auto& [option, value] : options) {
            w.u8(static_cast<std::uint8_t>(option));
            w.flag(value >= 0);
            if (value >= 0)
                w.u8(static_cast<std::uint8_t>(value));
        }
        w.bytes(wav);
        write("decode_tool", name, w.data());
    };
    // Indexes into decode_tool_fuzz's kOptions and kValues.
    tool("defaults", {});
    // Being bare indexes, these change their meaning when the target's tables are reordered, and
    // the seed names would no longer fit.
    tool("json-mf", {{6, -1}, {3, 14}, {4, 15}});
    tool("twists-threshold", {{0, 1}, {1, 0}, {2, 5}, {5, 18}});
    tool("bad-threshold", {{2, 8}});
}

// modem_fuzz's layout: the init commands (indexes into its kCommands) and their answers, then
// the reads as (ms since the last one, text).
void modemSessions() {
    auto session = [](const char* name, std::initializer_list<std::uint8_t> commands,
                      std::initializer_list<const char*> answers,
                      std::initializer_list<std::pair<std::uint16_t, const char*>> reads) {
        ByteWriter w;
        // The count is stored less one, so a session needs at least one command; an empty list
        // would wrap round to 255. The answers' count is stored as it is.
        w.u8(static_cast<std::uint8_t>(commands.size() - 1));
        for (const std::uint8_t c : commands)
            w.u8(c);
        w.u8(static_cast<std::uint8_t>(answers.size()));
        for (const char* a : answers)
            w.text(a);
        // The reads have no count. They run to the end of the input, so nothing may be written
        // after them.
        for (const auto& [ms, text] : reads) {
            w.u16(ms);
            w.text(text);
        }
        write("modem", name, w.data());
    };
    // A hex report: the whole MDMF message as the modem heard it.
    std::array<std::uint8_t, dsp::kMaxMessageBytes> m{};
    const std::size_t n =
        dsp::encodeCallerIdMessage(callerId("11987654321", "ANA"), dsp::MessageFormat::Mdmf, m);
    std::string hex;
    // Two upper-case digits for each byte, with the leading zero kept (4 becomes 04), so that the
    // pairs stay aligned. b has room for the two digits and the NUL.
    for (std::size_t i = 0; i < n; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02X", m[i]);
        hex += b;
    }
    hex = "\r\n" + hex + "\r\n";
    // The first answer is the modem's echo of ATZ, which is why three commands come with four
    // answers. The name arrives in a later read than the number, and a second ring follows.
    session("formatted", {0, 1, 2}, {"ATZ", "OK", "OK", "OK"},
            {{20, "\r\nRING\r\n\r\nDATE = 0611\r\nTIME = 1430\r\nNMBR = 11987654321\r\n"},
             {20, "NAME = JOSE DA SILVA\r\n"},
             {1500, "\r\nRING\r\n"}});
    // P is how modems report a private number, and O one that is unavailable. The last read is
    // empty, with only time passing.
    session("withheld", {2}, {"OK"},
            {{40, "RING\r\nDATE=0611\r\nTIME=1430\r\nNMBR=P\r\nNAME=O\r\n"}, {1000, ""}});
    // hex.c_str() is read during the call, so hex must stay alive and unchanged until session
    // returns.
    session("fallback-then-hex", {1, 2}, {"OK", "ERROR", "ERROR", "OK"},
            {{20, hex.c_str()}, {20, "\r\nRING\r\n"}});
    // Every command is refused, and no reads follow.
    session("refused", {2}, {"ERROR", "ERROR", "ERROR", "ERROR"}, {});
}

// live_audio_fuzz's layout: a rate (an index into its kRates), channels less one, whether
// fragments are corrected, fragments (frames, correction), then 16-bit frames.
void liveAudio() {
    auto session = [](const char* name, std::uint8_t rateIndex, int rate, std::uint8_t channels,
                      bool corrected,
                      std::initializer_list<std::pair<std::uint16_t, std::int8_t>> fragments) {
        // A caller's DTMF digits and then a ring's loud burst, at the device's rate.
        auto line = dsp::CallerIdSignal::render("1", "", {dsp::Signalling::Dtmf});
        // Adds 425 ms of a 25 Hz sine with an amplitude of 20000, well within the 16-bit range.
        for (int i = 0; i < 3400; ++i)
            line.push_back(
                static_cast<std::int16_t>(20000 * std::sin(2 * 3.14159265 * 25 * i / 8000.0)));
        ByteWriter w;
        w.u8(rateIndex);
        w.u8(static_cast<std::uint8_t>(channels - 1));
        w.flag(corrected);
        // Stored less one, like the channels, so both must be at least 1.
        w.u8(static_cast<std::uint8_t>(fragments.size() - 1));
        // The correction byte is written only when the flag above is set, and a negative one goes
        // as its two's complement: -127 becomes 129.
        for (const auto& [frames, correction] : fragments) {
            w.u16(frames);
            if (corrected)
                w.u8(static_cast<std::uint8_t>(correction));
        }
        // The length at the device's rate, capped at 30000 frames to keep the seeds small. At 48
        // kHz the cap is reached with 5000 samples of the 8 kHz line.
        const std::size_t frames =
            std::min<std::size_t>(line.size() * static_cast<std::size_t>(rate) / 8000, 30000);
        // Holds each 8 kHz sample for as long as the rate needs, twice at 16 kHz, and gives every
        // channel the same value. As frames is rounded down, the index stays inside line.
        for (std::size_t f = 0; f < frames; ++f)
            for (std::uint8_t c = 0; c < channels; ++c)
                w.u16(static_cast<std::uint16_t>(line[f * 8000 / static_cast<std::size_t>(rate)]));
        write("live_audio", name, w.data());
    };
    // The index and the rate are given separately and must agree with the target's kRates;
    // otherwise the audio would play at the wrong pitch there.
    session("8k-mono", 0, 8000, 1, false, {{160, 0}});
    session("16k-stereo-pieces", 1, 16000, 2, false, {{1, 0}, {441, 0}, {4096, 0}});
    session("48k-corrected", 3, 48000, 1, true, {{960, 127}, {4800, -127}});
    // 11025 is no multiple of 8000, so samples are held unevenly, once or twice each.
    session("11k-corrected", 4, 11025, 1, true, {{256, 100}, {512, -100}, {73, 0}});
}

} // namespace

int main(int argc, char** argv) {
    // Takes exactly one argument; anything else prints the usage and returns 2 before a file is
    // touched.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    // Must come before the calls below, which all write under root. They share nothing else, so
    // their order does not matter.
    root = argv[1];
    toneCallerIds();
    guidTexts();
    intTexts();
    fskMessages();
    storedStates();
    audioCases();
    configTexts();
    dispatchScripts();
    soundFiles();
    modemSessions();
    liveAudio();
    return 0;
}
