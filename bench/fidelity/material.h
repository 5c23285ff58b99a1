#pragma once

// What the talk-off rows listen to: speech, music and noise, with no signalling in them. Each is
// made once per run (seeded, so every run hears the same) and shared by its rows.

#include "audio.h"
#include "host.h"

#include <memory>
#include <string>

namespace fidelity {

class Material {
public:
    // dataDir holds speech.flac (the project's tests/data).
    Material(const TempDir& dir, std::string dataDir);
    ~Material();

    // speech.flac at three levels, and espeak-ng reading texts in several languages and voices.
    const Samples& speech();
    // Pieces arranged from a seeded draw of notes and drums, every sound made by sox: chords,
    // melodies with their harmony, bass lines and percussion, at several tempos and levels.
    const Samples& music();
    // White Gaussian noise at three levels, and sox's pink and brown noise.
    const Samples& noise();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace fidelity
