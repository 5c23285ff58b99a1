// Events through the control's connection point, as the host's listener receives them.

#include "control_fixture.h"

namespace quirofone::control::testing {
namespace {

using ole::Variant;

// Connects a recording listener to the control's event connection point and starts the library
// with two simulated ports. A test picks a port with apply(), moves the manual clock with
// runSeconds() and then reads what the listener recorded. The listener is called while the clock
// advances, so a test can also act on the control from inside an event.
class ControlEvents : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        auto container = ole::query<ole::IConnectionPointContainer>(control);
        point = container->findConnectionPoint(ole::Guid::fromString(ids::kEventsIid));
        ASSERT_TRUE(point);
        ASSERT_EQ(point->advise(sink, cookie), ole::S_OK);
        // Calls on ports 1 and 2 after a second: port 1 tone caller ID, port 2 FSK.
        writeConfig("[callers]\n1=4133334444 Inês\n"
                    "[port1]\nfirst_call=1\nsignalling=dtmf\ntalk=5\n"
                    "[port2]\nfirst_call=1\nsignalling=bell202\n");
        // The ini file has to be written by now, in the folder that the base SetUp gave as
        // ConfigPath. The listener is already connected, so it hears events from the start.
        ASSERT_EQ(code(dispid::StartLibrary), 0);
    }
    void runSeconds(double s) { clock->advance(static_cast<std::int64_t>(s * 1000)); }

    std::shared_ptr<ole::IConnectionPoint> point;
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
    std::uint32_t cookie = 0;
};

TEST_F(ControlEvents, RingsAndCallerIdArriveWithTheirArgumentsLastFirst) {
    apply(1);
    // Eight seconds take in the caller ID and the first ring but end before a second ring, hence
    // the counts of exactly one below.
    runSeconds(8);
    const auto rings = sink->of(eventid::OnRingDetected);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0].lastFirst, std::vector{Variant::i2(1)});
    const auto ids = sink->of(eventid::OnCallerID);
    ASSERT_EQ(ids.size(), 1u);
    // The arguments are the port, then the number; reversed, the number is at index 0 and the port
    // at index 1.
    EXPECT_EQ(ids[0].lastFirst, (std::vector{Variant::bstr(u"4133334444"), Variant::i2(1)}));
    // The caller ID came before the first ring, as Brazilian exchanges send it.
    const auto first = std::find_if(sink->calls.begin(), sink->calls.end(), [](auto& c) {
        return c.id == eventid::OnCallerID || c.id == eventid::OnRingDetected;
    });
    EXPECT_EQ(first->id, eventid::OnCallerID);

    std::string digits;
    for (const auto& d : sink->of(eventid::OnDigitDetected)) {
        ASSERT_EQ(d.lastFirst.size(), 2u);
        EXPECT_EQ(d.lastFirst[1], Variant::i2(1));
        // The digit travels as a character code in an I2, so 65 becomes 'A'.
        digits += static_cast<char>(*d.lastFirst[0].asI2());
    }
    EXPECT_EQ(digits, "A4133334444C");
    const auto silences = sink->of(eventid::OnSilenceDetected);
    ASSERT_FALSE(silences.empty());
    for (const auto& s : silences)
        EXPECT_TRUE(s.lastFirst[0] == Variant::i2(0) || s.lastFirst[0] == Variant::i2(1));
    // Port 2 rang too, but nobody monitors it.
    for (const auto& c : sink->calls)
        EXPECT_EQ(c.lastFirst.back(), Variant::i2(1));
}

TEST_F(ControlEvents, TheNameOfAnFskCallerIsThereWhenTheNumberArrives) {
    apply(2);
    ASSERT_EQ(code(dispid::SetFSKDetection, {Variant::i2(2), Variant::i2(1), Variant::i2(0)}), 0);
    std::vector<Variant> names;
    // The name is asked for while the event is still being delivered, which shows that it is
    // stored before listeners are told.
    sink->onCall = [&](const RecordingSink::Call& c) {
        if (c.id == eventid::OnCallerID)
            names.push_back(call(dispid::GetCallerName, {c.lastFirst[1]}).value);
    };
    runSeconds(8);
    // The configuration has Inês, but the name is expected without its accent. The single entry
    // also means that the caller ID was reported once.
    EXPECT_EQ(names, std::vector{Variant::bstr(u"Ines")});
    EXPECT_EQ(call(dispid::GetCallerName, {Variant::i2(2)}).value, Variant::bstr(u"Ines"));
}

TEST_F(ControlEvents, WithoutFskDetectionAnFskCallIsOnlyRinging) {
    apply(2);
    runSeconds(15);
    EXPECT_EQ(sink->of(eventid::OnRingDetected).size(), 3u);
    EXPECT_TRUE(sink->of(eventid::OnCallerID).empty());
}

TEST_F(ControlEvents, PickupRaisesAfterPickupAndTheCallersHangUpLineOff) {
    apply(1);
    runSeconds(5);
    ASSERT_EQ(sink->of(eventid::OnRingDetected).size(), 1u);
    EXPECT_EQ(code(dispid::Pickup, {Variant::i2(1), Variant::i4(100)}), 0);
    runSeconds(0.2);
    ASSERT_EQ(sink->of(eventid::OnAfterPickup).size(), 1u);
    EXPECT_EQ(sink->of(eventid::OnAfterPickup)[0].lastFirst, std::vector{Variant::i2(1)});
    // The call has talk=5, so six more seconds run past the caller's hang-up. The ring count must
    // stay at one, since an answered line stops ringing.
    runSeconds(6);
    EXPECT_EQ(sink->of(eventid::OnRingDetected).size(), 1u);
    ASSERT_EQ(sink->of(eventid::OnLineOff).size(), 1u);
    EXPECT_EQ(code(dispid::HangUp, {Variant::i2(1)}), 0);
}

TEST_F(ControlEvents, AListenerMayCallBackIntoTheControlInsideAnEvent) {
    apply(1);
    std::vector<Variant> names;
    sink->onCall = [&](const RecordingSink::Call& c) {
        if (c.id == eventid::OnCallerID) {
            names.push_back(call(dispid::GetCallerName, {c.lastFirst[1]}).value);
            EXPECT_EQ(code(dispid::HangUp, {c.lastFirst[1]}), 0);
        }
        if (c.id == eventid::OnRingDetected)
            ADD_FAILURE() << "the call was hung up before it rang";
    };
    runSeconds(15); // the next call comes 20 s after the hang-up at the earliest
    // Tone caller ID carries no name, and GetCallerName then gives a single space, not an empty
    // string or the name in the configuration.
    EXPECT_EQ(names, std::vector{Variant::bstr(u" ")});
}

TEST_F(ControlEvents, AListenerMayFinaliseTheLibraryInsideAnEvent) {
    apply(1);
    sink->onCall = [&](const RecordingSink::Call& c) {
        if (c.id == eventid::OnCallerID) {
            EXPECT_EQ(code(dispid::ShutdownLibrary), 0);
        }
    };
    runSeconds(30);
    EXPECT_EQ(get(dispid::DriverEnabled).value, Variant::boolean(false));
    EXPECT_EQ(sink->of(eventid::OnCallerID).size(), 1u);
    EXPECT_TRUE(sink->of(eventid::OnRingDetected).empty());
}

TEST_F(ControlEvents, AListenerMayDisconnectOrReleaseTheControlInsideAnEvent) {
    apply(1);
    auto second = std::make_shared<RecordingSink>();
    std::uint32_t secondCookie = 0;
    ASSERT_EQ(point->advise(second, secondCookie), ole::S_OK);
    // Watches the control without owning it. The test still holds point at the end, so this can
    // expire only if the connection point does not keep the control alive.
    std::weak_ptr<ole::Unknown> weak = control;
    // Whatever event comes first triggers this. Both pointers must go, since either one would keep
    // the object alive.
    sink->onCall = [&](const RecordingSink::Call&) {
        point->unadvise(cookie);
        control.reset();
        dispatch.reset();
    };
    runSeconds(30);
    EXPECT_EQ(sink->calls.size(), 1u);
    // The other listener heard the event in progress; the control then went away.
    EXPECT_EQ(second->calls.size(), 1u);
    EXPECT_TRUE(weak.expired());
    // The clock outlives the control, so a ticker left behind would still be counted here.
    EXPECT_EQ(clock->activeTickers(), 0u);
}

TEST_F(ControlEvents, NoEventsAfterIdleAbort) {
    apply(1);
    // Monitoring stops before the clock has moved, so not even a silence event may be recorded.
    ASSERT_EQ(code(dispid::IdleAbort, {Variant::i2(1)}), 0);
    runSeconds(30);
    EXPECT_TRUE(sink->calls.empty());
}

} // namespace
} // namespace quirofone::control::testing
