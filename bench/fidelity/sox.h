#pragma once

// sox as a program, for the sounds and the line effects the grid takes from it. It runs in
// repeatable mode and without dither, so the same arguments give the same samples.

#include "audio.h"
#include "host.h"

#include <optional>
#include <string>
#include <vector>

namespace fidelity {

// `sox -n ... synth ...`: what the arguments after the output file make, at 8 kHz.
std::optional<Samples> soxSynth(const TempDir& dir, const std::vector<std::string>& args);
// The samples through the effects, back at 8 kHz.
std::optional<Samples> soxEffects(const TempDir& dir, const Samples& in,
                                  const std::vector<std::string>& effects);

} // namespace fidelity
