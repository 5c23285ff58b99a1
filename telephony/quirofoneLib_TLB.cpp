/*
 * Expands the interface description into the event table and into the bodies of the operations and
 * properties. An operation converts its arguments, passes through call() to the dispatch interface
 * cached in FIntf, and converts the result back. Events come the other way: invokeEventSlot()
 * picks a table row by slot number, and that row hands the arguments to the handler of the same
 * name.
 */
#include "telephony/quirofoneLib_TLB.h"

#include "platform/vcl/exceptions.h"
#include "quirofone_ids.h"
#include "telephony/quirofone_event_delivery.h"

#include <iterator>

namespace {

namespace dispid = quirofone::typelib::dispid;

// One delivery per event slot, in slot order: each reaches its own slot by name.
using SlotDelivery = bool (*)(Tquirofone& sender, std::span<const ole::Variant> argsLastFirst);

// A row's position is its slot number, so the order of events in the description matters. The
// lambdas capture nothing, which lets them convert to plain function pointers.
constexpr SlotDelivery kSlotDeliveries[] = {
#define QUIROFONE_EVENT(Name, Id, ...)                                                             \
    [](Tquirofone& sender, std::span<const ole::Variant> argsLastFirst) {                          \
        return quirofone::detail::deliverTo(sender.Name, &sender, argsLastFirst);                  \
    },
#include "typelib/quirofone_interface.def"
};
// Catches a differing count at build time, but not a differing order.
static_assert(std::size(kSlotDeliveries) == quirofone::typelib::kEventIds.size());

// The record below is Tquirofone's alone, so its host is always a Tquirofone.
bool invokeEventSlot(vcl::TOleControl& host, int entry,
                     std::span<const ole::Variant> argsLastFirst) {
    // The sign is tested before the cast to an unsigned index. An entry outside the table counts
    // as not delivered.
    if (entry < 0 || static_cast<std::size_t>(entry) >= std::size(kSlotDeliveries))
        return false;
    return kSlotDeliveries[entry](static_cast<Tquirofone&>(host), argsLastFirst);
}

vcl::TControlData& controlData() {
    // One record shared by every Tquirofone, built on first use and alive until the program ends,
    // so its address may be kept.
    static vcl::TControlData data{
        .classId = ole::Guid::fromString(quirofone::ids::kClassId),
        .eventIid = ole::Guid::fromString(quirofone::ids::kEventsIid),
        .eventCount = static_cast<int>(quirofone::typelib::kEventIds.size()),
        .eventDispIds = quirofone::typelib::kEventIds.data(),
        .flags = 0,
        .version = vcl::kControlDataVersionEventSlots,
        .fontCount = 0,
        .fontIds = nullptr,
        .pictureCount = 0,
        .pictureIds = nullptr,
        .invokeEvent = &invokeEventSlot,
        .instanceCount = 0,
    };
    return data;
}

} // namespace

Tquirofone::Tquirofone(QWidget* parent)
    : vcl::TOleControl(parent) {
    // In this body virtual calls already reach Tquirofone's overrides; from the base's constructor
    // they would not.
    CreateControl();
}

// The host lets go of the control first; the cached _Dquirofone goes last, with this object.
Tquirofone::~Tquirofone() {
    // The event slots and FIntf still exist here, as members and bases are destroyed only after
    // the body.
    DestroyControl();
}

void Tquirofone::InitControlData() {
    setControlDataRecord(&controlData());
}

ole::IDispatch& Tquirofone::GetDefaultInterface() {
    // Asked once and then reused; after a refusal the next operation asks again.
    if (!FIntf) {
        FIntf = ole::query<ole::IDispatch>(OleObject(),
                                           ole::Guid::fromString(quirofone::ids::kDispatchIid));
        if (!FIntf)
            throw vcl::EOleSysError(QStringLiteral("Interface not supported"), ole::E_NOINTERFACE);
    }
    return *FIntf;
}

ole::Variant Tquirofone::call(ole::DispId id, std::initializer_list<ole::Variant> argsInOrder) {
    ole::IDispatch& intf = GetDefaultInterface();
    // Dispatch calls take their arguments in reverse: {Port, Value} goes out as {Value, Port}.
    const auto args = ole::argsLastFirst(argsInOrder);
    return InvokeMethod(intf, id, args);
}

// Each operation converts its arguments in order, calls its id and converts the result back.
#define QUIROFONE_WRAPPER_TYPE_(Type) ::quirofone::detail::WrapperType<::quirofone::typelib::Type>
#define QUIROFONE_ARGUMENT_(Type, Name) QUIROFONE_WRAPPER_TYPE_(Type)::toVariant(Name)
// Pickup(Port, Value) sends Port as a 16-bit and Value as a 32-bit integer. For an Empty result
// the return statement yields void, which C++ permits.
#define QUIROFONE_OPERATION(Name, Id, Result, ...)                                                 \
    ::quirofone::detail::Out<::quirofone::typelib::Result> Tquirofone::Name(                       \
        QUIROFONE_EACH_PARAMETER(QUIROFONE_WRAPPER_PARAMETER, __VA_ARGS__)) {                      \
        return QUIROFONE_WRAPPER_TYPE_(Result)::fromVariant(                                       \
            call(dispid::Name, {QUIROFONE_EACH_PARAMETER(QUIROFONE_ARGUMENT_, __VA_ARGS__)}));     \
    }
// Properties bypass call() and FIntf, using the base class's GetProperty and SetProperty.
#define QUIROFONE_PROPERTY(Name, Id, Type)                                                         \
    ::quirofone::detail::Out<::quirofone::typelib::Type> Tquirofone::Name() {                      \
        return QUIROFONE_WRAPPER_TYPE_(Type)::fromVariant(GetProperty(dispid::Name));              \
    }                                                                                              \
    void Tquirofone::set##Name(::quirofone::detail::In<::quirofone::typelib::Type> value) {        \
        SetProperty(dispid::Name, QUIROFONE_WRAPPER_TYPE_(Type)::toVariant(value));                \
    }
#include "typelib/quirofone_interface.def"
#undef QUIROFONE_ARGUMENT_
#undef QUIROFONE_WRAPPER_TYPE_
