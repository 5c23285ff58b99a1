#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ole {

// Some operations pass the address of a caller's text buffer as a 32-bit integer. Addresses
// here are wider than that, so the caller lends the buffer under a 32-bit token for the length
// of one call, and the control resolves the token to a span it cannot write past.
//
// Tokens are drawn at random from kFirstToken..INT32_MAX, so an integer a caller makes up (0, a
// small number, a negative one, a token no longer lent, the one next to a lent token) resolves
// only by a chance of one in two thousand million for each buffer lent at the time.

constexpr std::size_t kTextBufferSize = 256;

class BufferToken {
public:
    // Lends at most the first kTextBufferSize bytes of `buffer`.
    explicit BufferToken(std::span<char> buffer);
    ~BufferToken();
    BufferToken(const BufferToken&) = delete;
    BufferToken& operator=(const BufferToken&) = delete;

    std::int32_t value() const { return token_; }

    static constexpr std::int32_t kFirstToken = 0x10000;

private:
    std::int32_t token_;
};

// The buffer lent under `token`; empty when no buffer is lent under it.
std::span<char> resolveBuffer(std::int32_t token);

// Writes `text` with its terminating NUL, the text cut so that both fit the buffer. Answers the
// bytes written, NUL included.
std::size_t writeText(std::span<char> buffer, std::string_view text);

// Reads a buffer's text: at most its size, up to the first NUL.
std::string readText(std::span<const char> buffer);

} // namespace ole
