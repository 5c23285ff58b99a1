/*
 * Turns the bytes of a fuzz input into numbers, and lays numbers out as bytes the same way. A
 * value starts with a pick byte: from kSpecialFrom up it selects an extreme from a table, below
 * that the next two bytes are a fraction of the caller's range. The writer emits pick 0, so its
 * values take the second path; reader and writer must change together.
 */
#include "fuzz/support/fuzz_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace bina::fuzz {

namespace {

// One entry for each pick byte from 240 to 255; reordering them changes what existing inputs mean.
constexpr double kSpecialNumbers[256 - kSpecialFrom] = {std::numeric_limits<double>::quiet_NaN(),
                                                        std::numeric_limits<double>::infinity(),
                                                        -std::numeric_limits<double>::infinity(),
                                                        std::numeric_limits<double>::max(),
                                                        std::numeric_limits<double>::lowest(),
                                                        std::numeric_limits<double>::denorm_min(),
                                                        0.0,
                                                        -0.0,
                                                        1e300,
                                                        -1e300,
                                                        1e9,
                                                        -1e9,
                                                        2147483648.0,
                                                        -2147483649.0,
                                                        std::numeric_limits<double>::epsilon(),
                                                        -1.0};
constexpr int kSpecialIntegers[4] = {std::numeric_limits<int>::min(),
                                     std::numeric_limits<int>::max(), -1, 0};

double spread(std::uint16_t v, double low, double high) {
    return low + (high - low) * v / 65535.0;
}

// A value outside the range is stored as its nearer end.
std::uint16_t unspread(double v, double low, double high) {
    return static_cast<std::uint16_t>(
        std::lround(std::clamp((v - low) / (high - low), 0.0, 1.0) * 65535.0));
}

} // namespace

double ByteReader::number(double low, double high) {
    const std::uint8_t pick = u8();
    if (pick >= kSpecialFrom)
        return kSpecialNumbers[pick - kSpecialFrom];
    return spread(u16(), low, high);
}

int ByteReader::integer(int low, int high) {
    const std::uint8_t pick = u8();
    // The special values ignore low and high, so callers must accept results outside them.
    if (pick >= kSpecialFrom)
        return kSpecialIntegers[pick % 4];
    // Rounding makes up for the 16-bit steps: 7 in [0, 8] is stored as 57343 and reads as 6.99998,
    // which truncation would turn into 6.
    return static_cast<int>(std::lround(spread(u16(), low, high)));
}

void ByteWriter::number(double v, double low, double high) {
    u8(0);
    u16(unspread(v, low, high));
}

void ByteWriter::integer(int v, int low, int high) {
    u8(0);
    u16(unspread(v, low, high));
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz oracle: %s\n", what);
    std::abort();
}

} // namespace bina::fuzz
