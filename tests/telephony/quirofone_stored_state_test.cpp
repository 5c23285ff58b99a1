#include "quirofone_fixture.h"
#include "telephony/quirofone_stored_state.h"

namespace {

using quirofone_testing::QuirofoneTest;

TEST(QuirofoneStoredState, IsThe99BytesOfTheWindowsDescription) {
    const QByteArray expected = QByteArray::fromHex("00000400"
                                                    "560a0000"
                                                    "2b050000"
                                                    "00000000"
                                                    "2e") +
                                "C:\\Arquivos de programas\\Quirofone4\\StockSigs\\" +
                                QByteArray::fromHex("23") + "C:\\Arquivos de programas\\Quirofone4";
    const QByteArray state = quirofone::defaultControlData();
    ASSERT_EQ(state.size(), 99);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(static_cast<unsigned char>(state[16]), 46);
    EXPECT_EQ(static_cast<unsigned char>(state[63]), 35);
    EXPECT_EQ(state.mid(64), QByteArray("C:\\Arquivos de programas\\Quirofone4"));
}

TEST_F(QuirofoneTest, TheStoredStateReachesTheControlsLoadExactly) {
    qfon->setControlData(quirofone::defaultControlData());
    qfon->HandleNeeded();
    const QByteArray state = quirofone::defaultControlData();
    EXPECT_EQ(fake.shared().loaded, std::vector<std::uint8_t>(state.begin(), state.end()));
    EXPECT_TRUE(qfon->heldControlData().isEmpty());
}

TEST_F(QuirofoneTest, TheFirstOperationLoadsTheStateBeforeAskingForTheInterface) {
    qfon->setControlData(quirofone::defaultControlData());
    qfon->StartLibrary();
    const auto& j = fake.journal();
    const auto load = std::find(j.begin(), j.end(), "load");
    const auto query = std::find(j.begin(), j.end(), "query dispatch interface");
    ASSERT_NE(load, j.end());
    ASSERT_NE(query, j.end());
    EXPECT_LT(load, query);
    EXPECT_EQ(fake.shared().loaded.size(), 99u);
}

} // namespace
