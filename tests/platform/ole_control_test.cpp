/*
 * Runs a control host against a fake control that journals the steps asked of it, and compares the
 * journal with the expected order. Constructing a TestHost creates the control; set-up (load,
 * connect, notify) waits until HandleNeeded or a property access, and activation in place comes
 * with HandleNeeded or showing. Events fired by the fake travel through the host's listener to the
 * static record function or, for standard ids, to the host's own notification handlers. TestHost's
 * settings are static and shared by its instances, so tests that change them must reset them.
 */
#include "fake_control.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/message_box.h"
#include "platform/vcl/ole_control.h"
#include "qstring_printer.h"

#include <QWidget>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing_support::FakeControlConfig;
using testing_support::FakeControlRegistration;

const ole::Guid kClass = ole::Guid::fromString("{C0000001-0000-4000-8000-000000000001}");
const ole::Guid kEvents = ole::Guid::fromString("{C0000002-0000-4000-8000-000000000001}");
const ole::Guid kInterface = ole::Guid::fromString("{C0000003-0000-4000-8000-000000000001}");

// Two events, the first id twice: the first entry with an id gives the slot. The standard
// click and mouse-up ids are listed too, so that a lookup of them would show.
constexpr ole::DispId kTable[] = {501, 502, 501, -600, -607};

// One event as the slot function received it: entry is the position in kTable, not the event's id,
// and the arguments are copied because a span does not own them.
struct Delivered {
    const vcl::TOleControl* host;
    int entry;
    std::vector<ole::Variant> args;
};

// A minimal host of its own class, recording what the host hands to its slots.
class TestHost : public vcl::TOleControl {
public:
    // One record serves all hosts of the class. Its instanceCount is what the creation and
    // lifetime tests compare before and after.
    static inline vcl::TControlData data{};
    static inline bool failDelivery = false;
    // The handler behind every slot, after the delivery is recorded; it may call back into the
    // control, or destroy the host.
    static inline std::function<void(TestHost&, int entry)> onDelivery;

    explicit TestHost(QWidget* parent = nullptr)
        : vcl::TOleControl(parent) {
        // Called from this constructor, CreateControl makes its virtual calls with TestHost's
        // overrides in place. If it throws, the base and the members are torn down, but no
        // TestHost destructor runs.
        CreateControl();
    }

    std::vector<Delivered> delivered;

    using vcl::TOleControl::GetProperty;
    using vcl::TOleControl::SetProperty;

protected:
    // Fills the shared record and hands its address to the host. The record and kTable have static
    // storage, so the pointers stay valid for as long as a host may use them. eventCount is taken
    // from the table: five entries, with the repeated 501 counted.
    void InitControlData() override {
        data.classId = kClass;
        data.eventIid = kEvents;
        data.eventCount = static_cast<int>(std::size(kTable));
        data.eventDispIds = kTable;
        data.version = vcl::kControlDataVersionEventSlots;
        data.invokeEvent = &record;
        setControlDataRecord(&data);
    }

private:
    // Stands behind the slots. A failing delivery throws before anything is recorded, so it leaves
    // no entry in delivered. The handler runs last because it may delete the host: after it
    // returns, neither the host nor a member of it is touched, and the function returns a
    // constant.
    static bool record(vcl::TOleControl& host, int entry, std::span<const ole::Variant> args) {
        if (failDelivery)
            throw vcl::EOleSysError(QString(), ole::E_FAIL);
        static_cast<TestHost&>(host).delivered.push_back(
            Delivered{&host, entry, std::vector<ole::Variant>(args.begin(), args.end())});
        if (onDelivery)
            onDelivery(static_cast<TestHost&>(host), entry);
        return true;
    }
};

// The usual behaviour of the fake, from which tests depart by changing fields. The extent of 120
// by 40 differs from the geometry a host is given, so that taking over the control's size shows.
FakeControlConfig config() {
    FakeControlConfig c;
    c.eventIid = kEvents;
    c.dispatchIid = kInterface;
    c.extent = {120, 40};
    return c;
}

// Copies the steps journalled after the first from entries. Callers pass a size read earlier from
// the same journal, which has to be at least that long for the range to be valid.
std::vector<std::string> since(const std::vector<std::string>& journal, std::size_t from) {
    return {journal.begin() + static_cast<std::ptrdiff_t>(from), journal.end()};
}

TEST(OleControlCreation, AsksForWhatItNeedsInOrder) {
    struct Case {
        const char* what;
        std::uint32_t misc;
        bool parented;
        std::vector<std::string> journal;
    };
    // The site-first status bit moves setClientSite ahead of the stream query; without it, the
    // site comes after getExtent. A host without a parent has no site to give yet, so that step is
    // absent.
    const std::vector<Case> cases{
        {"parented",
         0,
         true,
         {"create", "getMiscStatus", "query IPersistStreamInit", "getExtent", "setClientSite"}},
        {"site first",
         ole::olemisc::SetClientSiteFirst,
         true,
         {"create", "getMiscStatus", "setClientSite", "query IPersistStreamInit", "getExtent"}},
        {"no parent yet",
         0,
         false,
         {"create", "getMiscStatus", "query IPersistStreamInit", "getExtent"}},
    };
    for (const auto& c : cases) {
        auto cfg = config();
        cfg.miscStatus = c.misc;
        FakeControlRegistration fake(kClass, cfg);
        // Declared before the host, so destroyed after it: a QWidget deletes its remaining
        // children, and the host on the stack must not be one of them.
        QWidget panel;
        TestHost host(c.parented ? &panel : nullptr);
        EXPECT_EQ(fake.journal(), c.journal) << c.what;
        EXPECT_FALSE(host.isSetUp()) << c.what;
    }
}

TEST(OleControlCreation, TheSiteIsGivenWhenPlacedOnAParent) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    TestHost host;
    EXPECT_EQ(fake.control()->site(), nullptr);
    host.setParent(&panel);
    ASSERT_NE(fake.control()->site(), nullptr);
    // The site's window is the host's parent.
    const auto inPlace = ole::query<ole::IOleInPlaceSite>(fake.control()->site());
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(inPlace->window(), static_cast<QWidget*>(&panel));
    EXPECT_EQ(ole::query<ole::IDispatch>(fake.control()->site()), nullptr);
}

TEST(OleControlCreation, FailuresRaiseTheOleErrorOfTheStatus) {
    struct Case {
        const char* what;
        bool registered;
        std::function<void(FakeControlConfig&)> configure;
        ole::HResult code;
        QString text;
    };
    const std::vector<Case> cases{
        {"not registered", false, [](FakeControlConfig&) {}, ole::REGDB_E_CLASSNOTREG,
         QStringLiteral("Class not registered")},
        {"refuses", true, [](FakeControlConfig& c) { c.refuseCreation = true; },
         ole::CLASS_E_CLASSNOTAVAILABLE,
         QStringLiteral("ClassFactory cannot supply requested class")},
        {"no OLE object", true, [](FakeControlConfig& c) { c.answersOleObject = false; },
         ole::E_NOINTERFACE, QStringLiteral("No such interface supported")},
        {"no status bits", true, [](FakeControlConfig& c) { c.miscStatusStatus = ole::E_FAIL; },
         ole::E_FAIL, QStringLiteral("Unspecified error")},
        {"no stream persistence", true,
         [](FakeControlConfig& c) { c.answersPersistStream = false; }, ole::E_NOINTERFACE,
         QStringLiteral("No such interface supported")},
        {"no size", true, [](FakeControlConfig& c) { c.extentStatus = ole::E_UNEXPECTED; },
         ole::E_UNEXPECTED, QStringLiteral("Catastrophic failure")},
    };
    for (const auto& c : cases) {
        auto cfg = config();
        c.configure(cfg);
        // Left empty for the first case, which keeps the class unregistered; a plain object would
        // always register it.
        std::optional<FakeControlRegistration> fake;
        if (c.registered)
            fake.emplace(kClass, cfg);
        // Read before the attempt, since other tests share the count. Equality afterwards shows
        // that a host whose constructor threw is no longer counted.
        const int before = TestHost::data.instanceCount;
        try {
            TestHost host;
            ADD_FAILURE() << c.what << ": created";
        } catch (const vcl::EOleSysError& e) {
            EXPECT_EQ(e.errorCode(), c.code) << c.what;
            EXPECT_EQ(e.message(), c.text) << c.what;
        }
        EXPECT_EQ(TestHost::data.instanceCount, before) << c.what;
    }
}

TEST(OleControlSetUp, OnFirstNeedLoadsConnectsAndActivatesInOrder) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    TestHost host(&panel);
    // The size is set apart from the control's extent: after set-up the position 136, 40 remains
    // while the size 32 by 32 gives way to 120 by 40, and activation gets the combined rectangle.
    host.setGeometry(136, 40, 32, 32);
    // The explicit length carries the block past its zero byte, where a C string would end.
    const QByteArray state("\x01\x02\x00\xFF stored", 10);
    host.setControlData(state);
    const auto created = fake.journal().size();

    host.HandleNeeded();

    // The state goes in before the listeners are connected, and the size is read before the verb
    // that activates, which needs the rectangle. The in-place object is asked for after that verb.
    EXPECT_THAT(since(fake.journal(), created),
                ElementsAre("load", "query IOleControl", "query IDispatch", "advise property sink",
                            "advise event sink", "onAmbientPropertyChange -1", "getExtent",
                            "doVerb -5", "query IOleInPlaceObject"));
    EXPECT_EQ(fake.shared().loaded, std::vector<std::uint8_t>(state.begin(), state.end()));
    EXPECT_TRUE(host.heldControlData().isEmpty());
    EXPECT_EQ(host.size(), QSize(120, 40));
    EXPECT_TRUE(host.isInPlaceActive());
    EXPECT_EQ(fake.control()->activatedUnder(), static_cast<QWidget*>(&panel));
    EXPECT_EQ(fake.control()->activatedAt(), (ole::Rect{136, 40, 120, 40}));

    // Once only: neither a second request nor a property access sets up again.
    const auto afterSetUp = fake.journal().size();
    host.HandleNeeded();
    // Property calls are kept in calls(), apart from the journal, so an unchanged journal size
    // means no set-up step was repeated.
    host.GetProperty(7);
    EXPECT_EQ(fake.journal().size(), afterSetUp);
}

TEST(OleControlSetUp, APropertyAccessSetsUpWithoutActivating) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    TestHost host(&panel);
    // Set as text through the Qt property and held as bytes: 0a0b becomes 0x0a, 0x0b.
    host.setProperty("ControlData", QStringLiteral("0a0b"));
    EXPECT_EQ(host.heldControlData(), QByteArray("\x0a\x0b"));
    // This access is enough to load the state and set the control up, but activation is left to
    // HandleNeeded or to showing.
    host.GetProperty(8);
    EXPECT_TRUE(host.isSetUp());
    EXPECT_EQ(fake.shared().loaded, (std::vector<std::uint8_t>{0x0a, 0x0b}));
    EXPECT_FALSE(host.isInPlaceActive());
    EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "doVerb -5"), 0);
}

// The stored state as a form description carries it: two hexadecimal digits a byte, in
// either case. Anything else is refused at set-up, with nothing loaded, at every attempt.
TEST(OleControlSetUp, AStoredStateTextThatIsNotHexIsRefusedAtSetUp) {
    struct Case {
        const char* text;
        const char* fault; // null: taken
        std::vector<std::uint8_t> loaded;
    };
    // Faults name characters counted from 1, and the length is checked first: 0a 0b has five
    // characters, so it is reported as odd although it also holds a space. In 0x0a the count of
    // four is even, so the x at position 2 is named. The accented letter takes two bytes in UTF-8
    // but counts as one character, which keeps that text at four.
    const std::vector<Case> cases{
        {"0A0b", nullptr, {0x0a, 0x0b}},
        {"ff00", nullptr, {0xff, 0x00}},
        {"0a0", "Invalid control data: an odd number of hexadecimal digits (3)", {}},
        {"0a0g", "Invalid control data: 'g' at position 4 is not a hexadecimal digit", {}},
        {"0a 0b", "Invalid control data: an odd number of hexadecimal digits (5)", {}},
        {"0a0b  ", "Invalid control data: ' ' at position 5 is not a hexadecimal digit", {}},
        {"0x0a", "Invalid control data: 'x' at position 2 is not a hexadecimal digit", {}},
        {"0\u00e90a",
         "Invalid control data: '\u00e9' at position 2 is not a hexadecimal digit",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeControlRegistration fake(kClass, config());
        QWidget panel;
        TestHost host(&panel);
        host.setProperty("ControlData", QString::fromUtf8(c.text));
        const auto created = fake.journal().size();
        if (!c.fault) {
            EXPECT_NO_THROW(host.HandleNeeded());
            EXPECT_EQ(fake.shared().loaded, c.loaded);
            continue;
        }
        // The second attempt shows that the refusal is remembered: a retry must not fall through
        // to starting the control as new.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                host.HandleNeeded();
                ADD_FAILURE() << "set up";
            } catch (const vcl::EOleError& e) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.fault));
            }
        }
        EXPECT_FALSE(host.isSetUp());
        EXPECT_TRUE(since(fake.journal(), created).empty()) << "nothing reaches the control";
        EXPECT_TRUE(host.heldControlData().isEmpty());
    }
}

TEST(OleControlSetUp, WithoutStoredStateTheControlStartsNew) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    TestHost host(&panel);
    host.HandleNeeded();
    EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "initNew"), 1);
    EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "load"), 0);
}

TEST(OleControlSetUp, ARefusedStateRaisesTheControlsDescription) {
    auto cfg = config();
    cfg.loadStatus = ole::E_INVALIDARG;
    cfg.loadErrorDescription = u"Stored state too short.";
    FakeControlRegistration fake(kClass, cfg);
    QWidget panel;
    TestHost host(&panel);
    const QByteArray block("\x01\x00\x02", 3);
    host.setControlData(block);
    // The held state is kept through a refusal, so every later need tries the same block again.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        try {
            host.HandleNeeded();
            ADD_FAILURE() << "set up";
        } catch (const vcl::EOleException& e) {
            // The exception drops the full stop that ends the control's description.
            EXPECT_EQ(e.message(), QStringLiteral("Stored state too short"));
            EXPECT_EQ(e.errorCode(), ole::E_INVALIDARG);
        }
        EXPECT_FALSE(host.isSetUp());
        EXPECT_EQ(host.heldControlData(), block);
        EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "load"), attempt);
        EXPECT_EQ(fake.shared().loaded, std::vector<std::uint8_t>(block.begin(), block.end()));
        EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "initNew"), 0);
        EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "advise event sink"), 0);
        // Emptied so that the next pass compares bytes from its own load and not the ones left
        // over from this one.
        fake.shared().loaded.clear();
    }
}

TEST(OleControlSetUp, AControlWithoutConnectionPointsIsSetUpSilently) {
    struct Case {
        bool container;
        bool eventPoint;
        bool refuses;
        std::vector<std::string> advised;
    };
    // From no connection points at all, through a missing event point, to an event point that
    // refuses. The property sink is connected in the last two, which shows that one failed
    // connection does not undo the other.
    const std::vector<Case> cases{
        {false, false, false, {}},
        {true, false, false, {"advise property sink"}},
        {true, true, true, {"advise property sink", "advise event sink refused"}},
    };
    for (const auto& c : cases) {
        auto cfg = config();
        cfg.hasConnectionPoints = c.container;
        cfg.hasEventConnectionPoint = c.eventPoint;
        cfg.refusesEventConnection = c.refuses;
        FakeControlRegistration fake(kClass, cfg);
        QWidget panel;
        TestHost host(&panel);
        EXPECT_NO_THROW(host.HandleNeeded());
        std::vector<std::string> advised;
        for (const auto& entry : fake.journal())
            if (entry.starts_with("advise"))
                advised.push_back(entry);
        EXPECT_EQ(advised, c.advised);
        EXPECT_FALSE(fake.control()->eventSinkConnected());
        EXPECT_TRUE(fake.control()->fire(501, {}).empty());
    }
}

TEST(OleControlSetUp, ARefusedRequiredInterfaceRaisesTheOleErrorAndActivatesNothing) {
    struct Case {
        const char* what;
        std::function<void(FakeControlConfig&)> configure;
    };
    const std::vector<Case> cases{
        {"IOleControl",
         [](FakeControlConfig& c) {
             c.answersOleControl = false;
         }},
        {"IDispatch",
         [](FakeControlConfig& c) {
             c.answersOwnDispatch = false;
         }},
    };
    for (const auto& c : cases) {
        auto cfg = config();
        c.configure(cfg);
        FakeControlRegistration fake(kClass, cfg);
        QWidget panel;
        TestHost host(&panel);
        // Both ways into set-up are tried on the same host, the second after the first has failed:
        // it must raise the error again and not find a host that looks set up.
        for (const auto& need : std::vector<std::function<void()>>{[&] { host.HandleNeeded(); },
                                                                   [&] {
                                                                       host.GetProperty(41);
                                                                   }}) {
            try {
                need();
                ADD_FAILURE() << c.what << ": set up";
            } catch (const vcl::EOleSysError& e) {
                EXPECT_EQ(e.errorCode(), ole::E_NOINTERFACE) << c.what;
                EXPECT_EQ(e.message(), QStringLiteral("No such interface supported")) << c.what;
            }
        }
        EXPECT_FALSE(host.isSetUp()) << c.what;
        EXPECT_TRUE(fake.calls().empty()) << c.what;
        EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "doVerb -5"), 0)
            << c.what;
    }
}

// A control that raises events while it is set up, whose handlers call back into it.
class OleControlReentrantSetUp : public ::testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early; a handler left behind would be called by the
    // hosts of later tests.
    void TearDown() override { TestHost::onDelivery = nullptr; }

    static long count(const FakeControlRegistration& fake, const std::string& step) {
        return std::count(fake.journal().begin(), fake.journal().end(), step);
    }
};

// The call back finds the set-up under way: it does not set up again, so the listener is
// connected once and every later event arrives once; the control is told once of its ambient
// properties, even when the event comes from inside that notification.
TEST_F(OleControlReentrantSetUp, AHandlerCallingBackNeitherSetsUpAgainNorConnectsTwice) {
    for (const char* step :
         {"advise event sink", "onAmbientPropertyChange -1", "load", "getExtent"}) {
        SCOPED_TRACE(step);
        FakeControlRegistration fake(kClass, config());
        QWidget panel;
        TestHost host(&panel);
        host.setControlData(QByteArray("\x01\x02", 2));
        int raised = 0;
        // Installed after the host is constructed, because getExtent is also a creation step and
        // must not fire the event there. The fake calls it at its steps, so the event arises
        // inside the host's own request.
        fake.shared().onStep = [&](const std::string& at) {
            // Bounded, so that a host that recursed fails here instead of overflowing.
            if (at == step && raised < 5) {
                ++raised;
                fake.control()->fire(501, {});
            }
        };
        // The call back into the control: a property read, which would begin set-up if the host
        // did not know it was already under way.
        TestHost::onDelivery = [](TestHost& h, int) {
            h.GetProperty(155);
        };

        host.HandleNeeded();

        EXPECT_TRUE(host.isSetUp());
        EXPECT_TRUE(host.isInPlaceActive());
        // In the set-up order load precedes the connection of the event sink, so an event raised
        // there finds no listener and the handler never makes its property call. The other three
        // steps find the listener in place, including the advise step itself.
        const bool connected = std::string(step) != "load";
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(count(fake, "load"), 1);
        EXPECT_EQ(count(fake, "advise event sink"), 1);
        EXPECT_EQ(count(fake, "advise property sink"), 1);
        EXPECT_EQ(count(fake, "onAmbientPropertyChange -1"), 1);
        EXPECT_EQ(count(fake, "doVerb -5"), 1);
        // Before the listener is connected the event reaches nobody.
        EXPECT_EQ(host.delivered.size(), connected ? 1u : 0u);
        ASSERT_EQ(fake.calls().size(), connected ? 1u : 0u);
        if (connected) {
            EXPECT_EQ(fake.calls()[0].id, 155);
            EXPECT_EQ(fake.calls()[0].via, "control");
        }

        // With handler and hook gone and the list emptied, a plain event tells how many listeners
        // are connected: a second connection would deliver it twice.
        TestHost::onDelivery = nullptr;
        fake.shared().onStep = nullptr;
        host.delivered.clear();
        fake.control()->fire(502, {});
        EXPECT_EQ(host.delivered.size(), 1u) << "each event once";
    }
}

// A handler that destroys the host while the control is set up or activated: the set-up stops
// with the platform's error and touches nothing of the host, which disconnected and closed the
// control (kept alive until its own call returned).
TEST_F(OleControlReentrantSetUp, AHostDestroyedByAHandlerDuringItsSetUpUnwinds) {
    for (const char* step :
         {"advise event sink", "onAmbientPropertyChange -1", "getExtent", "doVerb -5"}) {
        SCOPED_TRACE(step);
        FakeControlRegistration fake(kClass, config());
        QWidget panel;
        // Owned by the panel, not by a smart pointer, since the handler deletes it; if the handler
        // did not run, the panel would clean it up. The pointer dangles once the handler has run.
        auto* host = new TestHost(&panel);
        bool raised = false;
        fake.shared().onStep = [&](const std::string& at) {
            if (at == step && !raised) {
                raised = true;
                fake.control()->fire(501, {});
            }
        };
        // Deletes the host from inside its own event delivery, while HandleNeeded is still on the
        // stack. The lambda captures nothing, and record uses nothing of the host afterwards.
        TestHost::onDelivery = [](TestHost& h, int) {
            delete &h;
        };
        const auto created = fake.journal().size();

        try {
            host->HandleNeeded();
            ADD_FAILURE() << "set up";
        } catch (const vcl::EOleError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("OLE control destroyed during its set-up"));
        }
        EXPECT_TRUE(raised);
        EXPECT_TRUE(panel.findChildren<TestHost*>().isEmpty());
        const auto steps = since(fake.journal(), created);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "unadvise event sink"), 1);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "close NoSave"), 1);
        // The verb appears in the journal only where it was itself the step that destroyed the
        // host; for the earlier steps set-up stopped before activation.
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "doVerb -5"),
                  std::string(step) == "doVerb -5" ? 1 : 0);
        fake.shared().onStep = nullptr;
        TestHost::onDelivery = nullptr;
        EXPECT_TRUE(fake.control() == nullptr || !fake.control()->eventSinkConnected());
    }
}

TEST(OleControlActivation, NoInPlaceObjectRaisesActivationFailed) {
    auto cfg = config();
    cfg.activatesInPlace = false;
    FakeControlRegistration fake(kClass, cfg);
    QWidget panel;
    TestHost host(&panel);
    try {
        host.HandleNeeded();
        ADD_FAILURE() << "activated";
    } catch (const vcl::EOleCtrlError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("OLE control activation failed"));
        EXPECT_STREQ(e.className(), "EOleCtrlError");
    }
    EXPECT_FALSE(host.isInPlaceActive());
}

TEST(OleControlActivation, AControlInvisibleAtRunTimeIsHiddenAndNeverActivated) {
    auto cfg = config();
    cfg.miscStatus = ole::olemisc::InvisibleAtRuntime;
    // Activation would fail with this setting, so the absence of an exception shows that none was
    // attempted.
    cfg.activatesInPlace = false;
    FakeControlRegistration fake(kClass, cfg);
    QWidget panel;
    TestHost host(&panel);
    panel.show();
    EXPECT_TRUE(host.isHidden());
    EXPECT_NO_THROW(host.HandleNeeded());
    EXPECT_TRUE(host.isSetUp());
    EXPECT_EQ(std::count(fake.journal().begin(), fake.journal().end(), "doVerb -5"), 0);
}

TEST(OleControlActivation, ShowingWithoutHandleNeededActivatesAndFailuresGoToTheBox) {
    auto cfg = config();
    cfg.activatesInPlace = false;
    FakeControlRegistration fake(kClass, cfg);
    // Records message boxes for this scope; it has to be in place before show, which triggers the
    // activation.
    vcl::ScopedRecordingPresenter boxes;
    QWidget panel;
    TestHost host(&panel);
    panel.show();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // The error raised by showing goes to the box and not to the code that called show, and there
    // the message gains a full stop that the exception's own text lacks.
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("OLE control activation failed."));
}

TEST(OleControlLifetime, DestructionClosesDisconnectsAndReleasesInOrder) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    const int before = TestHost::data.instanceCount;
    // Held by pointer so that the host can be destroyed while the panel and the fake still exist
    // to be examined.
    auto host = std::make_unique<TestHost>(&panel);
    EXPECT_EQ(TestHost::data.instanceCount, before + 1);
    host->HandleNeeded();
    const auto alive = fake.journal().size();
    host.reset();
    EXPECT_THAT(since(fake.journal(), alive),
                ElementsAre("close NoSave", "unadvise property sink", "unadvise event sink",
                            "release control"));
    EXPECT_EQ(TestHost::data.instanceCount, before);
}

TEST(OleControlProperties, GoThroughTheControlsOwnDispatch) {
    FakeControlRegistration fake(kClass, config());
    QWidget panel;
    TestHost host(&panel);
    // The first access sets the control up; set-up itself makes no recorded invocation, so calls
    // holds just these two.
    host.GetProperty(41);
    host.SetProperty(42, ole::Variant::bstr(u"C:\\"));
    ASSERT_EQ(fake.calls().size(), 2u);
    const auto& get = fake.calls()[0];
    EXPECT_EQ(get.via, "control");
    EXPECT_EQ(get.id, 41);
    EXPECT_EQ(get.kind, ole::InvokeKind::PropertyGet);
    EXPECT_EQ(get.locale, 0u);
    EXPECT_TRUE(get.args.empty());
    EXPECT_TRUE(get.askedResult);
    EXPECT_TRUE(get.askedExcep);
    const auto& put = fake.calls()[1];
    EXPECT_EQ(put.via, "control");
    EXPECT_EQ(put.id, 42);
    EXPECT_EQ(put.kind, ole::InvokeKind::PropertyPut);
    EXPECT_EQ(put.args, std::vector<ole::Variant>{ole::Variant::bstr(u"C:\\")});
}

// A host already set up and active before each test. Member order matters: the host is destroyed
// first, while its parent and the registration still exist.
class OleControlEvents : public ::testing::Test {
protected:
    OleControlEvents()
        : fake(kClass, config())
        , host(&panel) {
        host.HandleNeeded();
        TestHost::failDelivery = false;
    }
    ~OleControlEvents() override { TestHost::failDelivery = false; }

    FakeControlRegistration fake;
    QWidget panel;
    TestHost host;
};

TEST_F(OleControlEvents, TheListenerAnswersOnlyItsInterfaces) {
    const auto sink = fake.control()->eventSink();
    ASSERT_NE(sink, nullptr);
    const std::vector<std::pair<ole::Guid, bool>> cases{{ole::iid::IUnknown, true},
                                                        {ole::iid::IDispatch, true},
                                                        {kEvents, true},
                                                        {ole::iid::IOleClientSite, false},
                                                        {ole::iid::IPropertyNotifySink, false},
                                                        {kInterface, false}};
    for (const auto& [iid, answered] : cases)
        EXPECT_EQ(sink->queryInterface(iid) != nullptr, answered) << iid.toString();
}

TEST_F(OleControlEvents, IdsAreLookedUpFromTheFirstEntry) {
    // 501 stands at positions 0 and 2 and is delivered as entry 0; 502 is entry 1; 999 is not in
    // the table and is dropped, leaving two deliveries from three events.
    const auto deliveries = fake.control()->fire(501, {ole::Variant::i2(3)});
    fake.control()->fire(502, {ole::Variant::i2(4), ole::Variant::i4(5)});
    fake.control()->fire(999, {});
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].status, ole::S_OK);
    EXPECT_FALSE(deliveries[0].valueReturned);
    ASSERT_EQ(host.delivered.size(), 2u);
    EXPECT_EQ(host.delivered[0].entry, 0);
    EXPECT_EQ(host.delivered[0].host, &host);
    EXPECT_EQ(host.delivered[1].entry, 1);
    // Arguments reach the slot as they travel, last first.
    EXPECT_EQ(host.delivered[1].args,
              (std::vector<ole::Variant>{ole::Variant::i4(5), ole::Variant::i2(4)}));
}

TEST_F(OleControlEvents, AFailingHandlerIsShownAndTheControlsCallSucceeds) {
    vcl::ScopedRecordingPresenter boxes;
    // record throws before storing, so the 501 event shows up in the box but not in delivered; the
    // 502 that follows proves the listener still works.
    TestHost::failDelivery = true;
    const auto failing = fake.control()->fire(501, {});
    TestHost::failDelivery = false;
    fake.control()->fire(502, {});
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].status, ole::S_OK);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Unspecified error."));
    EXPECT_EQ(boxes.boxes()[0].icon, vcl::MessageIcon::Error);
    ASSERT_EQ(host.delivered.size(), 1u);
    EXPECT_EQ(host.delivered[0].entry, 1);
}

TEST_F(OleControlEvents, StandardEventsReachTheHostsNotificationsNotTheTable) {
    // Handlers append to one list, so the final comparison checks order, argument values and
    // absence of extra calls together.
    std::vector<std::string> seen;
    host.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &host);
        seen.push_back("click");
    };
    host.OnDblClick = [&](QObject*) {
        seen.push_back("dblclick");
    };
    host.OnKeyPress = [&](QObject*, std::int16_t key) {
        seen.push_back("keypress " + std::to_string(key));
    };
    host.OnKeyDown = [&](QObject*, std::int16_t key, std::int16_t shift) {
        seen.push_back("keydown " + std::to_string(key) + " " + std::to_string(shift));
    };
    host.OnMouseDown = [&](QObject*, std::int16_t button, std::int16_t shift, std::int32_t x,
                           std::int32_t y) {
        seen.push_back("mousedown " + std::to_string(button) + " " + std::to_string(shift) + " " +
                       std::to_string(x) + " " + std::to_string(y));
    };
    const auto click = fake.control()->fire(vcl::stdevent::Click, {});
    fake.control()->fire(vcl::stdevent::DblClick, {});
    fake.control()->fire(vcl::stdevent::KeyPress, {ole::Variant::i2(65)});
    // Arguments are given first to last here: key 13 and shift 1 arrive in that order, unlike in
    // the slots of the table, which get them reversed.
    fake.control()->fire(vcl::stdevent::KeyDown, {ole::Variant::i2(13), ole::Variant::i2(1)});
    fake.control()->fire(vcl::stdevent::MouseDown, {ole::Variant::i2(1), ole::Variant::i2(0),
                                                    ole::Variant::i4(10), ole::Variant::i4(20)});
    // Unassigned and mismatched ones are dropped.
    fake.control()->fire(vcl::stdevent::MouseUp, {});
    // Complete arguments, but OnMouseUp has no handler; the KeyPress after it has a handler, but
    // brings a string where a 16-bit integer is expected.
    fake.control()->fire(vcl::stdevent::MouseUp, {ole::Variant::i2(1), ole::Variant::i2(0),
                                                  ole::Variant::i4(3), ole::Variant::i4(4)});
    fake.control()->fire(vcl::stdevent::KeyPress, {ole::Variant::bstr(u"A")});
    EXPECT_THAT(seen, ElementsAre("click", "dblclick", "keypress 65", "keydown 13 1",
                                  "mousedown 1 0 10 20"));
    // -600 and -607 are in the table too, yet never reach its slots.
    EXPECT_TRUE(host.delivered.empty());
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0].status, ole::S_OK);
}

TEST_F(OleControlEvents, AFailingStandardNotificationIsShownAndTheControlsCallSucceeds) {
    vcl::ScopedRecordingPresenter boxes;
    // The error is raised in the host's own notification, which bypasses record, yet it is handled
    // the same way: a box for the user and success for the control.
    host.OnClick = [](QObject*) {
        throw vcl::EOleSysError(QString(), ole::DISP_E_MEMBERNOTFOUND);
    };
    const auto click = fake.control()->fire(vcl::stdevent::Click, {});
    fake.control()->fire(501, {});
    ASSERT_EQ(click.size(), 1u);
    EXPECT_EQ(click[0].status, ole::S_OK);
    EXPECT_FALSE(click[0].valueReturned);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, QStringLiteral("Member not found."));
    EXPECT_EQ(boxes.boxes()[0].icon, vcl::MessageIcon::Error);
    ASSERT_EQ(host.delivered.size(), 1u);
    EXPECT_EQ(host.delivered[0].entry, 0);
}

} // namespace
