#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"
#include "platform/vcl/ole_control.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class Tquirofone;

// One handler type per event: the receiving Tquirofone, then the event's own parameters.
#define QUIROFONE_WITH_SENDER(...) (Tquirofone * ASender, __VA_ARGS__)
#define QUIROFONE_EVENT(Number, Name, DispId, Params)                                              \
    using Tquirofone##Name = std::function<void QUIROFONE_WITH_SENDER Params>;
#include "telephony/quirofone_events.def"
#undef QUIROFONE_EVENT

// The forty-five event-handler slots, in the event table's order; empty means no handler.
struct TquirofoneEventSlots {
#define QUIROFONE_EVENT(Number, Name, DispId, Params) Tquirofone##Name Name;
#include "telephony/quirofone_events.def"
#undef QUIROFONE_EVENT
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

    // Integer arguments typed VT_I2 carry the low 16 bits of the value given.
    std::int16_t StartLibrary();
    std::int16_t ShutdownLibrary();
    std::int16_t Pickup(int Port, int Value);
    std::int16_t HangUp(int Port);
    std::int16_t SetSilenceThreshold(int Port, int Threshold);
    std::int16_t GetPortsCount();
    std::int16_t IdleStart(int Port);
    std::int16_t IdleAbort(int Port);
    std::int16_t IdleSettings(int Port, bool P2, int P3, int P4, bool P5, bool P6, int ToneType,
                              int P8, int P9, const QString& P10);
    std::int16_t SetTwist(int Port, int Twist1, int Twist2);
    // `Buffer` is passed on as it is (a VT_I4 token of a lent text buffer); no result.
    void GetErrorDescription(int Code, const ole::Variant& Buffer);
    std::int16_t SetFSKDetection(int Port, int Switch, int P3);
    QString GetCallerName(int Port);
    std::int16_t GetVersion(std::int32_t BufferAddress, int Which);

    // Through the control's own IDispatch. Any non-zero Boolean reads as true.
    bool DriverEnabled();
    void setDriverEnabled(bool value);
    QString StockSigPath();
    void setStockSigPath(const QString& value);
    QString ConfigPath();
    void setConfigPath(const QString& value);

    // The event dispatch ids, in slot order.
    static std::span<const ole::DispId> eventDispIds();

protected:
    void InitControlData() override;

private:
    // _Dquirofone, asked of the control at the first operation; a refusal leaves it empty.
    ole::IDispatch& GetDefaultInterface();
    ole::Variant call(ole::DispId id, std::initializer_list<ole::Variant> argsInOrder);

    std::shared_ptr<ole::IDispatch> FIntf;
};
