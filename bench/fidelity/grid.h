#pragma once

// The grid: every family of the comparison, one entry each.

#include "family.h"
#include "host.h"
#include "material.h"

#include <vector>

namespace fidelity {

// The window's defaults: twists 10 and 0, silence threshold -30, DTMF, the inter-digit time it
// sends with IdleSettings, and the FSK box ticked.
quirofone::dsp::CallerIdReceiverSettings windowDefaults();

// The families refer to dir (for sox) and material; both must outlive them.
std::vector<Family> grid(const TempDir& dir, Material& material);

} // namespace fidelity
