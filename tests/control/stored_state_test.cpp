#include "quirofone/control/stored_state.h"

#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::uint8_t> text(const std::string& s) {
    std::vector<std::uint8_t> out(s.size() + 1);
    out[0] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), out.begin() + 1);
    return out;
}

const std::vector<std::uint8_t> kFields{0x00, 0x00, 0x04, 0x00, 0x56, 0x0A, 0x00, 0x00,
                                        0x2B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const std::string kStock = R"(C:\Arquivos de programas\Quirofone4\StockSigs\)";
const std::string kConfig = R"(C:\Arquivos de programas\Quirofone4)";

TEST(StoredState, TheWindowsBlockReadsAndSavesByteForByte) {
    const auto block = bytes({kFields, text(kStock), text(kConfig)});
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
    delete[] exact;
    EXPECT_FALSE(state);
    EXPECT_TRUE(what.contains(QString::fromUtf8(c.what))) << what.toStdString();
}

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

TEST(StoredState, AnEmptyStateSavesTheDefaultFields) {
    const StoredState state;
    const auto block = state.serialise();
    EXPECT_EQ(block, bytes({kFields, text(""), text("")}));
}

} // namespace
} // namespace quirofone::control
