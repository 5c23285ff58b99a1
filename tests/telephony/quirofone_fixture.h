/*
 * Gives the telephony tests a Tquirofone whose calls and events run against a fake control. The
 * fake is registered under the class id and the object is then created on a panel; tests script
 * replies through answer(), fire events through control() and read recorded calls through
 * lastCall().
 */
#pragma once

#include "fake_control.h"
#include "qstring_printer.h"
#include "quirofone_ids.h"
#include "telephony/quirofoneLib_TLB.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace quirofone_testing {

inline testing_support::FakeControlConfig quirofoneConfig() {
    testing_support::FakeControlConfig c;
    c.eventIid = ole::Guid::fromString(quirofone::ids::kEventsIid);
    c.dispatchIid = ole::Guid::fromString(quirofone::ids::kDispatchIid);
    c.extent = {32, 32};
    return c;
}

// A Tquirofone on a panel, its control a fake registered under the control's class id.
class QuirofoneTest : public ::testing::Test {
protected:
    explicit QuirofoneTest(testing_support::FakeControlConfig config = quirofoneConfig())
        : fake(ole::Guid::fromString(quirofone::ids::kClassId), std::move(config))
        , qfon(std::make_unique<Tquirofone>(&panel)) {}

    testing_support::FakeControl& control() { return *fake.control(); }
    const testing_support::InvokeRecord& lastCall() {
        EXPECT_FALSE(fake.calls().empty());
        return fake.calls().back();
    }
    void answer(testing_support::InvokeAnswer a) { fake.shared().answer = std::move(a); }

    // The order of these members matters: the class must be registered before qfon is built, or
    // its constructor throws, and qfon must go before its parent panel.
    testing_support::FakeControlRegistration fake;
    QWidget panel;
    std::unique_ptr<Tquirofone> qfon;
};

} // namespace quirofone_testing
