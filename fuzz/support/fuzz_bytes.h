#pragma once

// The bytes of a fuzz input read as a small structure from the front, and the writer that lays
// the seeds out the same way. Past the end every value reads as zero, so any input, even an
// empty one, is a whole case.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bina::fuzz {

inline constexpr std::uint8_t kSpecialFrom = 240;

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes)
        : bytes_(bytes) {}
    ByteReader(const std::uint8_t* data, std::size_t size)
        : bytes_(data, size) {}

    bool empty() const { return pos_ >= bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }

    std::uint8_t u8() { return empty() ? 0 : bytes_[pos_++]; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }
    std::uint64_t u64() { return u32() | static_cast<std::uint64_t>(u32()) << 32; }
    bool flag() { return (u8() & 1) != 0; }
    // One of `n` choices (n > 0).
    std::size_t below(std::size_t n) { return u8() % n; }
    // A setting's value: a byte from kSpecialFrom up picks one of the values that break
    // arithmetic (NaN, infinities, huge, tiny, zero of both signs); any other byte is followed
    // by 16 bits spread over [low, high] (past the end of the input: low).
    double number(double low, double high);
    // The same for an int: the byte picks INT_MIN, INT_MAX, -1 or 0, or a value in [low, high].
    int integer(int low, int high);

    // Up to `n` bytes.
    std::span<const std::uint8_t> take(std::size_t n) {
        const std::size_t k = n < remaining() ? n : remaining();
        const auto out = bytes_.subspan(pos_, k);
        pos_ += k;
        return out;
    }
    std::span<const std::uint8_t> rest() { return take(remaining()); }
    // A text of one length byte and that many bytes.
    std::string text() {
        const auto b = take(u8());
        return {reinterpret_cast<const char*>(b.data()), b.size()};
    }
    // The rest as 16-bit little-endian samples (an odd last byte is dropped).
    std::vector<std::int16_t> samples() {
        const auto b = rest();
        std::vector<std::int16_t> out(b.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::int16_t>(b[2 * i] | b[2 * i + 1] << 8);
        return out;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class ByteWriter {
public:
    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void flag(bool v) { u8(v ? 1 : 0); }
    // What ByteReader::number() and integer() read as `v` (to within a 65535th of the range).
    void number(double v, double low, double high);
    void integer(int v, int low, int high);
    void bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
    void bytes(std::string_view s) {
        bytes(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
    }
    void text(std::string_view s) {
        s = s.substr(0, 255);
        u8(static_cast<std::uint8_t>(s.size()));
        bytes(s);
    }
    void samples(std::span<const std::int16_t> x) {
        for (const std::int16_t v : x)
            u16(static_cast<std::uint16_t>(v));
    }

    const std::vector<std::uint8_t>& data() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A finding: the oracle's reason on stderr, then an abort, which libFuzzer keeps as a crash.
[[noreturn]] void fail(const char* what);
inline void check(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

} // namespace bina::fuzz
