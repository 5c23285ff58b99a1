#pragma once

// Frequencies and digit maps of the two tone signallings.

#include <array>
#include <cstdint>
#include <optional>

namespace quirofone::dsp {

// DTMF keypad: rows 697..941 Hz (low group), columns 1209..1633 Hz (high group).
inline constexpr std::array<double, 4> kDtmfRowHz{697.0, 770.0, 852.0, 941.0};
inline constexpr std::array<double, 4> kDtmfColumnHz{1209.0, 1336.0, 1477.0, 1633.0};
inline constexpr char kDtmfKeys[4][5] = {"123A", "456B", "789C", "*0#D"};

// Row and column of a DTMF key, or nothing for a character that is not on the keypad.
struct DtmfKey {
    int row;
    int column;
};
std::optional<DtmfKey> dtmfKey(char digit);

// Two-of-six multi-frequency signalling.
//
// No public document fixes the frequencies or cadence of Brazil's MFP, so the set is a
// parameter. The default is the R2 forward set (1380..1980 Hz, 120 Hz apart); the R1 set
// (700..1700 Hz, 200 Hz apart) can be chosen instead. Frequencies f0..f5 are listed from lowest
// to highest.
//
// Symbols follow R2's numbering of its fifteen signals (f0..f5 weighted 0, 1, 2, 4, 7, 11, the
// signal being the sum, except that f3+f4 is signal 10):
//   1..9  -> '1'..'9'   (e.g. 1 = f0+f1, 4 = f0+f3, 9 = f2+f4)
//   10    -> '0'        (f3+f4)
//   11    -> 'A'        (f0+f5)   caller-ID start of number
//   12    -> 'B'        (f1+f5)   caller-ID start of absence code
//   13    -> 'C'        (f2+f5)   caller-ID end of message
//   14    -> 'D'        (f3+f5)   caller-ID start of redirecting number / absence form
//   15    -> '#'        (f4+f5)   caller-ID end of message ('#' forms)
// With the R1 set the same positions give KP = 'C' (1100+1700) and ST = '#' (1500+1700), so the
// framing symbols keep their R1 meaning of start and end.
struct MfFrequencies {
    std::array<double, 6> hz;

    static constexpr MfFrequencies r2Forward() {
        return {{1380.0, 1500.0, 1620.0, 1740.0, 1860.0, 1980.0}};
    }
    static constexpr MfFrequencies r1() { return {{700.0, 900.0, 1100.0, 1300.0, 1500.0, 1700.0}}; }
    bool operator==(const MfFrequencies&) const = default;
};

inline constexpr char kMfSymbols[] = "1234567890ABCD#"; // signal n (1..15) is kMfSymbols[n-1]

// The two tone indexes (lower first) of an MF symbol, or nothing if it is not one.
struct MfPair {
    int low;
    int high;
};
std::optional<MfPair> mfPair(char digit);
// The symbol for two tone indexes (any order), or '\0' when the pair is not a signal.
char mfSymbol(int a, int b);

} // namespace quirofone::dsp
