/*
 * Answers calls made to a registered control double from a table of handlers keyed by dispatch id.
 * The script and the callback given to the registration share that table, so an answer set at any
 * time applies from the next call of its id. Each recorded invoke is turned into a ControlCall
 * with its arguments in natural order before a handler or a test sees it. The describe() overloads
 * turn such calls into text, and the free functions at the end build the expected ones.
 */
#include "control_script.h"

#include "platform/ole/buffer_token.h"
#include "quirofone_ids.h"

#include <sstream>

namespace {

// An invoke carries its arguments last first, so they are copied through reverse iterators: a
// record holding {"x", 1} gives {1, "x"}, as the caller wrote it.
ControlCall natural(const testing_support::InvokeRecord& record) {
    return ControlCall{record.id, record.kind,
                       std::vector<ole::Variant>(record.args.rbegin(), record.args.rend())};
}

// Both interface ids are overwritten, so values a test put in its own config for them have no
// effect.
testing_support::FakeControlConfig withIds(testing_support::FakeControlConfig config) {
    config.eventIid = ole::Guid::fromString(quirofone::ids::kEventsIid);
    config.dispatchIid = ole::Guid::fromString(quirofone::ids::kDispatchIid);
    return config;
}

std::string describe(const ole::Variant& v) {
    switch (v.type()) {
    case ole::VarType::I2:
        return "I2 " + std::to_string(*v.asI2());
    case ole::VarType::I4:
        return "I4 " + std::to_string(*v.asI4());
    // The raw number is printed, so a true stored as -1 can be told from one stored as 1.
    case ole::VarType::Bool:
        return "BOOL " + std::to_string(*v.asRawBool());
    case ole::VarType::Bstr:
        return "BSTR \"" + QString::fromStdU16String(*v.asBstr()).toStdString() + "\"";
    case ole::VarType::Empty:
        return "EMPTY";
    }
    return "?";
}

} // namespace

// A method call with id 5 and arguments 1 and "x" reads 5(I2 1, BSTR "x"), and a property read of
// the same id reads get 5(). Any kind that is neither a method nor a property read is shown as
// put.
std::string describe(const ControlCall& call) {
    std::ostringstream out;
    out << (call.kind == ole::InvokeKind::Method        ? ""
            : call.kind == ole::InvokeKind::PropertyGet ? "get "
                                                        : "put ")
        << call.id << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i)
        out << (i ? ", " : "") << describe(call.args[i]);
    out << ")";
    return out.str();
}

std::string describe(const std::vector<ControlCall>& calls) {
    std::string out;
    for (const auto& c : calls)
        out += describe(c) + "\n";
    return out;
}

testing_support::FakeControlConfig ControlScript::defaultConfig() {
    testing_support::FakeControlConfig config;
    config.extent = {32, 32};
    return config;
}

ControlScript::ControlScript(testing_support::FakeControlConfig base)
    : state_(std::make_shared<State>())
    , registration_(ole::Guid::fromString(quirofone::ids::kClassId), [&] {
        auto config = withIds(std::move(base));
        // The callback holds its own reference to the table instead of a pointer to this script,
        // so the table lives as long as the callback does. It relies on state_ being declared, and
        // therefore initialised, before registration_.
        config.answer = [state = state_](const testing_support::InvokeRecord& record,
                                         ole::Variant& result, ole::ExcepInfo& excep) {
            const auto it = state->answers.find(record.id);
            // An id without a script succeeds and leaves the result as it came in.
            if (it == state->answers.end())
                return ole::S_OK;
            return it->second(natural(record), result, excep);
        };
        return config;
    }()) {}

void ControlScript::on(ole::DispId id, Answer answer) {
    // A second answer for the same id replaces the first.
    state_->answers[id] = std::move(answer);
}

void ControlScript::returns(ole::DispId id, std::int16_t value) {
    on(id, [value](const ControlCall&, ole::Variant& result, ole::ExcepInfo&) {
        result = ole::Variant::i2(value);
        return ole::S_OK;
    });
}

void ControlScript::returnsText(ole::DispId id, const QString& value) {
    on(id, [value](const ControlCall&, ole::Variant& result, ole::ExcepInfo&) {
        result = ole::Variant::bstr(value.toStdU16String());
        return ole::S_OK;
    });
}

void ControlScript::returnsBool(ole::DispId id, std::int16_t raw) {
    on(id, [raw](const ControlCall&, ole::Variant& result, ole::ExcepInfo&) {
        result = ole::Variant::rawBool(raw);
        return ole::S_OK;
    });
}

void ControlScript::writesText(ole::DispId id, std::size_t bufferArg, std::string text,
                               std::int16_t value) {
    on(id, [=](const ControlCall& call, ole::Variant& result, ole::ExcepInfo&) {
        // An index past the arguments, or an argument that is not an I4 token, skips the write,
        // but the call still succeeds with the scripted value.
        if (bufferArg < call.args.size())
            if (const auto token = call.args[bufferArg].asI4())
                ole::writeText(ole::resolveBuffer(*token), text);
        result = ole::Variant::i2(value);
        return ole::S_OK;
    });
}

void ControlScript::fails(ole::DispId id, ole::HResult status) {
    on(id, [status](const ControlCall&, ole::Variant&, ole::ExcepInfo&) { return status; });
}

void ControlScript::failsWith(ole::DispId id, const std::u16string& description) {
    on(id, [description](const ControlCall&, ole::Variant&, ole::ExcepInfo& excep) {
        // DISP_E_EXCEPTION is the status that sends the caller to the exception record for
        // details, so the description must be filled in before it is returned.
        excep.description = description;
        excep.scode = ole::E_FAIL;
        return ole::DISP_E_EXCEPTION;
    });
}

std::vector<ControlCall> ControlScript::operations() const {
    std::vector<ControlCall> out;
    // Property reads and writes are dropped here; calls() keeps them.
    for (const auto& record : registration_.calls())
        if (record.kind == ole::InvokeKind::Method)
            out.push_back(natural(record));
    return out;
}

std::vector<ControlCall> ControlScript::calls() const {
    std::vector<ControlCall> out;
    for (const auto& record : registration_.calls())
        out.push_back(natural(record));
    return out;
}

void ControlScript::clearCalls() {
    // Only the record is emptied; scripted answers stay in force.
    registration_.shared().calls.clear();
}

testing_support::FakeControl& ControlScript::control() {
    return *registration_.control();
}

const std::vector<std::uint8_t>& ControlScript::loadedState() {
    return registration_.shared().loaded;
}

ControlCall op(ole::DispId id, std::vector<ole::Variant> args) {
    return ControlCall{id, ole::InvokeKind::Method, std::move(args)};
}
ole::Variant i2(std::int16_t v) {
    return ole::Variant::i2(v);
}
ole::Variant i4(std::int32_t v) {
    return ole::Variant::i4(v);
}
ole::Variant vbool(bool v) {
    return ole::Variant::boolean(v);
}
ole::Variant bstr(const char16_t* v) {
    return ole::Variant::bstr(v);
}
