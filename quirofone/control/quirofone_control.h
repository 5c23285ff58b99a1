#pragma once

#include "quirofone/board/board.h"
#include "quirofone/control/dispatch_arguments.h"
#include "quirofone/control/stored_state.h"

#include "platform/ole/connection_point.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/embedding.h"
#include "platform/ole/persist_stream.h"
#include "typelib/quirofone_interface.h"

#include <memory>
#include <string_view>

namespace quirofone::control {

// The telephony control: the COM-like object the host creates by class id. It answers the
// dispatch interface (also as _Dquirofone) by dispatch id, keeps its stored state, and raises
// the board's events through its event connection point, on the thread that runs the board.
// It declares itself invisible at run time, so it is never activated in place.
//
// How a call reports what is wrong: arguments of the wrong number or types fail the call with
// the dispatch status; a value the board refuses (a port, a twist, a version that does not
// exist) is answered with the operation's result code. A buffer token that resolves to no lent
// buffer is the caller's fault, like a wrong type: GetVersion and GetErrorDescription alike
// write nothing and fail the call (DISP_E_EXCEPTION, with the description of code 8).
class QuirofoneControl final : public ole::IOleObject,
                               public ole::IOleControl,
                               public ole::IPersistStreamInit,
                               public ole::IConnectionPointContainer,
                               public ole::IPerPropertyBrowsing,
                               public ole::IDispatch,
                               public std::enable_shared_from_this<QuirofoneControl> {
public:
    static constexpr std::string_view kDriverVersion = "Driver Quirofone 4.0.0 - placa virtual";
    static constexpr std::string_view kControlVersion = "Controle Quirofone 4.0.0";
    static constexpr ole::Size kExtent{32, 32};

    // The board takes the clock installed for new boards (board::setClockForNewBoards).
    static std::shared_ptr<QuirofoneControl> create();
    ~QuirofoneControl() override;

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override;

    // IOleObject
    ole::HResult setClientSite(std::shared_ptr<ole::IOleClientSite> site) override;
    std::shared_ptr<ole::IOleClientSite> clientSite() override { return site_; }
    ole::HResult getMiscStatus(std::uint32_t& status) override;
    ole::HResult getExtent(ole::Size& size) override;
    ole::HResult doVerb(std::int32_t verb, std::shared_ptr<ole::IOleClientSite> site,
                        ole::WindowHandle parent, const ole::Rect& position) override;
    ole::HResult close(ole::SaveOption option) override;

    // IOleControl
    ole::HResult onAmbientPropertyChange(ole::DispId id) override;

    // IPersistStreamInit
    ole::HResult load(std::span<const std::uint8_t> block, ole::ExcepInfo* error) override;
    ole::HResult save(std::vector<std::uint8_t>& block) override;
    ole::HResult initNew() override;

    // IConnectionPointContainer
    std::shared_ptr<ole::IConnectionPoint> findConnectionPoint(const ole::Guid& iid) override;

    // IPerPropertyBrowsing
    ole::HResult getDisplayString(ole::DispId id, std::u16string& text) override;

    // IDispatch
    ole::HResult invoke(ole::DispId id, ole::LocaleId locale, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant* result,
                        ole::ExcepInfo* excep) override;

    // The board behind the control, for tests that look at its ports.
    board::Board& board() { return *board_; }

private:
    QuirofoneControl();
    void connectBoard();
    ole::HResult invokeMethod(ole::DispId id, std::span<const ole::Variant> args,
                              ole::Variant* result, ole::ExcepInfo* excep);

    // What an operation answers: its result (an empty one leaves the caller's as it is), or a
    // failure in its own words, which the caller gets as an exception.
    struct Answer {
        ole::Variant result = {};
        QString failure = {};
    };
    // One handler per operation of the interface, named after it; its arguments are checked.
#define QUIROFONE_OPERATION(Name, Id, Result, ...) Answer Name(const DispatchArguments& a);
#include "typelib/quirofone_interface.def"
    ole::HResult invokeProperty(ole::DispId id, ole::InvokeKind kind,
                                std::span<const ole::Variant> args, ole::Variant* result,
                                ole::ExcepInfo* excep);
    ole::HResult putPath(ole::DispId id, const std::u16string& value, ole::ExcepInfo* excep);
    void raise(const board::BoardEvent& event);
    void notifyChanged(ole::DispId id);
    void applyStoredState();
    QString errorDescription(int code) const;

    std::shared_ptr<board::Board> board_;
    std::shared_ptr<ole::IOleClientSite> site_;
    std::shared_ptr<ole::ConnectionPoint> events_;
    std::shared_ptr<ole::ConnectionPoint> propertyNotify_;
    StoredState state_;
    bool driverEnabled_ = false;
};

} // namespace quirofone::control
