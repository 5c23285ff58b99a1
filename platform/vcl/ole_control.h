#pragma once

#include "platform/ole/connection_point.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/embedding.h"
#include "platform/ole/persist_stream.h"
#include "platform/vcl/ole_control_data.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

namespace vcl {

class OleClientSite;
class OleEventSink;

// The standard events of a control (dispatch ids -600 to -607), which reach the host's own
// notifications instead of the event table.
namespace stdevent {
constexpr ole::DispId Click = -600;
constexpr ole::DispId DblClick = -601;
constexpr ole::DispId KeyDown = -602;
constexpr ole::DispId KeyPress = -603;
constexpr ole::DispId KeyUp = -604;
constexpr ole::DispId MouseDown = -605;
constexpr ole::DispId MouseMove = -606;
constexpr ole::DispId MouseUp = -607;
} // namespace stdevent

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, std::int16_t Key, std::int16_t Shift)>;
using TKeyPressEvent = std::function<void(QObject* Sender, std::int16_t Key)>;
using TMouseEvent = std::function<void(QObject* Sender, std::int16_t Button, std::int16_t Shift,
                                       std::int32_t X, std::int32_t Y)>;

// Hosts a control created by class id from ole::ClassRegistry on a widget.
//
// A subclass's constructor calls CreateControl() once its own members exist. The control is set
// up once, on first need (HandleNeeded, or the first operation or property access): its held
// stored state is loaded, its property and event listeners are connected and it is told that
// every ambient property may have changed. Visible controls are then activated in place by
// HandleNeeded; controls invisible at run time stay hidden and are never activated.
//
// The control may raise events while it is set up, and their handlers may call back: such a
// call finds the set-up under way and uses what is ready (it neither sets up again nor
// activates), and a handler may even destroy the host, whose set-up then unwinds with
// EOleError without touching it.
class TOleControl : public QWidget {
    Q_OBJECT
    // The held stored state as hex text, so a form description can carry it.
    Q_PROPERTY(QString ControlData READ controlDataText WRITE setControlDataText)

public:
    explicit TOleControl(QWidget* parent = nullptr);
    ~TOleControl() override;

    // Sets the control up if not yet done and, for visible controls, activates it in place.
    // Throws EOleCtrlError "OLE control activation failed" when the control hands back no
    // in-place object, and the OLE errors of set-up.
    void HandleNeeded();

    // The stored state handed to the control at set-up; the copy is dropped once loaded.
    void setControlData(const QByteArray& state);
    const QByteArray& heldControlData() const { return heldState_; }
    QString controlDataText() const;
    // Two hexadecimal digits a byte, in either case. Any other text is held as a fault instead:
    // set-up then raises EOleError with what is wrong, and loads nothing.
    void setControlDataText(const QString& hex);

    const TControlData* controlDataRecord() const { return controlData_; }
    std::uint32_t miscStatus() const { return miscStatus_; }
    bool isSetUp() const { return setUp_; }
    bool isInPlaceActive() const { return inPlaceObject_ != nullptr; }

    // The control's OLE object, set up first.
    std::shared_ptr<ole::IOleObject> OleObject();

    // The host's notifications for the control's standard events.
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyUp;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseMove;
    TMouseEvent OnMouseUp;

    // One event from the control (through the event listener): standard events reach the
    // notifications above, the others the handler slot the event table names. Failures of a
    // handler are shown in the standard error box and go no further.
    void deliverEvent(ole::DispId id, std::span<const ole::Variant> argsLastFirst) noexcept;

protected:
    // Installs the class's control data record (setControlDataRecord).
    virtual void InitControlData() = 0;
    void setControlDataRecord(TControlData* record) { controlData_ = record; }

    // Installs the record and creates the control by its class id. Throws EOleSysError when
    // the class is not registered, refuses, or lacks an interface the host needs.
    void CreateControl();

    // Closes the control without saving, disconnects both listeners, drops the held state and
    // releases the control's interfaces. Safe to call more than once; a subclass calls it from
    // its destructor when it holds interfaces of its own that must go last.
    void DestroyControl() noexcept;

    // Sets the control up if not yet done (see the class comment).
    void EnsureSetUp();

    // A method call on `dispatch`: locale 0, arguments last first, always asking for the
    // result and the exception information. Failures throw the OLE errors.
    ole::Variant InvokeMethod(ole::IDispatch& dispatch, ole::DispId id,
                              std::span<const ole::Variant> argsLastFirst);
    // Property access through the control's own IDispatch.
    ole::Variant GetProperty(ole::DispId id);
    void SetProperty(ole::DispId id, const ole::Variant& value);

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class OleClientSite;
    void onInPlaceActivate();
    void onInPlaceDeactivate();
    void giveClientSite();
    void updateObjectRects();
    void deliverStandardEvent(ole::DispId id, std::span<const ole::Variant> argsLastFirst);
    // The set-up's steps; each call into the control is followed by `survived`, which throws
    // when a handler destroyed this host meanwhile, so nothing of it is touched after that.
    void loadHeldState(const std::function<void()>& survived);
    void connectListener(const ole::Guid& iid, const std::shared_ptr<ole::Unknown>& sink,
                         std::shared_ptr<ole::IConnectionPoint>& point, std::uint32_t& cookie,
                         const std::function<void()>& survived);
    // Throws EOleError when `alive` (a copy of lifetime_) shows this host destroyed.
    static void throwIfDestroyed(const std::weak_ptr<void>& alive);
    // The control's own IDispatch, asked for at set-up or at its first use if that is earlier.
    ole::IDispatch& ownDispatch();

    TControlData* controlData_ = nullptr;
    bool counted_ = false;
    std::shared_ptr<OleClientSite> site_;
    std::shared_ptr<OleEventSink> eventSink_;
    QByteArray heldState_;
    QString heldStateFault_; // what is wrong with a stored-state text; empty when nothing

    std::shared_ptr<ole::IOleObject> oleObject_;
    std::shared_ptr<ole::IPersistStreamInit> persistStream_;
    std::shared_ptr<ole::IOleControl> oleControl_;
    std::shared_ptr<ole::IDispatch> controlDispatch_;
    std::shared_ptr<ole::IPerPropertyBrowsing> propertyBrowsing_;
    std::shared_ptr<ole::IOleInPlaceObject> inPlaceObject_;
    std::shared_ptr<ole::IConnectionPoint> propertyPoint_;
    std::shared_ptr<ole::IConnectionPoint> eventPoint_;
    std::uint32_t propertyCookie_ = 0;
    std::uint32_t eventCookie_ = 0;
    std::uint32_t miscStatus_ = 0;
    bool siteGiven_ = false;
    bool stateLoaded_ = false;
    bool destroyed_ = false;
    bool setUp_ = false;
    bool settingUp_ = false;
    // Expires with this host: a set-up learns from it that a handler destroyed the host.
    std::shared_ptr<void> lifetime_ = std::make_shared<int>(0);
    bool windowCreated_ = false;
};

} // namespace vcl
