#include "platform/vcl/message_box.h"
#include "quirofone_fixture.h"

#include <gmock/gmock.h>
#include <sstream>

namespace {

namespace dispid = quirofone::typelib::dispid;
namespace eventid = quirofone::typelib::eventid;
using ole::Variant;
using ole::VarType;
using quirofone::typelib::kEvents;
using quirofone_testing::QuirofoneTest;
using ::testing::ElementsAre;

std::string show(std::int16_t v) {
    return "i" + std::to_string(v);
}
std::string show(std::int32_t v) {
    return "l" + std::to_string(v);
}
std::string show(const QString& v) {
    return "t" + v.toStdString();
}

// Arguments for an event in their natural order: parameter n gets n+1 (or a text naming it).
std::vector<Variant> argsFor(const quirofone::typelib::Event& event, std::string& expected) {
    std::vector<Variant> args;
    expected = event.name;
    for (std::size_t n = 0; n < event.parameters.size(); ++n) {
        const int value = static_cast<int>(n) + 1;
        switch (event.parameters[n]) {
        case VarType::I2:
            args.push_back(Variant::i2(static_cast<std::int16_t>(value)));
            expected += " " + show(static_cast<std::int16_t>(value));
            break;
        case VarType::I4:
            args.push_back(Variant::i4(100000 + value));
            expected += " " + show(static_cast<std::int32_t>(100000 + value));
            break;
        default:
            args.push_back(Variant::bstr(u"arg" + std::u16string(1, u'0' + value)));
            expected += " " + show(QStringLiteral("arg%1").arg(value));
            break;
        }
    }
    return args;
}

class QuirofoneEvents : public QuirofoneTest {
protected:
    QuirofoneEvents() { qfon->HandleNeeded(); }

    // Puts a recorder in every slot.
    void assignAll() {
#define QUIROFONE_EVENT(Name, Id, ...)                                                             \
    qfon->Name = [this](Tquirofone* sender, const auto&... args) {                                 \
        EXPECT_EQ(sender, qfon.get());                                                             \
        std::string line = #Name;                                                                  \
        ((line += " " + show(args)), ...);                                                         \
        seen.push_back(line);                                                                      \
    };
#include "typelib/quirofone_interface.def"
    }

    std::vector<Variant> lastFirst(const std::vector<Variant>& inOrder) {
        return {inOrder.rbegin(), inOrder.rend()};
    }

    std::vector<std::string> seen;
};

TEST_F(QuirofoneEvents, EveryEventReachesItsOwnSlotWithItsArgumentsInOrder) {
    assignAll();
    for (const auto& event : kEvents) {
        std::string expected;
        const auto args = argsFor(event, expected);
        seen.clear();
        const auto deliveries = control().fireRaw(event.id, lastFirst(args));
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].status, ole::S_OK) << event.name;
        EXPECT_FALSE(deliveries[0].valueReturned) << event.name;
        EXPECT_THAT(seen, ElementsAre(expected)) << event.id;
    }
}

TEST_F(QuirofoneEvents, TheCallerNumberReachesItsHandler) {
    std::vector<std::pair<std::int16_t, QString>> got;
    qfon->OnCallerID = [&](Tquirofone*, std::int16_t Port, const QString& Number) {
        got.emplace_back(Port, Number);
    };
    control().fire(eventid::OnCallerID, {Variant::i2(1), Variant::bstr(u"11987654321")});
    control().fire(eventid::OnCallerID, {Variant::i2(2), Variant::bstr(u"")});
    EXPECT_THAT(got, ElementsAre(std::pair<std::int16_t, QString>{1, QStringLiteral("11987654321")},
                                 std::pair<std::int16_t, QString>{2, QString()}));
}

TEST_F(QuirofoneEvents, IdsOutsideTheTableAreIgnored) {
    assignAll();
    vcl::ScopedRecordingPresenter boxes;
    for (const ole::DispId id : {915, 916, 917, 900, 949, 0, -599, -608}) {
        const auto deliveries = control().fire(id, {Variant::i2(1)});
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].status, ole::S_OK) << id;
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuirofoneEvents, AClickIsNotLookedUpInTheTable) {
    assignAll();
    int clicks = 0;
    qfon->OnClick = [&](QObject*) {
        ++clicks;
    };
    const auto deliveries = control().fire(-600, {});
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(seen.empty());
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, ole::S_OK);
}

TEST_F(QuirofoneEvents, AnEventWithoutAHandlerIsDropped) {
    vcl::ScopedRecordingPresenter boxes;
    int rings = 0;
    qfon->OnRingDetected = [&](Tquirofone*, std::int16_t) {
        ++rings;
    };
    const auto deliveries =
        control().fire(eventid::OnDigitDetected, {Variant::i2(1), Variant::i2(5)});
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, ole::S_OK);
    EXPECT_EQ(rings, 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuirofoneEvents, AFailingHandlerShowsTheErrorBoxAndLaterEventsStillArrive) {
    answer([](const testing_support::InvokeRecord&, Variant&, ole::ExcepInfo& excep) {
        excep.description = u"Porta inválida";
        return ole::DISP_E_EXCEPTION;
    });
    vcl::ScopedRecordingPresenter boxes;
    std::vector<QString> numbers;
    // The handler's own call into the control fails.
    qfon->OnRingDetected = [](Tquirofone* sender, std::int16_t Port) {
        sender->HangUp(Port);
    };
    qfon->OnCallerID = [&](Tquirofone*, std::int16_t, const QString& Number) {
        numbers.push_back(Number);
    };
    const auto failed = control().fire(eventid::OnRingDetected, {Variant::i2(1)});
    control().fire(eventid::OnCallerID, {Variant::i2(1), Variant::bstr(u"5551234")});
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].status, ole::S_OK);
    EXPECT_FALSE(failed[0].valueReturned);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Porta inválida."));
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("telephony_test"));
    EXPECT_EQ(numbers, std::vector<QString>{QStringLiteral("5551234")});
}

TEST_F(QuirofoneEvents, ArgumentsThatDoNotMatchTheTableDropTheEvent) {
    assignAll();
    const std::vector<std::pair<const char*, std::vector<Variant>>> cases{
        {"none", {}},
        {"one too many", {Variant::i2(1), Variant::i2(2)}},
        {"32 bits for 16", {Variant::i4(1)}},
        {"text for a number", {Variant::bstr(u"1")}},
        {"Boolean for a number", {Variant::boolean(true)}},
        {"nothing for a number", {Variant()}},
    };
    for (const auto& [what, args] : cases) {
        const auto deliveries = control().fireRaw(eventid::OnRingDetected, args);
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].status, ole::S_OK) << what;
    }
    // A text where the number is expected, and the other way round, in a two-argument event.
    control().fire(eventid::OnCallerID, {Variant::bstr(u"1"), Variant::i2(1)});
    EXPECT_TRUE(seen.empty());
}

TEST_F(QuirofoneEvents, AnEventRaisedDuringAHandlersCallIsDeliveredAtOnce) {
    answer([this](const testing_support::InvokeRecord& call, Variant& result, ole::ExcepInfo&) {
        if (call.id == dispid::Pickup)
            control().fire(eventid::OnAfterPickup, {call.args.back()});
        result = Variant::i2(0);
        return ole::S_OK;
    });
    std::vector<std::string> order;
    qfon->OnRingDetected = [&](Tquirofone* sender, std::int16_t Port) {
        order.push_back("ring " + std::to_string(Port));
        sender->Pickup(Port, 100);
        order.push_back("picked up");
    };
    qfon->OnAfterPickup = [&](Tquirofone*, std::int16_t Port) {
        order.push_back("after pickup " + std::to_string(Port));
    };
    control().fire(eventid::OnRingDetected, {Variant::i2(2)});
    EXPECT_THAT(order, ElementsAre("ring 2", "after pickup 2", "picked up"));
}

TEST_F(QuirofoneEvents, AfterDestructionTheListenerIsDisconnected) {
    assignAll();
    const auto kept = fake.control();
    qfon.reset();
    EXPECT_FALSE(kept->eventSinkConnected());
    EXPECT_TRUE(kept->fire(eventid::OnRingDetected, {Variant::i2(1)}).empty());
}

} // namespace
