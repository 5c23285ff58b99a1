// The stored state the host holds for the control: handed to its load byte for byte at set-up.
// (The window's own 99 bytes, from its description, are checked by the window's layout test.)

#include "quirofone_fixture.h"

namespace {

using quirofone_testing::QuirofoneTest;

// Bytes of every value, the zero and the top bit included.
QByteArray sampleState() {
    QByteArray state;
    for (int i = 0; i < 99; ++i)
        state.append(static_cast<char>((i * 37) & 0xFF));
    return state;
}

TEST_F(QuirofoneTest, TheStoredStateReachesTheControlsLoadExactly) {
    const QByteArray state = sampleState();
    qfon->setControlData(state);
    qfon->HandleNeeded();
    EXPECT_EQ(fake.shared().loaded, std::vector<std::uint8_t>(state.begin(), state.end()));
    EXPECT_TRUE(qfon->heldControlData().isEmpty());
}

TEST_F(QuirofoneTest, TheFirstOperationLoadsTheStateBeforeAskingForTheInterface) {
    qfon->setControlData(sampleState());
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
