#pragma once

// What real lines do to tones beyond white noise, for the grid's impairment rows: mains hum,
// echo, companding and clipping, each applied in place, the same on every run.

#include "audio.h"

namespace fidelity {

// Mains hum: the fundamental (50 or 60 Hz) at levelDbm0 and its harmonics 2 to 4 weaker by
// 20 dB, 26 dB and 30 dB.
void addHum(Samples& x, double mainsHz, double levelDbm0);
// The signal's echo gainDb under it, delayMs later.
void addEcho(Samples& x, double gainDb, double delayMs);
// Through a G.711 coder and back: mu-law or A-law.
void companded(Samples& x, bool muLaw);
// Clipped at `headroomDb` under the signal's own peak.
void clipped(Samples& x, double headroomDb);

} // namespace fidelity
