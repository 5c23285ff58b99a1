// The control's dispatch interface as a host may call it: any member id, call kind and
// arguments (lent buffers among them), time passing on the board's clock between calls, and an
// event listener that calls back into the control from inside an event. Every call answers a
// status of the interface's, with the member's result type and a description where it failed;
// a lent buffer is never written past; every event is one of the interface's, with its
// parameters' types; DriverEnabled follows the board.
//
// Input, a step at a time: a byte choosing the step (a call, a call made from inside the next
// event, time passing, a stored state loaded), then the step's own bytes.

#include "fuzz/support/fuzz_bytes.h"
#include "fuzz/support/memory_folder.h"

#include "quirofone/board/manual_clock.h"
#include "quirofone/control/quirofone_control.h"

#include "platform/ole/buffer_token.h"
#include "quirofone_ids.h"
#include "typelib/quirofone_interface.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

using namespace quirofone;
using bina::fuzz::ByteReader;
using bina::fuzz::check;

namespace {

namespace dispid = typelib::dispid;

// Two ports, the first called often, so that a few seconds carry rings and caller IDs.
constexpr char kConfig[] = "[board]\n"
                           "ports=2\n"
                           "[port1]\n"
                           "first_call=0.2\n"
                           "interval_min=1\n"
                           "interval_max=2\n"
                           "rings=2\n"
                           "ring_on=200\n"
                           "ring_off=300\n"
                           "signalling=dtmf,bell202,mf,v23\n"
                           "[port2]\n"
                           "source=idle\n";
// Simulated time per input, at most: the board processes every port's audio.
constexpr std::int64_t kMaxMs = 6000;

std::shared_ptr<board::ManualClock> boardClock;
std::unique_ptr<QTemporaryDir> folder;

// A buffer lent for one call, with guard bytes after the lent part.
struct LentBuffer {
    std::vector<char> bytes = std::vector<char>(ole::kTextBufferSize + 16, '#');
    ole::BufferToken token{std::span<char>(bytes)};
    void checkGuard() const {
        check(std::all_of(bytes.begin() + ole::kTextBufferSize, bytes.end(),
                          [](char c) { return c == '#'; }),
              "a lent buffer was written past its end");
    }
};

struct Call {
    ole::DispId id = 0;
    ole::InvokeKind kind = ole::InvokeKind::Method;
    std::vector<ole::Variant> lastFirst;
    std::vector<std::unique_ptr<LentBuffer>> lent;
};

ole::Variant value(ByteReader& in, ole::VarType type, Call& call) {
    switch (type) {
    case ole::VarType::I2:
        return ole::Variant::i2(static_cast<std::int16_t>(in.u16()));
    case ole::VarType::I4:
        // Half of them a buffer lent for the call.
        if (in.flag()) {
            call.lent.push_back(std::make_unique<LentBuffer>());
            return ole::Variant::i4(call.lent.back()->token.value());
        }
        return ole::Variant::i4(static_cast<std::int32_t>(in.u32()));
    case ole::VarType::Bool:
        return ole::Variant::rawBool(static_cast<std::int16_t>(in.u16()));
    case ole::VarType::Bstr: {
        std::u16string s(in.u8() % 40, u'\0');
        for (char16_t& c : s)
            c = in.u16();
        return ole::Variant::bstr(std::move(s));
    }
    case ole::VarType::Empty:
        break;
    }
    return {};
}

// A member of the interface with arguments of its types, or anything at all.
Call readCall(ByteReader& in) {
    Call call;
    const std::uint8_t pick = in.u8();
    const std::size_t members = typelib::kOperations.size() + typelib::kProperties.size();
    std::span<const ole::VarType> types;
    std::optional<ole::VarType> propertyType;
    if (pick % 4 != 3) {
        const std::size_t k = pick / 4 % members;
        if (k < typelib::kOperations.size()) {
            call.id = typelib::kOperations[k].id;
            types = typelib::kOperations[k].arguments;
        } else {
            const auto& p = typelib::kProperties[k - typelib::kOperations.size()];
            call.id = p.id;
            propertyType = p.type;
            call.kind = pick & 0x80 ? ole::InvokeKind::PropertyPut : ole::InvokeKind::PropertyGet;
        }
    } else {
        call.id = static_cast<ole::DispId>(in.u32());
        call.kind = static_cast<ole::InvokeKind>(in.u16());
    }
    std::vector<ole::Variant> inOrder;
    if (pick % 4 == 2 || pick % 4 == 3) {
        // Any count and types.
        for (std::size_t n = in.u8() % 12; n > 0; --n) {
            static constexpr ole::VarType kTypes[] = {ole::VarType::Empty, ole::VarType::I2,
                                                      ole::VarType::I4, ole::VarType::Bool,
                                                      ole::VarType::Bstr};
            inOrder.push_back(value(in, kTypes[in.u8() % 5], call));
        }
    } else if (propertyType) {
        if (call.kind == ole::InvokeKind::PropertyPut)
            inOrder.push_back(value(in, *propertyType, call));
    } else {
        for (const ole::VarType t : types)
            inOrder.push_back(value(in, t, call));
    }
    call.lastFirst.assign(inOrder.rbegin(), inOrder.rend());
    return call;
}

void checkAnswer(const Call& call, ole::HResult hr, const ole::Variant& result,
                 const ole::ExcepInfo& excep) {
    check(hr == ole::S_OK || hr == ole::DISP_E_BADPARAMCOUNT || hr == ole::DISP_E_TYPEMISMATCH ||
              hr == ole::DISP_E_MEMBERNOTFOUND || hr == ole::DISP_E_EXCEPTION,
          "a status the interface does not answer");
    if (hr == ole::DISP_E_EXCEPTION)
        check(!excep.description.empty(), "a failure without a description");
    for (const auto& b : call.lent) {
        b->checkGuard();
        const auto lentPart = std::span(b->bytes).first(ole::kTextBufferSize);
        if (std::any_of(lentPart.begin(), lentPart.end(), [](char c) { return c != '#'; }))
            check(std::find(lentPart.begin(), lentPart.end(), '\0') != lentPart.end(),
                  "a text written to a lent buffer without its end");
    }
    if (hr != ole::S_OK)
        return;
    for (const auto& op : typelib::kOperations)
        if (op.id == call.id && call.kind == ole::InvokeKind::Method)
            check(result.type() == op.result, "a result of another type than the member's");
    if (const auto* p = typelib::findProperty(call.id);
        p && call.kind == ole::InvokeKind::PropertyGet)
        check(result.type() == p->type, "a property of another type than its own");
}

class Sink final : public ole::IDispatch, public std::enable_shared_from_this<Sink> {
public:
    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch ||
            iid == ole::Guid::fromString(ids::kEventsIid))
            return shared_from_this();
        return nullptr;
    }
    ole::HResult invoke(ole::DispId id, ole::LocaleId, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant*,
                        ole::ExcepInfo*) override {
        check(kind == ole::InvokeKind::Method, "an event raised as a property");
        const auto event = std::find_if(typelib::kEvents.begin(), typelib::kEvents.end(),
                                        [id](const auto& e) { return e.id == id; });
        check(event != typelib::kEvents.end(), "an event the interface does not have");
        check(args.size() == event->parameters.size(), "an event with another parameter count");
        for (std::size_t i = 0; i < args.size(); ++i)
            check(args[args.size() - 1 - i].type() == event->parameters[i],
                  "an event parameter of another type");
        if (reaction && control) {
            // Once: the call made from inside the event may raise events itself.
            const auto call = std::move(reaction);
            reaction.reset();
            ole::Variant result;
            ole::ExcepInfo excep;
            const ole::HResult hr =
                control->invoke(call->id, 0, call->kind, call->lastFirst, &result, &excep);
            checkAnswer(*call, hr, result, excep);
        }
        return ole::S_OK;
    }

    std::shared_ptr<control::QuirofoneControl> control;
    std::unique_ptr<Call> reaction;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    unsetenv("LC_ALL");
    setenv("LC_CTYPE", "C.UTF-8", 1);
    folder = bina::fuzz::memoryFolder();
    // No configuration of the user's is ever read.
    setenv("XDG_CONFIG_HOME", folder->path().toLocal8Bit().constData(), 1);
    QFile f(QDir(folder->path()).filePath("quirofone.ini"));
    if (!folder->isValid() || !f.open(QIODevice::WriteOnly) || f.write(kConfig) < 0)
        bina::fuzz::fail("cannot write the fuzz configuration");
    f.close();
    std::atexit([] { folder.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boardClock = std::make_shared<board::ManualClock>();
    board::setClockForNewBoards(boardClock);
    const auto control = control::QuirofoneControl::create();
    const auto sink = std::make_shared<Sink>();
    sink->control = control;
    std::uint32_t cookie = 0;
    const auto point = control->findConnectionPoint(ole::Guid::fromString(ids::kEventsIid));
    check(point && point->advise(sink, cookie) == ole::S_OK, "the event connection refused");
    {
        const ole::Variant path = ole::Variant::bstr(folder->path().toStdU16String());
        check(control->invoke(dispid::ConfigPath, 0, ole::InvokeKind::PropertyPut, {&path, 1},
                              nullptr, nullptr) == ole::S_OK,
              "the configuration folder cannot be set");
    }

    ByteReader in(data, size);
    std::int64_t elapsed = 0;
    while (!in.empty()) {
        switch (in.u8() % 8) {
        case 0:
        case 1:
        case 2:
        case 3: {
            Call call = readCall(in);
            ole::Variant result;
            ole::ExcepInfo excep;
            const ole::HResult hr =
                control->invoke(call.id, 0, call.kind, call.lastFirst, &result, &excep);
            checkAnswer(call, hr, result, excep);
            break;
        }
        case 4:
            sink->reaction = std::make_unique<Call>(readCall(in));
            break;
        case 5:
        case 6: {
            const std::int64_t ms = std::min<std::int64_t>(in.u16() % 2001, kMaxMs - elapsed);
            boardClock->advance(ms);
            elapsed += ms;
            break;
        }
        case 7: {
            const auto block = in.take(in.u8());
            ole::ExcepInfo excep;
            control->load(block, &excep);
            break;
        }
        }
        ole::Variant enabled;
        check(control->invoke(dispid::DriverEnabled, 0, ole::InvokeKind::PropertyGet, {}, &enabled,
                              nullptr) == ole::S_OK &&
                  enabled.asBool() == control->board().running(),
              "DriverEnabled does not follow the board");
    }
    sink->control.reset();
    sink->reaction.reset();
    control->close(ole::SaveOption::NoSave);
    board::setClockForNewBoards(nullptr);
    return 0;
}
