/*
 * Tests how events fired by the fake control reach the handlers of a Tquirofone. The tests put
 * handlers on the host, fire an id with arguments through control(), then check what the handlers
 * recorded, the status given back to the control and, where an error could surface, the recorded
 * message boxes. Table events are recorded as text lines in `seen` by the handlers of assignAll().
 * fire() takes arguments in their natural order, while fireRaw() takes them last first, as OLE
 * dispatch calls carry them.
 */
#include "platform/vcl/message_box.h"
#include "quirofone_fixture.h"

#include <algorithm>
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

// The leading letter tells which overload was chosen, so the recorded lines compare types as well
// as values: a 16-bit 5 is "i5", a 32-bit 5 is "l5".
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
        // Each position gets its own value, so swapped arguments show. A 16-bit first parameter
        // gives "i1", a 32-bit second one "l100002" and a text third one "targ3".
        const int value = static_cast<int>(n) + 1;
        switch (event.parameters[n]) {
        case VarType::I2:
            args.push_back(Variant::i2(static_cast<std::int16_t>(value)));
            expected += " " + show(static_cast<std::int16_t>(value));
            break;
        case VarType::I4:
            // Beyond the 16-bit range on purpose: cut to 16 bits on the way, 100001 would arrive
            // as -31071 and the comparison would fail.
            args.push_back(Variant::i4(100000 + value));
            expected += " " + show(static_cast<std::int32_t>(100000 + value));
            break;
        default:
            // Types other than I2 and I4 are treated as text. The number is added as a single
            // character, which works for values up to 9, so for events of at most nine parameters.
            args.push_back(Variant::bstr(u"arg" + std::u16string(1, u'0' + value)));
            expected += " " + show(QStringLiteral("arg%1").arg(value));
            break;
        }
    }
    return args;
}

class QuirofoneEvents : public QuirofoneTest {
protected:
    // The tests of this fixture start with the handle created. A test that replaces qfon with a
    // host of its own has to call HandleNeeded() on that one too.
    QuirofoneEvents() { qfon->HandleNeeded(); }

    // Puts a recorder in every slot.
    void assignAll() {
// The .def file is expanded with this definition, one assignment for each event entry. `args`
// takes the types the slot declares and the fold appends them in order, so port 1 and digit 5 are
// recorded as "OnDigitDetected i1 i5".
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
        // Emptied before each event, so that the match on exactly one line also proves that no
        // other slot was called.
        seen.clear();
        const auto deliveries = control().fireRaw(event.id, lastFirst(args));
        // One connected host means one delivery. ASSERT stops the test here, because the checks
        // below index the first element.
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
    // An empty text is a valid number and still reaches the handler. QString's comparison does not
    // tell a null string from an empty one, so QString() matches either.
    control().fire(eventid::OnCallerID, {Variant::i2(2), Variant::bstr(u"")});
    EXPECT_THAT(got, ElementsAre(std::pair<std::int16_t, QString>{1, QStringLiteral("11987654321")},
                                 std::pair<std::int16_t, QString>{2, QString()}));
}

TEST_F(QuirofoneEvents, IdsOutsideTheTableAreIgnored) {
    assignAll();
    vcl::ScopedRecordingPresenter boxes;
    // These ids have no entry in the table, yet the control is answered S_OK: an unknown event is
    // dropped, not reported as an error. With the recorders assigned, a wrong match would leave a
    // line in `seen`.
    for (const ole::DispId id : {915, 916, 917, 900, 949, 0, -599, -608}) {
        const auto deliveries = control().fire(id, {Variant::i2(1)});
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].status, ole::S_OK) << id;
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(boxes.boxes().empty());
}

// Tquirofone with one change to its record: the click's id in OnRingDetected's entry, so that a
// click looked up in the table would reach the ring handler instead of the host's own.
class ClickInTheTable : public Tquirofone {
public:
    // The initialisers depend on the order of the members: record_ copies *own_, and ids_ copies
    // the array that record_ still points to. Only the copy is then changed and the record pointed
    // at it, so the original id array stays as it was.
    explicit ClickInTheTable(QWidget* parent)
        : Tquirofone(parent)
        , own_(controlDataRecord())
        , record_(*own_)
        , ids_(record_.eventDispIds, record_.eventDispIds + record_.eventCount) {
        const auto ring = std::find(ids_.begin(), ids_.end(), eventid::OnRingDetected);
        *ring = vcl::stdevent::Click;
        record_.eventDispIds = ids_.data();
        setControlDataRecord(&record_);
    }
    // Puts the original record back before the base destructor runs. By then record_ and ids_ are
    // already destroyed, and the base would otherwise be left with a pointer into them.
    ~ClickInTheTable() override { setControlDataRecord(const_cast<vcl::TControlData*>(own_)); }

private:
    const vcl::TControlData* own_;
    vcl::TControlData record_;
    std::vector<ole::DispId> ids_;
};

// The standard events go to the host's notifications without a look at the table, even where
// the table has their id.
TEST_F(QuirofoneEvents, AClickIsNotLookedUpInTheTable) {
    vcl::ScopedRecordingPresenter boxes;
    // The fixture's own object goes first, so that control() gives the control of `host` and the
    // delivery counted below is its own.
    qfon.reset();
    ClickInTheTable host(&panel);
    host.HandleNeeded();
    int clicks = 0;
    int rings = 0;
    host.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &host);
        ++clicks;
    };
    host.OnRingDetected = [&](Tquirofone*, std::int16_t) {
        ++rings;
    };

    // The single 16-bit argument is one that OnRingDetected would accept. If the click were looked
    // up in the table, the ring handler would therefore run and show in `rings`, rather than fail
    // on its arguments.
    const auto deliveries = control().fire(vcl::stdevent::Click, {Variant::i2(1)});
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, ole::S_OK);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(rings, 0);
    // The ring's own id is no longer in this table: not found, so dropped.
    control().fire(eventid::OnRingDetected, {Variant::i2(1)});
    EXPECT_EQ(rings, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(QuirofoneEvents, EachStandardEventReachesItsOwnNotificationAndNoSlot) {
    assignAll();
    std::vector<std::string> notified;
    qfon->OnClick = [&](QObject*) {
        notified.push_back("click");
    };
    qfon->OnDblClick = [&](QObject*) {
        notified.push_back("dblclick");
    };
    // The returned lambda outlives this call, so it copies the name pointer; `notified` lives
    // until the end of the test and can be held by reference. `mouse` below works the same way.
    const auto key = [&notified](const char* name) {
        return [&notified, name](QObject*, std::int16_t k, std::int16_t shift) {
            notified.push_back(std::string(name) + " " + std::to_string(k) + " " +
                               std::to_string(shift));
        };
    };
    qfon->OnKeyDown = key("keydown");
    qfon->OnKeyUp = key("keyup");
    // A key press carries the key alone, with no shift state, so key() does not fit its signature.
    qfon->OnKeyPress = [&](QObject*, std::int16_t k) {
        notified.push_back("keypress " + std::to_string(k));
    };
    const auto mouse = [&notified](const char* name) {
        return [&notified, name](QObject*, std::int16_t b, std::int16_t shift, std::int32_t x,
                                 std::int32_t y) {
            notified.push_back(std::string(name) + " " + std::to_string(b) + " " +
                               std::to_string(shift) + " " + std::to_string(x) + " " +
                               std::to_string(y));
        };
    };
    qfon->OnMouseDown = mouse("mousedown");
    qfon->OnMouseMove = mouse("mousemove");
    qfon->OnMouseUp = mouse("mouseup");

    using namespace vcl::stdevent;
    // The arguments differ from event to event, as with the positions 10/20, 11/21 and 12/22, so a
    // notification that received another one's values would show in the list.
    control().fire(Click, {});
    control().fire(DblClick, {});
    control().fire(KeyDown, {Variant::i2(13), Variant::i2(1)});
    control().fire(KeyPress, {Variant::i2(65)});
    control().fire(KeyUp, {Variant::i2(13), Variant::i2(0)});
    control().fire(MouseDown, {Variant::i2(1), Variant::i2(0), Variant::i4(10), Variant::i4(20)});
    control().fire(MouseMove, {Variant::i2(0), Variant::i2(2), Variant::i4(11), Variant::i4(21)});
    control().fire(MouseUp, {Variant::i2(1), Variant::i2(0), Variant::i4(12), Variant::i4(22)});
    EXPECT_THAT(notified,
                ElementsAre("click", "dblclick", "keydown 13 1", "keypress 65", "keyup 13 0",
                            "mousedown 1 0 10 20", "mousemove 0 2 11 21", "mouseup 1 0 12 22"));
    EXPECT_TRUE(seen.empty());
}

// Without its handler the digit event is found and dropped: it reaches no other slot. With a
// handler it is the digit's own slot that gets it.
TEST_F(QuirofoneEvents, AnEventWithoutAHandlerIsDropped) {
    vcl::ScopedRecordingPresenter boxes;
    assignAll();
    qfon->OnDigitDetected = nullptr;
    const auto deliveries =
        control().fire(eventid::OnDigitDetected, {Variant::i2(1), Variant::i2(5)});
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, ole::S_OK);
    EXPECT_THAT(seen, ElementsAre());
    EXPECT_TRUE(boxes.boxes().empty());

    // Fills the emptied slot again. `seen` was empty until now, so the one line expected below
    // comes from the second firing.
    assignAll();
    control().fire(eventid::OnDigitDetected, {Variant::i2(1), Variant::i2(5)});
    EXPECT_THAT(seen, ElementsAre("OnDigitDetected i1 i5"));
}

TEST_F(QuirofoneEvents, AFailingHandlerShowsTheErrorBoxAndLaterEventsStillArrive) {
    // Makes the handler's HangUp() fail, which throws out of the handler. The exception has to
    // stop on the host's side: the control still gets S_OK, and the user gets the text in a box.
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
    // The control's text has no full stop; the box adds one.
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Porta inválida."));
    EXPECT_EQ(boxes.boxes()[0].caption, QStringLiteral("telephony_test"));
    EXPECT_EQ(numbers, std::vector<QString>{QStringLiteral("5551234")});
}

TEST_F(QuirofoneEvents, ArgumentsThatDoNotMatchTheTableDropTheEvent) {
    assignAll();
    // OnRingDetected takes one 16-bit number, and each case departs from that in count or type. No
    // conversion is tried even where the value would fit: a 32-bit 1 is refused for a 16-bit
    // parameter.
    const std::vector<std::pair<const char*, std::vector<Variant>>> cases{
        {"none", {}},
        {"one too many", {Variant::i2(1), Variant::i2(2)}},
        {"32 bits for 16", {Variant::i4(1)}},
        {"text for a number", {Variant::bstr(u"1")}},
        {"Boolean for a number", {Variant::boolean(true)}},
        {"nothing for a number", {Variant()}},
    };
    for (const auto& [what, args] : cases) {
        // The lists can go in raw without being reversed: they hold at most one argument, or are
        // wrong by their count in either order.
        const auto deliveries = control().fireRaw(eventid::OnRingDetected, args);
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_EQ(deliveries[0].status, ole::S_OK) << what;
    }
    // A text where the number is expected, and the other way round, in a two-argument event.
    control().fire(eventid::OnCallerID, {Variant::bstr(u"1"), Variant::i2(1)});
    // `seen` is not cleared between the cases, so one check at the end catches a line left by any
    // of them.
    EXPECT_TRUE(seen.empty());
}

TEST_F(QuirofoneEvents, AnEventRaisedDuringAHandlersCallIsDeliveredAtOnce) {
    answer([this](const testing_support::InvokeRecord& call, Variant& result, ole::ExcepInfo&) {
        // Fires the second event from inside the answer to Pickup(), before that call returns to
        // the ring handler. Recorded arguments are last first, so back() is the first parameter:
        // for Pickup(2, 100) the list is 100, 2 and the port is 2.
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
    // The nested event stands between the two entries of the ring handler. Had it been queued
    // until that handler ended, "after pickup 2" would come last.
    EXPECT_THAT(order, ElementsAre("ring 2", "after pickup 2", "picked up"));
}

TEST_F(QuirofoneEvents, AfterDestructionTheListenerIsDisconnected) {
    assignAll();
    // Taken before the reset, because the control has to be asked about its listener once the host
    // is gone.
    const auto kept = fake.control();
    qfon.reset();
    EXPECT_FALSE(kept->eventSinkConnected());
    // No listener gives an empty list of deliveries, where a connected host gives one with a
    // status.
    EXPECT_TRUE(kept->fire(eventid::OnRingDetected, {Variant::i2(1)}).empty());
}

} // namespace
