// Writes the fuzz targets' seed corpora: for each target, a few well-formed inputs and a few
// near misses, made by the program's own encoders and generators in the layout the target
// reads. Usage: bina-fuzz-seeds FOLDER (each target's seeds go to FOLDER/<target>/).

#include "fuzz/support/audio_case.h"
#include "fuzz/support/fuzz_bytes.h"

#include "quirofone/control/stored_state.h"
#include "quirofone/dsp/caller_id_signal.h"
#include "quirofone/dsp/noise_generator.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

using namespace quirofone;
using bina::fuzz::ByteWriter;

namespace {

std::filesystem::path root;

void write(const std::string& target, const std::string& name,
           std::span<const std::uint8_t> bytes) {
    const auto dir = root / target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
        std::exit(1);
    }
}

void write(const std::string& target, const std::string& name, std::string_view text) {
    write(target, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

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
    constexpr std::string_view kSymbols = "0123456789*#ABCD";
    for (const auto& s : seeds) {
        dsp::CallerIdSignalOptions options;
        options.form = s.form;
        options.category = s.category;
        options.numberAbsence = s.absence;
        ByteWriter w;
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
    write("guid_text", "short-group", "{6D3C9A41-2B7E-4F0A-9C15-8E4B1F2D7A6}");
}

void intTexts() {
    for (const auto& [name, text] :
         {std::pair{"decimal", "23"}, std::pair{"negative", "  -30"}, std::pair{"plus", "+7"},
          std::pair{"dollar-hex", "$7FFFFFFF"}, std::pair{"c-hex", "0x80000000"},
          std::pair{"x-hex", "-xff"}, std::pair{"too-large", "2147483648"},
          std::pair{"trailing", "12a"}}) {
        write("int_text", name, text);
    }
}

void storedStates() {
    control::StoredState state;
    write("stored_state", "default", state.serialise());
    state.configPath = "/home/ana/.config/quirofone";
    state.stockSigPath = "C:\\Quirofone\\Sinais";
    write("stored_state", "paths", state.serialise());
    state.configPath = "/srv/liga\xe7\xf5"
                       "es"; // 8-bit bytes that are not UTF-8
    state.fields = {0x00030001, 0, 0, 1};
    write("stored_state", "latin1-path", state.serialise());
    auto cut = state.serialise();
    cut.pop_back();
    write("stored_state", "cut-short", cut);
}

// Line audio: a caller-ID signal between short silences, with noise.
std::vector<std::int16_t> line(std::string_view number, std::string_view name, dsp::SignalKind kind,
                               dsp::CallerIdSignalOptions options = {}, double noiseDbm0 = -60) {
    options.leadMs = 100;
    options.tailMs = 350;
    auto audio = dsp::CallerIdSignal::render(number, name, kind, options);
    dsp::NoiseGenerator(noiseDbm0, 7).add(audio);
    return audio;
}

void writeAudio(const std::string& target, const std::string& name,
                const bina::fuzz::AudioCase& c) {
    ByteWriter w;
    c.write(w);
    write(target, name, w.data());
}

void audioCases() {
    using bina::fuzz::AudioCase;
    using dsp::Signalling;
    dsp::CallerIdSignalOptions r1;
    r1.mfFrequencies = dsp::MfFrequencies::r1();

    AudioCase dtmf;
    dtmf.audio = line("1234", "", {Signalling::Dtmf});
    dtmf.blocks = {160};
    AudioCase mf;
    mf.settings.toneSignalling = Signalling::Mf;
    mf.alternate = mf.settings;
    mf.audio = line("4321", "", {Signalling::Mf});
    mf.blocks = {1, 37, 1024};
    AudioCase mfR1 = mf;
    mfR1.settings.mfFrequencies = dsp::MfFrequencies::r1();
    mfR1.alternate = mfR1.settings;
    mfR1.audio = line("55", "", {Signalling::Mf}, r1);
    AudioCase quiet;
    quiet.audio.assign(4000, 0);
    dsp::NoiseGenerator(-20, 3).add(std::span(quiet.audio).first(1600));
    quiet.blocks = {1, 2, 3, 160};
    quiet.settings.silenceOnMs = 100;
    quiet.alternate.silenceThresholdDbm0 = -60;
    quiet.steps = {{2000, AudioCase::Change::Alternate}};

    writeAudio("dtmf_detector", "dtmf-a-c", dtmf);
    writeAudio("dtmf_detector", "noise", quiet);
    writeAudio("mf_detector", "mf-r2", mf);
    writeAudio("mf_detector", "mf-r1", mfR1);
    writeAudio("silence_detector", "noise-then-quiet", quiet);
    writeAudio("silence_detector", "dtmf", dtmf);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    toneCallerIds();
    guidTexts();
    intTexts();
    storedStates();
    audioCases();
    return 0;
}
