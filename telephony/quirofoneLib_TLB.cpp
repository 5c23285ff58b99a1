#include "telephony/quirofoneLib_TLB.h"

#include "platform/vcl/exceptions.h"
#include "quirofone_ids.h"
#include "telephony/quirofone_event_delivery.h"

#include <array>

namespace {

namespace dispid {
constexpr ole::DispId StartLibrary = 1;
constexpr ole::DispId ShutdownLibrary = 2;
constexpr ole::DispId Pickup = 3;
constexpr ole::DispId HangUp = 4;
constexpr ole::DispId SetSilenceThreshold = 44;
constexpr ole::DispId GetPortsCount = 119;
constexpr ole::DispId IdleStart = 173;
constexpr ole::DispId IdleAbort = 174;
constexpr ole::DispId IdleSettings = 175;
constexpr ole::DispId SetTwist = 208;
constexpr ole::DispId GetErrorDescription = 224;
constexpr ole::DispId SetFSKDetection = 250;
constexpr ole::DispId GetCallerName = 251;
constexpr ole::DispId GetVersion = 252;
constexpr ole::DispId DriverEnabled = 155;
constexpr ole::DispId StockSigPath = 8;
constexpr ole::DispId ConfigPath = 7;
} // namespace dispid

constexpr std::array<ole::DispId, 45> kEventDispIds{
#define QUIROFONE_EVENT(Number, Name, DispId, Params) DispId,
#include "telephony/quirofone_events.def"
#undef QUIROFONE_EVENT
};

// The typed delivery, one case per table entry.
bool invokeEventSlot(vcl::TOleControl& host, void* firstSlot, int entry,
                     std::span<const ole::Variant> argsLastFirst) {
    auto* sender = static_cast<Tquirofone*>(&host);
    auto& handlers = *static_cast<TquirofoneEventSlots*>(firstSlot);
    switch (entry + 1) {
#define QUIROFONE_EVENT(Number, Name, DispId, Params)                                              \
    case Number:                                                                                   \
        return quirofone::detail::deliverTo(handlers.Name, sender, argsLastFirst);
#include "telephony/quirofone_events.def"
#undef QUIROFONE_EVENT
    default:
        return false;
    }
}

vcl::TControlData& controlData() {
    static vcl::TControlData data{
        .classId = ole::Guid::fromString(quirofone::ids::kClassId),
        .eventIid = ole::Guid::fromString(quirofone::ids::kEventsIid),
        .eventCount = static_cast<int>(kEventDispIds.size()),
        .eventDispIds = kEventDispIds.data(),
        .flags = 0,
        .version = vcl::kControlDataVersionEventSlots,
        .fontCount = 0,
        .fontIds = nullptr,
        .pictureCount = 0,
        .pictureIds = nullptr,
        .firstEventSlot = 0,
        .invokeEvent = &invokeEventSlot,
        .instanceCount = 0,
    };
    return data;
}

// Results of another type than the one listed are refused, never reinterpreted.
std::int16_t shortResult(const ole::Variant& v) {
    if (v.isEmpty())
        return 0;
    if (const auto value = v.asI2())
        return *value;
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

QString textResult(const ole::Variant& v) {
    if (v.isEmpty())
        return QString();
    if (const auto* text = v.asBstr())
        return QString::fromStdU16String(*text);
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

bool booleanResult(const ole::Variant& v) {
    if (v.isEmpty())
        return false;
    if (const auto value = v.asBool())
        return *value;
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

ole::Variant i2(int value) {
    return ole::Variant::i2(static_cast<std::int16_t>(value));
}

ole::Variant text(const QString& value) {
    return ole::Variant::bstr(value.toStdU16String());
}

} // namespace

static_assert(kEventDispIds.size() == 45, "the event table has forty-five entries");

Tquirofone::Tquirofone(QWidget* parent)
    : vcl::TOleControl(parent) {
    CreateControl();
}

// The host lets go of the control first; the cached _Dquirofone goes last, with this object.
Tquirofone::~Tquirofone() {
    DestroyControl();
}

void Tquirofone::InitControlData() {
    auto& data = controlData();
    data.firstEventSlot =
        reinterpret_cast<const char*>(static_cast<const TquirofoneEventSlots*>(this)) -
        reinterpret_cast<const char*>(static_cast<const vcl::TOleControl*>(this));
    setControlDataRecord(&data);
}

std::span<const ole::DispId> Tquirofone::eventDispIds() {
    return kEventDispIds;
}

ole::IDispatch& Tquirofone::GetDefaultInterface() {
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
    const auto args = ole::argsLastFirst(argsInOrder);
    return InvokeMethod(intf, id, args);
}

std::int16_t Tquirofone::StartLibrary() {
    return shortResult(call(dispid::StartLibrary, {}));
}

std::int16_t Tquirofone::ShutdownLibrary() {
    return shortResult(call(dispid::ShutdownLibrary, {}));
}

std::int16_t Tquirofone::Pickup(int Port, int Value) {
    return shortResult(call(dispid::Pickup, {i2(Port), ole::Variant::i4(Value)}));
}

std::int16_t Tquirofone::HangUp(int Port) {
    return shortResult(call(dispid::HangUp, {i2(Port)}));
}

std::int16_t Tquirofone::SetSilenceThreshold(int Port, int Threshold) {
    return shortResult(call(dispid::SetSilenceThreshold, {i2(Port), i2(Threshold)}));
}

std::int16_t Tquirofone::GetPortsCount() {
    return shortResult(call(dispid::GetPortsCount, {}));
}

std::int16_t Tquirofone::IdleStart(int Port) {
    return shortResult(call(dispid::IdleStart, {i2(Port)}));
}

std::int16_t Tquirofone::IdleAbort(int Port) {
    return shortResult(call(dispid::IdleAbort, {i2(Port)}));
}

std::int16_t Tquirofone::IdleSettings(int Port, bool P2, int P3, int P4, bool P5, bool P6,
                                      int ToneType, int P8, int P9, const QString& P10) {
    using ole::Variant;
    return shortResult(call(dispid::IdleSettings,
                            {i2(Port), Variant::boolean(P2), i2(P3), i2(P4), Variant::boolean(P5),
                             Variant::boolean(P6), i2(ToneType), i2(P8), i2(P9), text(P10)}));
}

std::int16_t Tquirofone::SetTwist(int Port, int Twist1, int Twist2) {
    return shortResult(call(dispid::SetTwist, {i2(Port), i2(Twist1), i2(Twist2)}));
}

void Tquirofone::GetErrorDescription(int Code, const ole::Variant& Buffer) {
    call(dispid::GetErrorDescription, {i2(Code), Buffer});
}

std::int16_t Tquirofone::SetFSKDetection(int Port, int Switch, int P3) {
    return shortResult(call(dispid::SetFSKDetection, {i2(Port), i2(Switch), i2(P3)}));
}

QString Tquirofone::GetCallerName(int Port) {
    return textResult(call(dispid::GetCallerName, {i2(Port)}));
}

std::int16_t Tquirofone::GetVersion(std::int32_t BufferAddress, int Which) {
    return shortResult(call(dispid::GetVersion, {ole::Variant::i4(BufferAddress), i2(Which)}));
}

bool Tquirofone::DriverEnabled() {
    return booleanResult(GetProperty(dispid::DriverEnabled));
}

void Tquirofone::setDriverEnabled(bool value) {
    SetProperty(dispid::DriverEnabled, ole::Variant::boolean(value));
}

QString Tquirofone::StockSigPath() {
    return textResult(GetProperty(dispid::StockSigPath));
}

void Tquirofone::setStockSigPath(const QString& value) {
    SetProperty(dispid::StockSigPath, text(value));
}

QString Tquirofone::ConfigPath() {
    return textResult(GetProperty(dispid::ConfigPath));
}

void Tquirofone::setConfigPath(const QString& value) {
    SetProperty(dispid::ConfigPath, text(value));
}
