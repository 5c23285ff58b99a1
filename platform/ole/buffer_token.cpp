/*
 * Keeps a process-wide table from random 32-bit tokens to lent text buffers, and copies text in
 * and out of buffers within their bounds. A token resolves while its BufferToken lives; the table
 * holds spans and owns no memory.
 */
#include "platform/ole/buffer_token.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <random>

namespace ole {

namespace {

struct Table {
    std::map<std::int32_t, std::span<char>> lent;
    std::random_device draw;
    std::uniform_int_distribution<std::int32_t> range{BufferToken::kFirstToken, INT32_MAX};
};

Table& table() {
    static Table t;
    return t;
}

} // namespace

BufferToken::BufferToken(std::span<char> buffer) {
    auto& t = table();
    // Draws again on a token still lent: emplace would keep the old entry and drop the new buffer.
    do {
        token_ = t.range(t.draw);
    } while (t.lent.contains(token_));
    t.lent.emplace(token_, buffer.first(std::min(buffer.size(), kTextBufferSize)));
}

BufferToken::~BufferToken() {
    table().lent.erase(token_);
}

std::span<char> resolveBuffer(std::int32_t token) {
    const auto& lent = table().lent;
    const auto it = lent.find(token);
    return it == lent.end() ? std::span<char>() : it->second;
}

std::size_t writeText(std::span<char> buffer, std::string_view text) {
    if (buffer.empty())
        return 0;
    // One byte is held back for the NUL: 300 characters into 256 bytes copies 255 and answers 256.
    const std::size_t n = std::min(text.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), text.data(), n);
    buffer[n] = '\0';
    return n + 1;
}

std::string readText(std::span<const char> buffer) {
    const auto end = std::find(buffer.begin(), buffer.end(), '\0');
    return std::string(buffer.begin(), end);
}

} // namespace ole
