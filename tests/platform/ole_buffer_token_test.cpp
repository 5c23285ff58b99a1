/*
 * Exercises the lending of character buffers through 32-bit integers, and the writing and reading
 * of text in such buffers. A BufferToken takes a span and gives out a number; resolveBuffer turns
 * that number back into the span while the token lives, and into an empty span afterwards.
 * writeText and readText work on plain spans, so their handling of size and terminator is checked
 * against the same 256-byte limit.
 */
#include "platform/ole/buffer_token.h"

#include <array>
#include <climits>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The array is larger than the limit, so 300 bytes lent come back as a span of 256 starting at the
// same address.
TEST(BufferToken, LendsAtMost256BytesForTheCallOnly) {
    std::array<char, 300> buffer{};
    std::int32_t value = 0;
    {
        ole::BufferToken token{std::span<char>(buffer)};
        value = token.value();
        EXPECT_NE(value, 0);
        const auto span = ole::resolveBuffer(value);
        EXPECT_EQ(span.data(), buffer.data());
        EXPECT_EQ(span.size(), ole::kTextBufferSize);
    }
    EXPECT_TRUE(ole::resolveBuffer(value).empty());
    EXPECT_TRUE(ole::resolveBuffer(0).empty());
}

TEST(BufferToken, TokensLentTogetherAreDistinct) {
    // These arrays are below the limit, so the resolved span keeps their own size of 16.
    std::array<char, 16> a{}, b{};
    ole::BufferToken ta{std::span<char>(a)};
    ole::BufferToken tb{std::span<char>(b)};
    EXPECT_NE(ta.value(), tb.value());
    EXPECT_EQ(ole::resolveBuffer(ta.value()).data(), a.data());
    EXPECT_EQ(ole::resolveBuffer(tb.value()).size(), b.size());
}

// Tokens are drawn, not counted: with many buffers lent at once, no integer a caller could
// make up from one of them, nor a small or negative one, reaches any buffer.
TEST(BufferToken, NoMadeUpIntegerResolves) {
    std::vector<std::array<char, 4>> buffers(1000);
    std::vector<std::unique_ptr<ole::BufferToken>> tokens;
    std::set<std::int32_t> values;
    for (auto& b : buffers) {
        tokens.push_back(std::make_unique<ole::BufferToken>(std::span<char>(b)));
        values.insert(tokens.back()->value());
    }
    ASSERT_EQ(values.size(), buffers.size());
    for (const std::int32_t v : values) {
        EXPECT_GE(v, ole::BufferToken::kFirstToken);
        for (const std::int64_t near :
             {std::int64_t(v) - 1, std::int64_t(v) + 1, std::int64_t(v) * 2, -std::int64_t(v)}) {
            // Neighbours are worked out in 64 bits so that doubling cannot overflow. Those above
            // the 32-bit range are skipped, as is one that happens to be another live token.
            if (near > INT32_MAX || values.contains(static_cast<std::int32_t>(near)))
                continue;
            EXPECT_TRUE(ole::resolveBuffer(static_cast<std::int32_t>(near)).empty()) << near;
        }
    }
    for (std::int32_t small = -1000; small < ole::BufferToken::kFirstToken; ++small)
        ASSERT_TRUE(ole::resolveBuffer(small).empty()) << small;
    // Spread over the range, not bunched as a counter would leave them.
    EXPECT_GT(*values.rbegin() - *values.begin(), INT32_MAX / 2);
}

TEST(BufferToken, AWriterOf300BytesWrites256WithTheTerminator) {
    std::array<char, 300> buffer;
    buffer.fill('G');
    ole::BufferToken token{std::span<char>(buffer)};
    const std::string text(300, 'x');
    // 255 characters and the terminator make 256, so bytes 256 to 299 must still hold the filler.
    EXPECT_EQ(ole::writeText(ole::resolveBuffer(token.value()), text), 256u);
    EXPECT_EQ(std::string(buffer.data(), 255), std::string(255, 'x'));
    EXPECT_EQ(buffer[255], '\0');
    EXPECT_EQ(std::string(buffer.data() + 256, 44), std::string(44, 'G'));
    EXPECT_EQ(ole::readText(std::span<const char>(buffer.data(), 256)), std::string(255, 'x'));
}

TEST(BufferToken, ReadingStopsAtTheFirstNulOrTheEnd) {
    struct Case {
        std::string content;
        std::string expected;
    };
    // Explicit lengths keep the bytes behind an embedded NUL; 256 letters leave no room for a
    // terminator, so reading ends with the span.
    const std::vector<Case> cases{
        {std::string("abc\0def", 7), "abc"},
        {std::string(256, 'z'), std::string(256, 'z')},
        {std::string("\0zzz", 4), ""},
    };
    for (const auto& c : cases) {
        std::array<char, 256> buffer{};
        std::copy(c.content.begin(), c.content.end(), buffer.begin());
        const auto read = ole::readText(std::span<const char>(buffer));
        EXPECT_EQ(read, c.expected);
    }
}

TEST(BufferToken, ShortTextsAreWrittenWhole) {
    std::array<char, 256> buffer;
    buffer.fill('G');
    EXPECT_EQ(ole::writeText(std::span<char>(buffer), "1.0"), 4u);
    EXPECT_EQ(std::string(buffer.data()), "1.0");
    EXPECT_EQ(buffer[4], 'G');
    // An empty span has no room even for a terminator, hence 0.
    EXPECT_EQ(ole::writeText(std::span<char>(), "abc"), 0u);
}

} // namespace
