/*
 * Creates a control from the class registry, sets it up on first need and carries calls, geometry
 * and events between it and the widget. CreateControl must come before EnsureSetUp, which gives
 * the site, loads the held state, connects the listeners and takes over the control's extent.
 * HandleNeeded then activates the control, whose in-place object arrives through
 * onInPlaceActivate. Since a handler may destroy the host during such a call, set-up keeps a local
 * reference to the control and tests a weak copy of lifetime_ between steps.
 */
#include "platform/vcl/ole_control.h"

#include "platform/ole/class_registry.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/guard.h"
#include "platform/vcl/ole_client_site.h"
#include "platform/vcl/ole_errors.h"
#include "platform/vcl/ole_event_sink.h"

#include <QEvent>
#include <algorithm>
#include <optional>

namespace vcl {

namespace {

// For interfaces the host cannot do without; optional ones go through ole::query directly and may
// stay null.
template <class I> std::shared_ptr<I> require(const std::shared_ptr<ole::Unknown>& object) {
    auto typed = ole::query<I>(object);
    if (!typed)
        throw EOleSysError(QString(), ole::E_NOINTERFACE);
    return typed;
}

// A standard event's numeric argument, 16 or 32 bits wide.
std::optional<std::int32_t> number(std::span<const ole::Variant> argsLastFirst, std::size_t n,
                                   std::size_t count) {
    if (argsLastFirst.size() != count)
        return std::nullopt;
    // A mouse event arrives as {y, x, shift, button}: n = 0 of count = 4 reads index 3, the
    // button, and n = 3 reads index 0, y.
    const ole::Variant& v = argsLastFirst[count - 1 - n];
    if (const auto i2 = v.asI2())
        return *i2;
    return v.asI4();
}

} // namespace

TOleControl::TOleControl(QWidget* parent)
    : QWidget(parent)
    , site_(std::make_shared<OleClientSite>(this)) {}

TOleControl::~TOleControl() {
    DestroyControl();
}

void TOleControl::CreateControl() {
    InitControlData();
    if (!controlData_)
        throw EOleError(QStringLiteral("No control data"));
    // counted_ ties the shared count to this host: it rises once here, and DestroyControl lowers
    // it only if it rose.
    if (!counted_) {
        ++controlData_->instanceCount;
        counted_ = true;
    }
    // The listener exists before the control, which may look for it while it starts.
    eventSink_ = std::make_shared<OleEventSink>(this, controlData_->eventIid);

    std::shared_ptr<ole::Unknown> object;
    OleCheck(ole::ClassRegistry::instance().createInstance(controlData_->classId,
                                                           ole::iid::IOleObject, object));
    oleObject_ = std::dynamic_pointer_cast<ole::IOleObject>(object);
    if (!oleObject_)
        throw EOleSysError(QString(), ole::E_NOINTERFACE);
    OleCheck(oleObject_->getMiscStatus(miscStatus_));
    // A control with this flag wants its site before any other interface is used. The rest get it
    // below if the host has a parent, otherwise at the first parent change or at set-up.
    if (miscStatus_ & ole::olemisc::SetClientSiteFirst)
        giveClientSite();
    persistStream_ = require<ole::IPersistStreamInit>(oleObject_);
    ole::Size extent;
    OleCheck(oleObject_->getExtent(extent));

    if (parentWidget() && !siteGiven_)
        giveClientSite();
    if (miscStatus_ & ole::olemisc::InvisibleAtRuntime)
        hide();
}

void TOleControl::giveClientSite() {
    // Raised before the call, so that a parent change while the control takes its site does not
    // give it a second time.
    siteGiven_ = true;
    OleCheck(oleObject_->setClientSite(site_));
}

void TOleControl::EnsureSetUp() {
    // Re-entered from the control while it is being set up (an event whose handler calls
    // back): what is ready serves, and the set-up is not begun again.
    if (setUp_ || settingUp_)
        return;
    if (!oleObject_)
        throw EOleError(QStringLiteral("No control"));
    settingUp_ = true;
    // Any call into the control may end in a handler that destroys this host, which releases
    // the control: the local reference keeps it alive until its own call has returned.
    const auto object = oleObject_;
    const std::weak_ptr<void> alive = lifetime_;
    const auto survived = [&alive] {
        throwIfDestroyed(alive);
    };
    try {
        // Asks the control itself instead of siteGiven_, so a host that never had a parent still
        // supplies the site before the state is loaded.
        if (!oleObject_->clientSite()) {
            giveClientSite();
            survived();
        }
        loadHeldState(survived);
        oleControl_ = require<ole::IOleControl>(oleObject_);
        survived();
        // Called for its side effect: it caches the dispatch, unless a handler's property access
        // during set-up already did.
        ownDispatch();
        survived();
        propertyBrowsing_ = ole::query<ole::IPerPropertyBrowsing>(oleObject_);
        survived();
        connectListener(ole::iid::IPropertyNotifySink, site_, propertyPoint_, propertyCookie_,
                        survived);
        connectListener(controlData_->eventIid, eventSink_, eventPoint_, eventCookie_, survived);
        oleControl_->onAmbientPropertyChange(ole::DISPID_UNKNOWN);
        survived();

        // The extent is used as the widget's size without conversion: a control answering 32 by 32
        // makes a 100 by 30 host 32 by 32. The status is kept until survived() has run, so a
        // destroyed host is reported before a failed call.
        ole::Size extent;
        const ole::HResult hr = oleObject_->getExtent(extent);
        survived();
        OleCheck(hr);
        if (extent.width != width() || extent.height != height())
            resize(extent.width, extent.height);
    } catch (...) {
        // The flag is a member, so it may be written only while the host exists. Lowering it lets
        // a later call try again; state already loaded and listeners already connected are then
        // skipped.
        if (!alive.expired())
            settingUp_ = false;
        throw;
    }
    settingUp_ = false;
    setUp_ = true;
}

void TOleControl::loadHeldState(const std::function<void()>& survived) {
    // Set-up can fail in a later step and be retried; the control must not be initialised or
    // loaded twice.
    if (stateLoaded_)
        return;
    // Refused as the control refuses a block: nothing is loaded, and every set-up says so.
    if (!heldStateFault_.isEmpty())
        throw EOleError(heldStateFault_);
    if (heldState_.isEmpty()) {
        const ole::HResult hr = persistStream_->initNew();
        survived();
        OleCheck(hr);
    } else {
        // The held copy stays until the control takes it, so a refused load can be retried.
        const QByteArray held = heldState_;
        ole::ExcepInfo error;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(held.constData());
        // The bytes come from the local copy, because a handler run during the load may replace
        // heldState_ or destroy the host, and the span has to stay valid until load returns.
        const ole::HResult hr = persistStream_->load(
            std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(held.size())), &error);
        survived();
        // The control's own description is preferred; if trimming leaves nothing of it, the bare
        // status is raised.
        if (ole::failed(hr)) {
            const QString description =
                trimPunctuation(QString::fromStdU16String(error.description));
            if (!description.isEmpty())
                throw EOleException(description, hr, QString::fromStdU16String(error.source));
            OleCheck(hr);
        }
        heldState_.clear();
    }
    stateLoaded_ = true;
}

ole::IDispatch& TOleControl::ownDispatch() {
    if (!controlDispatch_)
        controlDispatch_ = require<ole::IDispatch>(oleObject_);
    return *controlDispatch_;
}

// Listeners are optional: a control without the connection point, or refusing it, simply
// never calls. The point is recorded before the advise, so that a host destroyed by an event
// the advise raises still disconnects.
void TOleControl::connectListener(const ole::Guid& iid, const std::shared_ptr<ole::Unknown>& sink,
                                  std::shared_ptr<ole::IConnectionPoint>& point,
                                  std::uint32_t& cookie, const std::function<void()>& survived) {
    // Already connected by an earlier set-up that failed later on; a second advise would deliver
    // each notification twice.
    if (point)
        return;
    const auto container = ole::query<ole::IConnectionPointContainer>(oleObject_);
    survived();
    if (!container)
        return;
    auto found = container->findConnectionPoint(iid);
    survived();
    if (!found)
        return;
    point = found;
    const ole::HResult hr = found->advise(sink, cookie);
    survived();
    // Forgetting the point keeps DestroyControl from ending a connection that was never made, and
    // lets a retried set-up ask again.
    if (ole::failed(hr)) {
        point.reset();
        cookie = 0;
    }
}

void TOleControl::throwIfDestroyed(const std::weak_ptr<void>& alive) {
    if (alive.expired())
        throw EOleError(QStringLiteral("OLE control destroyed during its set-up"));
}

void TOleControl::HandleNeeded() {
    if (windowCreated_ || settingUp_)
        return;
    EnsureSetUp();
    if (!(miscStatus_ & ole::olemisc::InvisibleAtRuntime) && !inPlaceObject_) {
        const QRect r = geometry();
        const auto object = oleObject_;
        const std::weak_ptr<void> alive = lifetime_;
        // Activation reports back through the site: the control calls onInPlaceActivate, which
        // fills inPlaceObject_. That member, and not the verb's status, decides below whether
        // activation worked, and it may be read only after the check that the host still exists.
        object->doVerb(ole::OLEIVERB_INPLACEACTIVATE, site_, static_cast<QWidget*>(parentWidget()),
                       ole::Rect{r.x(), r.y(), r.width(), r.height()});
        throwIfDestroyed(alive);
        if (!inPlaceObject_)
            throw EOleCtrlError(QStringLiteral("OLE control activation failed"));
    }
    // Set for controls invisible at run time as well, so that a later show does not come back
    // here.
    windowCreated_ = true;
}

void TOleControl::onInPlaceActivate() {
    inPlaceObject_ = ole::query<ole::IOleInPlaceObject>(oleObject_);
}

void TOleControl::onInPlaceDeactivate() {
    inPlaceObject_.reset();
}

void TOleControl::DestroyControl() noexcept {
    if (destroyed_)
        return;
    // Raised first, because closing the control may run code that calls this again. The listeners
    // are still connected during close, so they are disconnected only afterwards, and the object
    // itself is released after the interfaces obtained from it.
    destroyed_ = true;
    if (oleObject_)
        oleObject_->close(ole::SaveOption::NoSave);
    if (propertyPoint_)
        propertyPoint_->unadvise(propertyCookie_);
    if (eventPoint_)
        eventPoint_->unadvise(eventCookie_);
    propertyPoint_.reset();
    eventPoint_.reset();
    heldState_.clear();
    inPlaceObject_.reset();
    propertyBrowsing_.reset();
    controlDispatch_.reset();
    oleControl_.reset();
    persistStream_.reset();
    oleObject_.reset();
    // A control that still holds the site or the listener reaches nobody from now on.
    site_->detach();
    if (eventSink_)
        eventSink_->detach();
    if (counted_ && controlData_)
        --controlData_->instanceCount;
    counted_ = false;
}

void TOleControl::setControlData(const QByteArray& state) {
    // Bytes given this way also replace a text that was refused, so the next set-up no longer
    // raises its fault.
    heldState_ = state;
    heldStateFault_.clear();
}

// Empty after the state has been loaded, and also after a refused text, which is not given back.
QString TOleControl::controlDataText() const {
    return QString::fromLatin1(heldState_.toHex());
}

void TOleControl::setControlDataText(const QString& hex) {
    heldState_.clear();
    heldStateFault_.clear();
    // Two digits a byte and nothing else: a block cut short or padded would reach the control
    // as if it were the stored one.
    if (hex.size() % 2 != 0) {
        heldStateFault_ =
            QStringLiteral("Invalid control data: an odd number of hexadecimal digits (%1)")
                .arg(hex.size());
        return;
    }
    // fromHex skips characters that are not hexadecimal digits, so they have to be found
    // beforehand. Positions count from 1: "0G" is refused for 'G' at position 2. An empty text
    // passes both checks and leaves no state, which makes set-up call initNew.
    for (qsizetype i = 0; i < hex.size(); ++i) {
        const char16_t c = hex[i].unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            heldStateFault_ =
                QStringLiteral("Invalid control data: '%1' at position %2 is not a hexadecimal "
                               "digit")
                    .arg(hex[i])
                    .arg(i + 1);
            return;
        }
    }
    heldState_ = QByteArray::fromHex(hex.toLatin1());
}

std::shared_ptr<ole::IOleObject> TOleControl::OleObject() {
    EnsureSetUp();
    return oleObject_;
}

// Unlike GetProperty and SetProperty, this does not set the control up; the caller passes a
// dispatch that is ready for use.
ole::Variant TOleControl::InvokeMethod(ole::IDispatch& dispatch, ole::DispId id,
                                       std::span<const ole::Variant> argsLastFirst) {
    ole::Variant result;
    ole::ExcepInfo excep;
    const ole::HResult hr =
        dispatch.invoke(id, 0, ole::InvokeKind::Method, argsLastFirst, &result, &excep);
    DispatchCheck(hr, excep);
    return result;
}

ole::Variant TOleControl::GetProperty(ole::DispId id) {
    EnsureSetUp();
    ole::Variant result;
    ole::ExcepInfo excep;
    const ole::HResult hr =
        ownDispatch().invoke(id, 0, ole::InvokeKind::PropertyGet, {}, &result, &excep);
    DispatchCheck(hr, excep);
    return result;
}

void TOleControl::SetProperty(ole::DispId id, const ole::Variant& value) {
    EnsureSetUp();
    ole::ExcepInfo excep;
    // A property put carries the new value as its single argument and asks for no result.
    const ole::HResult hr =
        ownDispatch().invoke(id, 0, ole::InvokeKind::PropertyPut,
                             std::span<const ole::Variant>(&value, 1), nullptr, &excep);
    DispatchCheck(hr, excep);
}

void TOleControl::deliverEvent(ole::DispId id,
                               std::span<const ole::Variant> argsLastFirst) noexcept {
    // The ids are negative, so MouseUp (-607) is the lower bound and Click (-600) the upper. An
    // event in this range ends here even when no notification is assigned; it is never looked up
    // in the table.
    if (id >= stdevent::MouseUp && id <= stdevent::Click) {
        guarded([&] { deliverStandardEvent(id, argsLastFirst); });
        return;
    }
    // A record of version 400 gets no table events, one of 401 does, provided it has an invoker.
    if (!controlData_ || controlData_->version < kControlDataVersionEventSlots ||
        !controlData_->invokeEvent)
        return;
    // The position in the table is the slot number: with ids {1, 5, 9}, event 5 calls slot 1. An
    // id not listed is dropped.
    const auto table = controlData_->eventTable();
    const auto entry = std::find(table.begin(), table.end(), id);
    if (entry == table.end())
        return;
    guarded([&] {
        controlData_->invokeEvent(*this, static_cast<int>(entry - table.begin()), argsLastFirst);
    });
}

// Arguments arrive last first; an event whose arguments do not fit is dropped.
void TOleControl::deliverStandardEvent(ole::DispId id,
                                       std::span<const ole::Variant> argsLastFirst) {
    const auto key = [&](const TKeyEvent& handler) {
        const auto code = number(argsLastFirst, 0, 2);
        const auto shift = number(argsLastFirst, 1, 2);
        if (handler && code && shift)
            handler(this, static_cast<std::int16_t>(*code), static_cast<std::int16_t>(*shift));
    };
    // The tests ask whether a value is present, not whether it is nonzero, so a click at x = 0, y
    // = 0 is delivered. Button and shift are narrowed to 16 bits; the coordinates keep 32.
    const auto mouse = [&](const TMouseEvent& handler) {
        const auto button = number(argsLastFirst, 0, 4);
        const auto shift = number(argsLastFirst, 1, 4);
        const auto x = number(argsLastFirst, 2, 4);
        const auto y = number(argsLastFirst, 3, 4);
        if (handler && button && shift && x && y)
            handler(this, static_cast<std::int16_t>(*button), static_cast<std::int16_t>(*shift), *x,
                    *y);
    };
    switch (id) {
    case stdevent::Click:
        if (OnClick)
            OnClick(this);
        break;
    case stdevent::DblClick:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case stdevent::KeyDown:
        key(OnKeyDown);
        break;
    case stdevent::KeyUp:
        key(OnKeyUp);
        break;
    case stdevent::KeyPress:
        if (const auto code = number(argsLastFirst, 0, 1); OnKeyPress && code)
            OnKeyPress(this, static_cast<std::int16_t>(*code));
        break;
    case stdevent::MouseDown:
        mouse(OnMouseDown);
        break;
    case stdevent::MouseMove:
        mouse(OnMouseMove);
        break;
    case stdevent::MouseUp:
        mouse(OnMouseUp);
        break;
    default:
        break;
    }
}

void TOleControl::updateObjectRects() {
    // Until activation there is nothing to move; HandleNeeded passes the geometry current at that
    // time.
    if (!inPlaceObject_)
        return;
    const QRect r = geometry();
    inPlaceObject_->setObjectRects(ole::Rect{r.x(), r.y(), r.width(), r.height()});
}

// Normally the form has created the control's window before showing; failures here must not
// reach Qt, so they go to the error box.
void TOleControl::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Without an OLE object, before CreateControl or after DestroyControl, the host shows as a
    // plain widget.
    if (!windowCreated_ && oleObject_)
        guarded([this] { HandleNeeded(); });
}

void TOleControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateObjectRects();
}

void TOleControl::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    updateObjectRects();
}

bool TOleControl::event(QEvent* event) {
    // Makes up for the site CreateControl left out while the host had no parent.
    if (event->type() == QEvent::ParentChange && parentWidget() && oleObject_ && !siteGiven_) {
        siteGiven_ = true;
        oleObject_->setClientSite(site_);
    }
    return QWidget::event(event);
}

} // namespace vcl
