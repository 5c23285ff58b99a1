#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"
#include "platform/vcl/ole_control.h"
#include "telephony/quirofone_types.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class Tquirofone;

// One handler type per event: the receiving Tquirofone, then the event's own parameters.
// clang-format off
#define QUIROFONE_EVENT(Name, Id, ...)                                                             \
    using Tquirofone##Name = std::function<void(Tquirofone* ASender __VA_OPT__(,)                  \
        QUIROFONE_EACH_PARAMETER(QUIROFONE_WRAPPER_EVENT_PARAMETER, __VA_ARGS__))>;
// clang-format on
#include "typelib/quirofone_interface.def"

// The event-handler slots, in the event table's order; empty means no handler.
struct TquirofoneEventSlots {
#define QUIROFONE_EVENT(Name, Id, ...) Tquirofone##Name Name;
#include "typelib/quirofone_interface.def"
};

// The telephony control on the window: creates it by class id, calls its operations on the
// dispatch interface _Dquirofone by dispatch id, and routes its events to the slots above.
// Every failure throws the platform's OLE errors (vcl::EOleError and its kinds).
class Tquirofone : public vcl::TOleControl, public TquirofoneEventSlots {
    Q_OBJECT

public:
    // Throws vcl::EOleSysError when the control is not registered or refuses.
    explicit Tquirofone(QWidget* parent = nullptr);
    ~Tquirofone() override;

    // The operations of _Dquirofone, each named, typed and ordered as the interface description
    // (typelib/quirofone_interface.def) gives it: Pickup(int Port, std::int32_t Value) and so on.
#define QUIROFONE_OPERATION(Name, Id, Result, ...)                                                 \
    ::quirofone::detail::Out<::quirofone::typelib::Result> Name(                                   \
        QUIROFONE_EACH_PARAMETER(QUIROFONE_WRAPPER_PARAMETER, __VA_ARGS__));
    // The properties, through the control's own IDispatch: `Name()` reads, `setName()` writes.
#define QUIROFONE_PROPERTY(Name, Id, Type)                                                         \
    ::quirofone::detail::Out<::quirofone::typelib::Type> Name();                                   \
    void set##Name(::quirofone::detail::In<::quirofone::typelib::Type> value);
#include "typelib/quirofone_interface.def"

protected:
    void InitControlData() override;

private:
    // _Dquirofone, asked of the control at the first operation; a refusal leaves it empty.
    ole::IDispatch& GetDefaultInterface();
    ole::Variant call(ole::DispId id, std::initializer_list<ole::Variant> argsInOrder);

    std::shared_ptr<ole::IDispatch> FIntf;
};
