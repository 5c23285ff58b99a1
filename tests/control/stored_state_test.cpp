/*
 * Checks how the control's saved state is read from and written to a byte block: four 32-bit
 * little-endian integers, then two texts, each led by a one-byte length. The helpers bytes() and
 * text() assemble such blocks, including ones that are cut short or contradict themselves.
 * StoredState::parse gives either a state or nothing with a reason in Portuguese, and accepted
 * blocks go through serialise() to see that they come back unchanged.
 */
#include "quirofone/control/stored_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quirofone::control {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Puts the length in front and adds no terminator: "abc" becomes 3, 'a', 'b', 'c', and an empty
// text a single 0. The length is one byte, so s may have at most 255.
std::vector<std::uint8_t> text(const std::string& s) {
    std::vector<std::uint8_t> out(s.size() + 1);
    out[0] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

// A default-constructed state saves these same 16 bytes, so the last test depends on them too.
const std::vector<std::uint8_t> kFields{0x00, 0x00, 0x04, 0x00, 0x56, 0x0A, 0x00, 0x00,
                                        0x2B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::string kStock = R"(C:\Arquivos de programas\Quirofone4\StockSigs\)";
const std::string kConfig = R"(C:\Arquivos de programas\Quirofone4)";

TEST(StoredState, TheWindowsBlockReadsAndSavesByteForByte) {
    const auto block = bytes({kFields, text(kStock), text(kConfig)});
    // 16 bytes of fields, 1 + 46 for the first text and 1 + 35 for the second.
    ASSERT_EQ(block.size(), 99u);
    QString what;
    const auto state = StoredState::parse(block, what);
    ASSERT_TRUE(state) << what.toStdString();
    EXPECT_EQ(state->fields, (std::array<std::int32_t, 4>{0x00040000, 2646, 1323, 0}));
    EXPECT_EQ(state->stockSigPath, kStock);
    EXPECT_EQ(state->configPath, kConfig);
    EXPECT_EQ(state->serialise(), block);
}

TEST(StoredState, FieldsAreLittleEndianAndSigned) {
    const auto block =
        bytes({{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0x80, 0, 0, 0, 0},
               text(""),
               text("")});
    QString what;
    const auto state = StoredState::parse(block, what);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->fields[0], -1);
    EXPECT_EQ(state->fields[1], 0x04030201);
    EXPECT_EQ(state->fields[2], INT32_MIN);
    EXPECT_EQ(state->serialise(), block);
}

struct MalformedBlock {
    const char* name;
    std::vector<std::uint8_t> block;
    const char* what;
};

class StoredStateMalformed : public ::testing::TestWithParam<MalformedBlock> {};

TEST_P(StoredStateMalformed, IsRefusedWithAReason) {
    // An exact-size copy on the heap: a read past its end is caught by the sanitizer build.
    const auto& c = GetParam();
    auto* exact = new std::uint8_t[std::max<std::size_t>(c.block.size(), 1)];
    std::copy(c.block.begin(), c.block.end(), exact);
    QString what;
    const auto state =
        StoredState::parse(std::span<const std::uint8_t>(exact, c.block.size()), what);
    // Freed before the checks, so the reason in what must not point into the block.
    delete[] exact;
    EXPECT_FALSE(state);
    EXPECT_TRUE(what.contains(QString::fromUtf8(c.what))) << what.toStdString();
}

// The cases run through the block from front to back, each breaking one step of the reading: 46
// bytes are promised with 3 left, 35 with 1 left. The names become test name suffixes, so they
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Blocks, StoredStateMalformed,
    ::testing::Values(
        MalformedBlock{"empty", {}, "curto demais"},
        MalformedBlock{"fieldsCut", std::vector<std::uint8_t>(kFields.begin(), kFields.end() - 1),
                       "curto demais"},
        MalformedBlock{"noFirstLength", kFields, "falta o comprimento do primeiro"},
        MalformedBlock{"firstTextPastEnd", bytes({kFields, {46}, {'C', ':', '\\'}}),
                       "primeiro texto (46 bytes) passa do fim"},
        MalformedBlock{"noSecondLength", bytes({kFields, text(kStock)}),
                       "falta o comprimento do segundo"},
        MalformedBlock{"secondTextPastEnd", bytes({kFields, text(kStock), {35}, {'C'}}),
                       "segundo texto (35 bytes) passa do fim"},
        MalformedBlock{"maxLengthPastEnd", bytes({kFields, {255}}), "(255 bytes) passa do fim"},
        MalformedBlock{"trailingByte", bytes({kFields, text(kStock), text(kConfig), {0}}),
                       "1 bytes sobram"}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads a copy of exactly the block's size on the heap, so that the sanitizer build catches a
// read past its end.
std::optional<StoredState> parseExact(const std::vector<std::uint8_t>& block, QString& what) {
    const auto exact = std::make_unique<std::uint8_t[]>(block.size());
    std::copy(block.begin(), block.end(), exact.get());
    return StoredState::parse(std::span<const std::uint8_t>(exact.get(), block.size()), what);
}

TEST(StoredState, EveryCutOfAWellFormedBlockIsRefused) {
    const auto block = bytes({kFields, text(kStock), text(kConfig)});
    // n stops at 98, as the full 99 bytes are valid. With n = 16 the first length is missing, with
    // n = 63 (16 + 47) the second.
    for (std::size_t n = 0; n < block.size(); ++n) {
        QString what;
        EXPECT_FALSE(parseExact(std::vector(block.begin(), block.begin() + n), what)) << n;
        EXPECT_FALSE(what.isEmpty()) << n;
    }
}

TEST(StoredState, RandomBlocksAreTakenOnlyWhenTheySaveBackUnchanged) {
    std::mt19937 random(99);
    auto pick = [&random](std::size_t n) {
        return random() % n;
    };
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        std::vector<std::uint8_t> block;
        const bool wellFormed = pick(2) == 0;
        // Bytes of any value, zero and non-ASCII included, so the texts must be kept as raw bytes
        // to save back unchanged.
        auto randomBytes = [&](std::size_t n) {
            std::string out(n, '\0');
            for (auto& c : out)
                c = static_cast<char>(random());
            return out;
        };
        if (wellFormed) {
            const std::string fields = randomBytes(16);
            block = bytes({std::vector<std::uint8_t>(fields.begin(), fields.end()),
                           text(randomBytes(pick(256))), text(randomBytes(pick(256)))});
        } else {
            // The first length sits at index 16 and its text starts at 17. In a block of 100 bytes
            // the adjustment below picks 82, 81 or 80; with 82 the second length falls on index
            // 99, the last byte, and the block is valid if that byte is 0.
            block.resize(pick(300));
            for (auto& b : block)
                b = static_cast<std::uint8_t>(random());
            // Mostly lengths that land near the end, where the faults are.
            if (block.size() > 17 && pick(2) == 0)
                block[16] = static_cast<std::uint8_t>(block.size() - 18 - pick(3));
        }
        QString what;
        const auto state = parseExact(block, what);
        // Random bytes can happen to form a valid block, so acceptance is no error here; saving
        // back something different is.
        if (state) {
            ++accepted;
            EXPECT_EQ(state->serialise(), block) << i;
        } else {
            EXPECT_FALSE(wellFormed) << i << ": " << what.toStdString();
            EXPECT_FALSE(what.isEmpty());
        }
    }
    // About half of the 20000 blocks are well formed, and some random ones are accepted too. The
    // fixed seed keeps the count the same from run to run; another seed or order of draws can
    // change it.
    EXPECT_GT(accepted, 10000);
}

TEST(StoredState, AnEmptyStateSavesTheDefaultFields) {
    const StoredState state;
    const auto block = state.serialise();
    EXPECT_EQ(block, bytes({kFields, text(""), text("")}));
}

} // namespace
} // namespace quirofone::control
