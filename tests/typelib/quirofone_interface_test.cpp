// The interface description as the control's documentation gives it: how many members and
// events it has, and in what order the events take their slots.

#include "typelib/quirofone_interface.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

namespace typelib = quirofone::typelib;

// Checks the constant tables that describe the control's interface: their sizes, the order of the
// event ids, and lookups by dispatch id. Adding or removing a member means changing the counts
// here as well.
TEST(QuirofoneInterface, HasFourteenOperationsThreePropertiesAndFortyFiveEvents) {
    EXPECT_EQ(typelib::kOperations.size(), 14u);
    EXPECT_EQ(typelib::kProperties.size(), 3u);
    EXPECT_EQ(typelib::kEvents.size(), 45u);
    EXPECT_EQ(typelib::kEventIds.size(), typelib::kEvents.size());
}

// The search stops at the first id that is not below the next one, so a repeated id fails just as
// a swapped pair does: both 3, 3 and 4, 3 are caught.
TEST(QuirofoneInterface, EventSlotsFollowTheirIdsUpwards) {
    const auto& ids = typelib::kEventIds;
    EXPECT_EQ(std::ranges::adjacent_find(ids, std::ranges::greater_equal{}), ids.end());
}

TEST(QuirofoneInterface, NamesAndTypesReachTheirEntries) {
    const auto pickup =
        std::ranges::find(typelib::kOperations, typelib::dispid::Pickup, &typelib::Operation::id);
    ASSERT_NE(pickup, typelib::kOperations.end());
    EXPECT_EQ(pickup->name, "Pickup");
    EXPECT_TRUE(
        std::ranges::equal(pickup->arguments, std::array{ole::VarType::I2, ole::VarType::I4}));
    EXPECT_EQ(pickup->result, ole::VarType::I2);

    const auto* path = typelib::findProperty(typelib::dispid::ConfigPath);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->name, "ConfigPath");
    EXPECT_EQ(path->type, ole::VarType::Bstr);
    // Pickup is an operation's id, so looking it up among the properties must give null.
    EXPECT_EQ(typelib::findProperty(typelib::dispid::Pickup), nullptr);
}

} // namespace
