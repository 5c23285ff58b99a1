/*
 * Builds the long recordings of speech, music and noise that the families draw on. Each is made on
 * the first request, kept in Impl and returned by reference afterwards. Music starts from a
 * palette of single notes and drum hits made by sox, which piece() mixes in float by adding sounds
 * at their times, and atLevel() turns each piece into 16-bit samples. Where a tool or a file is
 * missing, that part is left out and the recording is shorter or even empty, with no error raised.
 * Random choices come from fixed seeds.
 */
#include "material.h"

#include "rng.h"
#include "sox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace fidelity {

namespace {

// --- music -------------------------------------------------------------------------------

constexpr int kLowestNote = 40;  // MIDI E2
constexpr int kHighestNote = 92; // MIDI G#6: DTMF's top column is near
constexpr double kNoteSeconds = 1.2;

// One instrument: synth turns a frequency into the arguments for soxSynth(). It is a plain
// function pointer, so the lambdas below cannot capture anything.
struct Voice {
    const char* name;
    std::vector<std::string> (*synth)(double hz);
};

std::string num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// piece() picks voices by position: any of the five for chords and melody, but only the first two
// for the bass. Adding or reordering voices means changing those draws too.
const std::array<Voice, 5> kVoices = {{
    {"pluck",
     [](double hz) {
         return std::vector<std::string>{"synth", num(kNoteSeconds), "pluck", num(hz)};
     }},
    {"organ",
     [](double hz) {
         return std::vector<std::string>{
             "synth", num(kNoteSeconds), "square", num(hz), "lowpass", "2500", "vol", "0.5"};
     }},
    {"flute",
     [](double hz) {
         return std::vector<std::string>{
             "synth", num(kNoteSeconds), "sine", num(hz), "tremolo", "5", "30"};
     }},
    {"brass",
     [](double hz) {
         return std::vector<std::string>{
             "synth", num(kNoteSeconds), "sawtooth", num(hz), "lowpass", "1800", "vol", "0.6"};
     }},
    {"bell",
     [](double hz) {
         return std::vector<std::string>{
             "synth",           num(kNoteSeconds),       "triangle", num(hz), "fade", "q", "0.005",
             num(kNoteSeconds), num(kNoteSeconds - 0.05)};
     }},
}};

// kDrums is not a drum but the number of them, used as the array size and loop bound; a new drum
// goes before it.
enum Drum { Kick, Snare, HiHat, Tom, Clap, kDrums };

std::vector<std::string> drumSynth(int drum) {
    switch (drum) {
    case Kick:
        return {"synth", "0.25", "sine", "120-40", "fade", "q", "0.002", "0.25", "0.2"};
    case Snare:
        return {"synth", "0.2", "whitenoise", "lowpass", "3500",
                "fade",  "q",   "0.001",      "0.2",     "0.18"};
    case HiHat:
        return {"synth", "0.06", "whitenoise", "highpass", "2500",
                "fade",  "q",    "0.001",      "0.06",     "0.05"};
    case Tom:
        return {"synth", "0.3", "sine", "200-90", "fade", "q", "0.002", "0.3", "0.25"};
    default:
        return {"synth", "0.15", "pinknoise", "bandpass", "1200", "800",
                "fade",  "q",    "0.001",     "0.15",     "0.14"};
    }
}

using Wave = std::vector<float>;

// The mix is kept in float because overlapping sounds add up past the 16-bit range; only atLevel()
// brings it back.
Wave toWave(const Samples& x) {
    return Wave(x.begin(), x.end());
}

struct Palette {
    // notes[voice][note - kLowestNote]
    std::vector<std::vector<Wave>> notes;
    std::array<Wave, kDrums> drums;
};

// Synthesizes every note of every voice once, 5 x 53 sounds, and then the drums, so pieces need no
// further sox runs. The first failure gives up the whole palette, so piece() can rely on every
// entry being present.
std::optional<Palette> makePalette(const TempDir& dir) {
    Palette p;
    for (const Voice& v : kVoices) {
        p.notes.emplace_back();
        for (int n = kLowestNote; n <= kHighestNote; ++n) {
            // Equal temperament around note 69 at 440 Hz: note 57 is an octave lower at 220 Hz,
            // and the lowest note, 40, is about 82.4 Hz.
            const auto x = soxSynth(dir, v.synth(440.0 * std::pow(2.0, (n - 69) / 12.0)));
            if (!x)
                return std::nullopt;
            p.notes.back().push_back(toWave(*x));
        }
    }
    for (int d = 0; d < kDrums; ++d) {
        const auto x = soxSynth(dir, drumSynth(d));
        if (!x)
            return std::nullopt;
        p.drums[static_cast<std::size_t>(d)] = toWave(*x);
    }
    return p;
}

// Adds a sound at a time, cut to a length with a short release.
void place(Wave& out, const Wave& sound, double at, double seconds, float g) {
    const std::size_t from = static_cast<std::size_t>(at * kSampleRate);
    // A sound shorter than its slot is played whole and leaves the rest of the slot untouched.
    const std::size_t n = std::min(sound.size(), static_cast<std::size_t>(seconds * kSampleRate));
    const std::size_t release = std::min<std::size_t>(80, n);
    // The mix grows only as far as the latest sound needs, so sounds may be placed in any order
    // and overlap.
    if (out.size() < from + n)
        out.resize(from + n, 0.0f);
    for (std::size_t i = 0; i < n; ++i) {
        // The last 80 samples fall in a straight line, which avoids a click at the cut: with n =
        // 1000 the factor is 1 at sample 920 and 1/80 at sample 999. A sound under 80 samples
        // fades over its whole length.
        const float fade = i + release >= n ? static_cast<float>(n - i) / release : 1.0f;
        out[from + i] += g * fade * sound[i];
    }
}

// Every index into a voice's notes must pass through here before kLowestNote is subtracted. With
// root 48 the bass of chord 0 asks for note 36, which becomes 40; without the clamp the index
// would be -4.
int clampNote(int n) {
    return std::clamp(n, kLowestNote, kHighestNote);
}

// One piece of about a minute: a four-chord progression over bars, with a melody (sometimes
// harmonised a third or sixth above, i.e. two tones at once), a bass line and drums.
Wave piece(const Palette& p, Rng& rng) {
    static constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int kMinor[] = {0, 2, 3, 5, 7, 8, 10};
    const int* scale = rng.below(2) ? kMajor : kMinor;
    const int root = 48 + rng.below(12);
    auto degree = [&](int d) { // scale degree (any integer) to a MIDI note
        // Rounds the octave down for negative degrees too, where plain division would round
        // towards zero. Degree 9 is octave 1, step 2; degree -1 is octave -1, step 6, the note
        // just under the root.
        const int octave = d >= 0 ? d / 7 : -((6 - d) / 7);
        return root + 12 * octave + scale[((d % 7) + 7) % 7];
    };
    const double beat = 60.0 / rng.uniform(70, 170);
    // A bar is four beats: at 120 beats a minute it lasts 2 s, so the piece has 30 bars.
    const int bars = std::max(8, static_cast<int>(60.0 / (4 * beat)));
    static constexpr int kProgressions[][4] = {
        {0, 3, 4, 0}, {0, 5, 3, 4}, {0, 4, 5, 3}, {1, 4, 0, 0}};
    const int* progression = kProgressions[rng.below(4)];
    // These choices hold for the whole piece. All draws share one generator, so adding, removing
    // or moving one changes everything drawn after it, including later pieces.
    const std::size_t chordVoice = static_cast<std::size_t>(rng.below(5));
    const std::size_t melodyVoice = static_cast<std::size_t>(rng.below(5));
    const std::size_t bassVoice = static_cast<std::size_t>(rng.below(2)); // pluck or organ
    const bool drums = rng.below(3) != 0;
    const bool harmony = rng.below(2) != 0;
    const bool arpeggio = rng.below(2) != 0;
    const double melodyStep = beat * (rng.below(2) ? 0.5 : 1.0);

    Wave out;
    int melody = 7 + rng.below(7); // a degree an octave or two above the root
    for (int bar = 0; bar < bars; ++bar) {
        const double t0 = bar * 4 * beat;
        const int chord = progression[bar % 4];
        // Every second degree of the scale, counted from the chord's root. A size of 3 uses the
        // first three as a triad, and 4 adds the seventh.
        const int tones[] = {chord, chord + 2, chord + 4, chord + 6};
        const int size = rng.below(2) ? 3 : 4;
        const auto& chordNotes = p.notes[chordVoice];
        if (arpeggio) {
            // Eight half-beat steps cycle through the chord: with size 3 the tones go 0, 1, 2, 0,
            // 1, 2, 0, 1.
            for (int e = 0; e < 8; ++e)
                place(out, chordNotes[clampNote(degree(tones[e % size])) - kLowestNote],
                      t0 + e * beat / 2, beat / 2, 0.35f);
        } else {
            for (int k = 0; k < size; ++k)
                place(out, chordNotes[clampNote(degree(tones[k])) - kLowestNote], t0, 4 * beat,
                      0.3f);
        }
        for (int b : {0, 2})
            place(out, p.notes[bassVoice][clampNote(degree(chord) - 12) - kLowestNote],
                  t0 + b * beat, 2 * beat, 0.5f);
        // The small margin stops rounding in the repeated additions from letting in an extra note
        // at the start of the next bar.
        for (double t = 0; t < 4 * beat - 1e-9; t += melodyStep) {
            // The melody wanders by at most two degrees a step and stays between 5 and 20. It
            // moves before the rest is drawn, so it also moves through rests.
            melody = std::clamp(melody + rng.below(5) - 2, 5, 20);
            if (rng.below(5) == 0)
                continue; // a rest
            const auto& notes = p.notes[melodyVoice];
            place(out, notes[clampNote(degree(melody)) - kLowestNote], t0 + t, melodyStep, 0.6f);
            // Two or five degrees up the scale make a third or a sixth, so the harmony stays in
            // key.
            if (harmony)
                place(out, notes[clampNote(degree(melody + rng.pick({2, 5}))) - kLowestNote],
                      t0 + t, melodyStep, 0.5f);
        }
        if (drums) {
            for (int e = 0; e < 8; ++e) {
                const double t = t0 + e * beat / 2;
                place(out, p.drums[HiHat], t, beat / 2, 0.3f);
                if (e % 4 == 0)
                    place(out, p.drums[Kick], t, beat, 0.8f);
                if (e % 4 == 2)
                    place(out, p.drums[rng.below(4) ? Snare : Clap], t, beat, 0.6f);
            }
            // Every fourth bar, where the progression is about to start again, ends with a tom on
            // its last half beat.
            if (bar % 4 == 3)
                place(out, p.drums[Tom], t0 + 3.5 * beat, beat / 2, 0.7f);
        }
    }
    return out;
}

Samples atLevel(const Wave& w, double dbm0) {
    Samples x(w.size());
    // Starting at 1 avoids dividing by zero for a silent wave. A mix peaking at 60000 is halved to
    // 30000, within the 16-bit range.
    float peak = 1.0f;
    for (const float v : w)
        peak = std::max(peak, std::abs(v));
    // First into range, then to the level (setActiveLevel saturates what still overflows).
    for (std::size_t i = 0; i < w.size(); ++i)
        x[i] = static_cast<std::int16_t>(std::lround(w[i] * 30000.0f / peak));
    setActiveLevel(x, dbm0);
    return x;
}

// --- speech ------------------------------------------------------------------------------

struct Reading {
    const char* voice;
    const char* speed;
    const char* pitch;
    const char* text;
};

constexpr Reading kReadings[] = {
    {"en-us", "160", "50",
     "Hello, you have reached the customer service line. Please hold while we connect your call. "
     "Your number is one, two, three, four, five, six, seven, eight, nine, zero. "
     "The weather tomorrow will be sunny in the morning, with showers later in the afternoon. "
     "Press one for sales, two for support, or stay on the line for an operator. "
     "Oh, hi! Yes, yes, I can hear you. Could you say that again, a little louder please? "
     "Mmm, well, I think so. Ahhh, eeee, oooo: long vowels, sung like a children's song."},
    {"es", "170", "70",
     "Buenos dias, gracias por llamar. Su llamada es muy importante para nosotros. "
     "Uno, dos, tres, cuatro, cinco, seis, siete, ocho, nueve, cero. "
     "Manana vamos a la playa con los ninos, y despues comeremos paella en casa de la abuela. "
     "Hola, hola, me oyes? Si, te oigo perfectamente, pero la linea hace un poco de ruido."},
    {"de", "150", "40",
     "Guten Tag, Sie sind mit dem Kundendienst verbunden. Bitte haben Sie einen Moment Geduld. "
     "Eins, zwei, drei, vier, funf, sechs, sieben, acht, neun, null. "
     "Der Zug nach Hamburg hat heute leider zwanzig Minuten Verspatung. "
     "Hallo? Ja, ich hore Sie. Konnen Sie das bitte noch einmal wiederholen?"},
    {"pt-br+f3", "180", "85",
     "Alo, quem fala? Aqui e a Maria, eu queria falar com o Joao, ele esta? "
     "Um, dois, tres, quatro, cinco, seis, sete, oito, nove, zero. "
     "O onibus atrasou de novo, fiquei quarenta minutos no ponto debaixo de chuva. "
     "Olha, ta bom, eu ligo de novo mais tarde, um beijo, tchau tchau!"},
    {"fr+m2", "165", "30",
     "Bonjour, vous etes bien au service clients. Veuillez patienter, un conseiller va vous "
     "repondre. Un, deux, trois, quatre, cinq, six, sept, huit, neuf, zero. "
     "Il fait beau aujourd'hui a Paris, et les terrasses des cafes sont pleines de monde."},
    {"it+f2", "175", "95",
     "Pronto, chi parla? Ciao, sono io! Uno, due, tre, quattro, cinque, sei, sette, otto, nove. "
     "Stasera andiamo a mangiare la pizza con gli amici, vuoi venire anche tu?"},
};

} // namespace

// An unset optional means not built yet, while an empty recording means built with nothing to put
// in it, so a failed build is not tried again. dir is a reference and must outlive the Material.
struct Material::Impl {
    const TempDir& dir;
    std::string dataDir;
    std::optional<Samples> speech, music, noise;
};

Material::Material(const TempDir& dir, std::string dataDir)
    : d_(std::make_unique<Impl>(Impl{dir, std::move(dataDir), {}, {}, {}})) {}

// Defined here because unique_ptr can only delete Impl where its full definition is known.
Material::~Material() = default;

const Samples& Material::speech() {
    if (!d_->speech) {
        Samples x;
        if (const auto file = readAudio(d_->dataDir + "/speech.flac")) {
            for (double g : {0.0, -10.0, -20.0}) {
                // A fresh copy for each pass, so the gains apply to the original file and do not
                // add up to -30 dB on the last one.
                Samples y = *file;
                gain(y, g);
                append(x, y);
            }
        }
        Rng rng(seedOf("speech", 0));
        for (int pass = 0; pass < 2; ++pass) {
            for (const Reading& r : kReadings) {
                // Each reading overwrites the same file, so it has to be read back before the next
                // one is spoken.
                const std::string wav = d_->dir.file("speech.wav");
                // The second pass reads every text again 40 faster, so "160" becomes "200".
                const std::string speed = pass ? std::to_string(std::stoi(r.speed) + 40) : r.speed;
                // A reading that cannot be spoken is skipped before its level is drawn, so the
                // readings after it get different levels than in a complete run.
                if (!runProgram({"espeak-ng", "-v", r.voice, "-s", speed, "-p", r.pitch, "-w", wav,
                                 r.text}))
                    continue;
                if (auto y = readAudio(wav)) {
                    setActiveLevel(*y, rng.uniform(-25, -10));
                    append(x, *y);
                    appendSilence(x, 0.5);
                }
            }
        }
        d_->speech = std::move(x);
    }
    return *d_->speech;
}

const Samples& Material::music() {
    if (!d_->music) {
        Samples x;
        if (const auto palette = makePalette(d_->dir)) {
            Rng rng(seedOf("music", 0));
            // Thirty pieces of about a minute each, at their own levels, give roughly half an
            // hour. Without a palette the music stays empty.
            for (int i = 0; i < 30; ++i) {
                append(x, atLevel(piece(*palette, rng), rng.uniform(-28, -10)));
                appendSilence(x, 0.5);
            }
        }
        d_->music = std::move(x);
    }
    return *d_->music;
}

const Samples& Material::noise() {
    if (!d_->noise) {
        Samples x;
        int seed = 1;
        for (double level : {-15.0, -25.0, -35.0}) {
            Samples y(120 * kSampleRate, 0);
            // The seed goes up with each level, so the three stretches are different noise and not
            // one pattern at three volumes.
            addNoise(y, level, seedOf("noise", seed++));
            append(x, y);
        }
        for (const char* colour : {"pinknoise", "brownnoise"}) {
            // With sox both colours add two minutes each to the six above; without it only those
            // six remain.
            if (auto y = soxSynth(d_->dir, {"synth", "120", colour})) {
                setActiveLevel(*y, -20);
                append(x, *y);
            }
        }
        d_->noise = std::move(x);
    }
    return *d_->noise;
}

} // namespace fidelity
