#pragma once

// A small seeded generator (SplitMix64) whose draws are the same with every compiler and
// library, unlike the standard distributions.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace fidelity {

class Rng {
public:
    explicit Rng(std::uint64_t seed)
        : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    double uniform(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0;
    }
    template <class T> T pick(std::initializer_list<T> from) {
        return from.begin()[below(static_cast<int>(from.size()))];
    }
    std::string draw(std::string_view alphabet, int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += alphabet[static_cast<std::size_t>(below(static_cast<int>(alphabet.size())))];
        return s;
    }

private:
    std::uint64_t state_;
};

// A seed from a name and an index, so that each case of each family has its own.
inline std::uint64_t seedOf(std::string_view name, int index) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (const char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return h ^ (static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ull);
}

} // namespace fidelity
