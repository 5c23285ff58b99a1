#pragma once

// The printed table: one row per family, one cell per decoder, and how ours stands against the
// best peer.

#include "judge.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace fidelity {

// "exact/total", with the wrong reports and (ours only) the messages thrown away as malformed;
// for talk-off, the false reports and their rate per hour; "n/a" where the decoder has no
// receiver for the family.
std::string cell(const Tally& t, Expect expect);

// "ahead", "level" or "behind": behind when a peer has more exact cases or fewer wrong ones
// (fewer false reports, for talk-off); ahead when ours beats every peer on one of them.
std::string standing(const Tally& ours, const std::vector<Tally>& peers, Expect expect);

void printHeader(std::ostream& out, const std::vector<std::string>& decoders);
void printRow(std::ostream& out, const std::string& family, const std::vector<std::string>& cells,
              const std::string& standing);

} // namespace fidelity
