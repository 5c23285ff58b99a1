/*
 * Checks what Tquirofone asks of its control from creation to destruction. The fake writes the
 * steps into a journal, which the tests compare in exact order; the others check the record that
 * describes the control and the failure when the class is not registered.
 */
#include "platform/vcl/exceptions.h"
#include "quirofone_fixture.h"

#include <gmock/gmock.h>

namespace {

using quirofone_testing::QuirofoneTest;
using ::testing::ElementsAre;

TEST_F(QuirofoneTest, TheControlDataRecord) {
    const vcl::TControlData* data = qfon->controlDataRecord();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->classId, ole::Guid::fromString(quirofone::ids::kClassId));
    EXPECT_EQ(data->eventIid, ole::Guid::fromString(quirofone::ids::kEventsIid));
    EXPECT_THAT(data->eventTable(), ::testing::ElementsAreArray(quirofone::typelib::kEventIds));
    EXPECT_EQ(data->flags, 0u);
    EXPECT_EQ(data->version, 401);
    EXPECT_EQ(data->fontCount, 0);
    EXPECT_EQ(data->pictureCount, 0);
    EXPECT_NE(data->invokeEvent, nullptr);
    EXPECT_EQ(data->instanceCount, 1);
}

TEST_F(QuirofoneTest, CreationAsksTheControlAsTheHostNeeds) {
    EXPECT_THAT(fake.journal(), ElementsAre("create", "getMiscStatus", "query IPersistStreamInit",
                                            "getExtent", "setClientSite"));
}

// A plain TEST, because the fixture would register the class.
TEST(QuirofoneCreation, AnUnregisteredControlFailsTheConstruction) {
    QWidget panel;
    try {
        Tquirofone qfon(&panel);
        ADD_FAILURE() << "created";
    } catch (const vcl::EOleSysError& e) {
        EXPECT_EQ(e.errorCode(), ole::REGDB_E_CLASSNOTREG);
        EXPECT_EQ(e.message(), QStringLiteral("Class not registered"));
    }
    // The object was given the panel as its parent; a failed construction must leave no child
    // behind.
    EXPECT_TRUE(panel.children().isEmpty());
}

TEST_F(QuirofoneTest, DestructionReleasesTheDispatchInterfaceLast) {
    qfon->HandleNeeded();
    // The dispatch interface is fetched at the first operation and kept. Without this call there
    // would be none to release at the end.
    qfon->StartLibrary();
    // The journal's length marks where destruction begins.
    const auto alive = fake.journal().size();
    qfon.reset();
    const std::vector<std::string> tail(fake.journal().begin() + static_cast<std::ptrdiff_t>(alive),
                                        fake.journal().end());
    EXPECT_THAT(tail, ElementsAre("close NoSave", "unadvise property sink", "unadvise event sink",
                                  "release control", "release interface"));
}

} // namespace
