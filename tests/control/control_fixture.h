/*
 * Gives each test a fresh control and a listener that records its events. SetUp creates the
 * control through the class registry with its board on a manual clock, then points it at a
 * temporary folder for its configuration. Tests reach it through call(), get() and put(), which
 * pass a dispatch id to invoke and hand back status, value and exception details together. Events
 * raised as a test advances the clock arrive in RecordingSink::invoke, which stores them before
 * running the test's own callback.
 */
#pragma once

#include "quirofone/board/manual_clock.h"
#include "quirofone/control/registration.h"

#include "platform/ole/buffer_token.h"
#include "platform/ole/class_registry.h"
#include "platform/ole/connection_point.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/embedding.h"
#include "platform/ole/persist_stream.h"
#include "quirofone_ids.h"
#include "typelib/quirofone_interface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace quirofone::control::testing {

namespace dispid = typelib::dispid;
namespace eventid = typelib::eventid;

// hr tells whether the dispatch itself worked, while value holds what the method returned, so a
// method's own error code can arrive with hr at S_OK.
struct CallResult {
    ole::HResult hr = ole::S_OK;
    ole::Variant value;
    ole::ExcepInfo excep;
};

// The control as the host makes it: created by class id from the registry, its board on a
// manual clock, configured from a folder of the test's own.
class ControlFixture : public ::testing::Test {
public:
    void SetUp() override {
        // Texts in UTF-8 unless a test names another locale.
        unsetenv("LC_ALL");
        // LC_ALL overrides LC_CTYPE, so it is removed first; left in place it would make this
        // setting useless.
        setenv("LC_CTYPE", "C.UTF-8", 1);
        // Set before createInstance, since a board made earlier would not be on this clock.
        board::setClockForNewBoards(clock);
        registerControl();
        std::shared_ptr<ole::Unknown> object;
        ASSERT_EQ(ole::ClassRegistry::instance().createInstance(
                      ole::Guid::fromString(ids::kClassId), ole::iid::IOleObject, object),
                  ole::S_OK);
        control = object;
        dispatch = ole::query<ole::IDispatch>(control, ole::Guid::fromString(ids::kDispatchIid));
        ASSERT_TRUE(dispatch);
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(put(dispid::ConfigPath, ole::Variant::bstr(folder.path().toStdU16String())).hr,
                  ole::S_OK);
    }
    // Boards made after this test must not pick up its clock.
    void TearDown() override { board::setClockForNewBoards(nullptr); }

    CallResult call(ole::DispId id, std::initializer_list<ole::Variant> args = {}) {
        CallResult r;
        // Tests write arguments in their natural order and invoke takes them reversed: {port,
        // level} goes out as {level, port}.
        const auto lastFirst = ole::argsLastFirst(args);
        r.hr = dispatch->invoke(id, 0, ole::InvokeKind::Method, lastFirst, &r.value, &r.excep);
        return r;
    }
    std::int16_t code(ole::DispId id, std::initializer_list<ole::Variant> args = {}) {
        const auto r = call(id, args);
        EXPECT_EQ(r.hr, ole::S_OK);
        EXPECT_EQ(r.value.type(), ole::VarType::I2);
        // A result that is not an I2 becomes -9999, so a comparison with 0 fails instead of
        // reading an empty optional.
        return r.value.asI2().value_or(-9999);
    }
    CallResult get(ole::DispId id) {
        CallResult r;
        r.hr = dispatch->invoke(id, 0, ole::InvokeKind::PropertyGet, {}, &r.value, &r.excep);
        return r;
    }
    CallResult put(ole::DispId id, ole::Variant value) {
        CallResult r;
        const std::vector<ole::Variant> args{std::move(value)};
        r.hr = dispatch->invoke(id, 0, ole::InvokeKind::PropertyPut, args, &r.value, &r.excep);
        return r;
    }

    // Truncate replaces any earlier text. The file is closed when f goes out of scope, so the
    // control can read the whole text once this returns.
    void writeConfig(const QByteArray& text) {
        QFile f(QDir(folder.path()).filePath("quirofone.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The window's apply action for a port: threshold, twist, idle settings, monitoring.
    void apply(std::int16_t port, std::int16_t tone = 0) {
        using ole::Variant;
        EXPECT_EQ(code(dispid::SetSilenceThreshold, {Variant::i2(port), Variant::i2(-30)}), 0);
        EXPECT_EQ(code(dispid::SetTwist, {Variant::i2(port), Variant::i2(10), Variant::i2(0)}), 0);
        EXPECT_EQ(
            code(dispid::IdleSettings,
                 {Variant::i2(port), Variant::boolean(true), Variant::i2(2), Variant::i2(1000),
                  Variant::boolean(true), Variant::boolean(true), Variant::i2(tone),
                  Variant::i2(1000), Variant::i2(20), Variant::bstr(u"@")}),
            0);
        // Monitoring starts last, with the port's settings already in place.
        EXPECT_EQ(code(dispid::IdleStart, {Variant::i2(port)}), 0);
    }

    // A buffer lent as the window lends it, with room after it to see what was written past.
    struct LentBuffer {
        // Parentheses give 300 characters of '#'; text() reads the first 256, which leaves 44 to
        // show an overrun. bytes is declared before token because token's span points into it.
        std::vector<char> bytes = std::vector<char>(300, '#');
        ole::BufferToken token{std::span<char>(bytes)};
        std::string text() const { return ole::readText(std::span(bytes).first(256)); }
    };

    std::shared_ptr<board::ManualClock> clock = std::make_shared<board::ManualClock>();
    QTemporaryDir folder;
    std::shared_ptr<ole::Unknown> control;
    std::shared_ptr<ole::IDispatch> dispatch;
};

// An event listener as the host connects one: it answers for the event interface and records
// every call.
class RecordingSink final : public ole::IDispatch,
                            public std::enable_shared_from_this<RecordingSink> {
public:
    struct Call {
        ole::DispId id;
        std::vector<ole::Variant> lastFirst;
    };

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch ||
            iid == ole::Guid::fromString(ids::kEventsIid))
            return shared_from_this();
        return nullptr;
    }
    ole::HResult invoke(ole::DispId id, ole::LocaleId, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant* result,
                        ole::ExcepInfo* excep) override {
        EXPECT_EQ(kind, ole::InvokeKind::Method);
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(excep, nullptr);
        // The arguments are copied because the span is the caller's. Storing comes before onCall,
        // so a callback already finds the current event in calls.
        calls.push_back({id, std::vector<ole::Variant>(args.begin(), args.end())});
        if (onCall)
            onCall(calls.back());
        return ole::S_OK;
    }

    std::vector<Call> of(ole::DispId id) const {
        std::vector<Call> out;
        for (const auto& c : calls)
            if (c.id == id)
                out.push_back(c);
        return out;
    }

    std::vector<Call> calls;
    std::function<void(const Call&)> onCall;
};

} // namespace quirofone::control::testing
