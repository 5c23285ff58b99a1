#pragma once

// A decoder under comparison: ours, or a peer's. It takes a case's audio and says what it
// found, in one shape for all of them.

#include "family.h"

#include <string>
#include <vector>

namespace fidelity {

struct Caller {
    std::string number;
    std::string name;
};

struct Decoded {
    std::vector<Caller> callers;
    int messagesWaiting = 0;
    std::string digits;
    // Messages the decoder itself threw away and said so, each as "<signalling> <why>" (only ours
    // reports these).
    std::vector<std::string> malformed;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual std::string name() const = 0;
    // False: the decoder has no receiver for this family (n/a in the table).
    virtual bool supports(const Family& family) const = 0;
    virtual Decoded decode(const Samples& audio, const Family& family) = 0;
};

} // namespace fidelity
