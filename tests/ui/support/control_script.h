#pragma once

#include "fake_control.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"
#include "typelib/quirofone_interface.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The telephony control's dispatch ids, its members' and its events', from its type library.
namespace dispid {
using namespace quirofone::typelib::dispid;
using namespace quirofone::typelib::eventid;
} // namespace dispid

// One call the control received, its arguments in their natural order.
struct ControlCall {
    ole::DispId id = 0;
    ole::InvokeKind kind = ole::InvokeKind::Method;
    std::vector<ole::Variant> args;

    friend bool operator==(const ControlCall&, const ControlCall&) = default;
};

std::string describe(const ControlCall& call);
std::string describe(const std::vector<ControlCall>& calls);

// A control double registered under the telephony control's class id for its lifetime: it
// records every call and answers as the test scripts it (by default: success, no value).
class ControlScript {
public:
    // Scripted answers get the call and fill the result; a failing status fails the call.
    using Answer = std::function<ole::HResult(const ControlCall&, ole::Variant& result,
                                              ole::ExcepInfo& excep)>;

    // By default the control is as large as the window gives it room for.
    static testing_support::FakeControlConfig defaultConfig();
    explicit ControlScript(testing_support::FakeControlConfig base = defaultConfig());

    void on(ole::DispId id, Answer answer);
    // Answers with a 16-bit result.
    void returns(ole::DispId id, std::int16_t value);
    void returnsText(ole::DispId id, const QString& value);
    void returnsBool(ole::DispId id, std::int16_t raw);
    // Writes `text` (cut to the buffer, NUL-terminated) into the buffer lent in argument
    // `bufferArg` (0-based, natural order) and answers `result`.
    void writesText(ole::DispId id, std::size_t bufferArg, std::string text,
                    std::int16_t result = 0);
    // Fails with a status, or with the control's own description (DISP_E_EXCEPTION).
    void fails(ole::DispId id, ole::HResult status = ole::E_FAIL);
    void failsWith(ole::DispId id, const std::u16string& description);

    // Method calls only: the operations the window called, in order.
    std::vector<ControlCall> operations() const;
    // Every call, property reads included.
    std::vector<ControlCall> calls() const;
    void clearCalls();

    testing_support::FakeControl& control();
    const std::vector<std::uint8_t>& loadedState();

private:
    struct State {
        std::map<ole::DispId, Answer> answers;
    };
    std::shared_ptr<State> state_;
    testing_support::FakeControlRegistration registration_;
};

// Shorthands for expected calls.
ControlCall op(ole::DispId id, std::vector<ole::Variant> args = {});
ole::Variant i2(std::int16_t v);
ole::Variant i4(std::int32_t v);
ole::Variant vbool(bool v);
ole::Variant bstr(const char16_t* v);
