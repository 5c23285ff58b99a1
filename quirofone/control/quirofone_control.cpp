/*
 * Answers the host's dispatch calls, drives the board with them, and passes board events and
 * property changes to the connected sinks. invoke() separates properties from operations;
 * invokeMethod() finds the operation in a table, checks its arguments and runs its handler, whose
 * Answer becomes a result or an exception. Events travel the other way, from the board through
 * raise() to the event sinks. Both stored paths stay in state_ as code-page bytes and are decoded
 * when read. driverEnabled_ remembers the running state as last notified, so that a later change
 * can be noticed.
 */
#include "quirofone/control/quirofone_control.h"

#include "platform/ole/buffer_token.h"
#include "platform/ole/code_page.h"
#include "quirofone_ids.h"

namespace quirofone::control {

namespace {

namespace dispid = typelib::dispid;
namespace eventid = typelib::eventid;
using board::ResultCode;
using ole::HResult;

// Parsed from its text form once, on the first call, and kept for the life of the process.
const ole::Guid& eventsIid() {
    static const ole::Guid id = ole::Guid::fromString(ids::kEventsIid);
    return id;
}

const ole::Guid& dispatchIid() {
    static const ole::Guid id = ole::Guid::fromString(ids::kDispatchIid);
    return id;
}

// Returns DISP_E_EXCEPTION with or without a place for the details, so a caller that passes no
// excep still sees the failure. The code stays 0 because the error is given in scode, and
// EXCEPINFO carries one of the two.
HResult exception(ole::ExcepInfo* excep, const QString& description) {
    if (excep) {
        excep->code = 0;
        excep->source = u"Quirofone";
        excep->description = description.toStdU16String();
        excep->scode = ole::E_FAIL;
    }
    return ole::DISP_E_EXCEPTION;
}

// A text in the process's 8-bit code page, the one its caller reads buffers and stored texts
// in.
std::string toCodePage(QStringView text, std::size_t maxBytes = ole::CodePage::kNoLimit) {
    return ole::ansiCodePage().encode(
        std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())), maxBytes);
}

QString fromCodePage(const std::string& bytes) {
    return QString::fromStdU16String(ole::ansiCodePage().decode(bytes));
}

// Cut between characters so that it fits a lent buffer with its NUL.
std::string toBufferText(const QString& text) {
    return toCodePage(text, ole::kTextBufferSize - 1);
}

// A null result means the caller wants no value, and the value is dropped.
void setResult(ole::Variant* result, ole::Variant value) {
    if (result)
        *result = std::move(value);
}

ole::Variant code(ResultCode c) {
    return ole::Variant::i2(board::toInt(c));
}

} // namespace

// Works in two steps because weak_from_this() gives an empty pointer until a shared_ptr owns the
// object, so the constructor could not connect the board itself. The private constructor also
// rules out std::make_shared here.
std::shared_ptr<QuirofoneControl> QuirofoneControl::create() {
    auto control = std::shared_ptr<QuirofoneControl>(new QuirofoneControl());
    control->connectBoard();
    return control;
}

QuirofoneControl::QuirofoneControl()
    : board_(board::Board::create())
    , events_(std::make_shared<ole::ConnectionPoint>(eventsIid()))
    , propertyNotify_(std::make_shared<ole::ConnectionPoint>(ole::iid::IPropertyNotifySink)) {}

QuirofoneControl::~QuirofoneControl() {
    // The handler is removed before the shutdown, so the board keeps no callback to a control that
    // is going away. The callback could not reach this object by now in any case, as its weak
    // pointer has expired.
    board_->setEventHandler({});
    board_->shutdown();
}

void QuirofoneControl::connectBoard() {
    // A shared pointer in the handler would form a cycle, control to board to handler to control,
    // and the destructor would never run.
    std::weak_ptr<QuirofoneControl> weak = weak_from_this();
    board_->setEventHandler([weak](const board::BoardEvent& event) {
        // A listener may release the control while it handles an event.
        if (auto self = weak.lock())
            self->raise(event);
    });
}

std::shared_ptr<ole::Unknown> QuirofoneControl::queryInterface(const ole::Guid& iid) {
    auto self = shared_from_this();
    // IUnknown takes the same base as IOleObject, so every query for it on one control gives the
    // same pointer, which is how COM clients compare identity.
    if (iid == ole::iid::IUnknown || iid == ole::iid::IOleObject)
        return std::static_pointer_cast<ole::IOleObject>(self);
    if (iid == ole::iid::IOleControl)
        return std::static_pointer_cast<ole::IOleControl>(self);
    if (iid == ole::iid::IPersistStreamInit)
        return std::static_pointer_cast<ole::IPersistStreamInit>(self);
    if (iid == ole::iid::IConnectionPointContainer)
        return std::static_pointer_cast<ole::IConnectionPointContainer>(self);
    if (iid == ole::iid::IPerPropertyBrowsing)
        return std::static_pointer_cast<ole::IPerPropertyBrowsing>(self);
    if (iid == ole::iid::IDispatch || iid == dispatchIid())
        return std::static_pointer_cast<ole::IDispatch>(self);
    return nullptr;
}

HResult QuirofoneControl::setClientSite(std::shared_ptr<ole::IOleClientSite> site) {
    // A null site simply releases the one held before.
    site_ = std::move(site);
    return ole::S_OK;
}

HResult QuirofoneControl::getMiscStatus(std::uint32_t& status) {
    // SetClientSiteFirst asks the container to hand over its site before it loads or initialises
    // the control.
    status = ole::olemisc::InvisibleAtRuntime | ole::olemisc::SetClientSiteFirst;
    return ole::S_OK;
}

HResult QuirofoneControl::getExtent(ole::Size& size) {
    size = kExtent;
    return ole::S_OK;
}

HResult QuirofoneControl::doVerb(std::int32_t, std::shared_ptr<ole::IOleClientSite>,
                                 ole::WindowHandle, const ole::Rect&) {
    // Invisible at run time: there is nothing to show or activate.
    return ole::E_NOTIMPL;
}

HResult QuirofoneControl::close(ole::SaveOption) {
    // A closed control drives no board and keeps no site.
    if (board_->running()) {
        board_->shutdown();
        // Cleared together with the shutdown so that the next invoke() does not notify the same
        // stop a second time. A control whose board is already stopped skips this block and
        // notifies nobody.
        driverEnabled_ = false;
        notifyChanged(dispid::DriverEnabled);
    }
    site_.reset();
    return ole::S_OK;
}

HResult QuirofoneControl::onAmbientPropertyChange(ole::DispId) {
    return ole::S_OK;
}

HResult QuirofoneControl::load(std::span<const std::uint8_t> block, ole::ExcepInfo* error) {
    QString what;
    // Parsed into a separate object first: a bad block returns here with state_ and the board's
    // path as they were.
    auto state = StoredState::parse(block, what);
    if (!state)
        return exception(error, QStringLiteral("Estado gravado do controle inválido: ") + what);
    state_ = std::move(*state);
    applyStoredState();
    return ole::S_OK;
}

HResult QuirofoneControl::save(std::vector<std::uint8_t>& block) {
    block = state_.serialise();
    return ole::S_OK;
}

HResult QuirofoneControl::initNew() {
    // A new control starts from the default fields and two empty paths, and the board's
    // configuration path is emptied with them.
    state_ = StoredState{};
    applyStoredState();
    return ole::S_OK;
}

// Must follow each change of state_.configPath, or the board goes on with the old folder. The
// stock-signatures path is not passed on here; it is only kept, shown and saved.
void QuirofoneControl::applyStoredState() {
    board_->setConfigPath(fromCodePage(state_.configPath));
}

std::shared_ptr<ole::IConnectionPoint> QuirofoneControl::findConnectionPoint(const ole::Guid& iid) {
    if (iid == eventsIid())
        return events_;
    if (iid == ole::iid::IPropertyNotifySink)
        return propertyNotify_;
    return nullptr;
}

HResult QuirofoneControl::getDisplayString(ole::DispId id, std::u16string& text) {
    switch (id) {
    case dispid::DriverEnabled:
        // Asks the board itself, not driverEnabled_, which may lag behind until the next
        // operation.
        text = board_->running() ? u"Sim" : u"Não";
        return ole::S_OK;
    case dispid::ConfigPath:
        text = fromCodePage(state_.configPath).toStdU16String();
        return ole::S_OK;
    case dispid::StockSigPath:
        text = fromCodePage(state_.stockSigPath).toStdU16String();
        return ole::S_OK;
    default:
        return ole::DISP_E_MEMBERNOTFOUND;
    }
}

HResult QuirofoneControl::invoke(ole::DispId id, ole::LocaleId, ole::InvokeKind kind,
                                 std::span<const ole::Variant> args, ole::Variant* result,
                                 ole::ExcepInfo* excep) {
    // Keeps the control alive through events raised inside the call.
    const auto self = shared_from_this();
    // Property ids leave here before the kind is looked at, since invokeProperty() must tell a get
    // from a put. The ids that remain are operations and accept only the Method kind.
    if (typelib::findProperty(id))
        return invokeProperty(id, kind, args, result, excep);
    if (kind != ole::InvokeKind::Method)
        return ole::DISP_E_MEMBERNOTFOUND;
    const bool wasRunning = board_->running();
    const HResult hr = invokeMethod(id, args, result, excep);
    // The first test catches a change made by this call: StartLibrary on a stopped board goes from
    // false to true and notifies once. The second catches a change made since the last
    // notification: if the board stopped between two calls, wasRunning and running() are both
    // false while driverEnabled_ is still true. Both are needed, as a nested call from a listener
    // may already have updated driverEnabled_. This also runs when the operation failed.
    if (board_->running() != wasRunning || board_->running() != driverEnabled_) {
        driverEnabled_ = board_->running();
        notifyChanged(dispid::DriverEnabled);
    }
    return hr;
}

HResult QuirofoneControl::invokeProperty(ole::DispId id, ole::InvokeKind kind,
                                         std::span<const ole::Variant> args, ole::Variant* result,
                                         ole::ExcepInfo* excep) {
    const DispatchArguments a(args);
    // Dereferenced without a test because invoke() comes here only after findProperty() has found
    // this id.
    const typelib::Property& property = *typelib::findProperty(id);
    if (kind == ole::InvokeKind::PropertyGet) {
        // Reading a property takes no arguments, so even one gives DISP_E_BADPARAMCOUNT.
        if (const HResult hr = a.check({}); ole::failed(hr))
            return hr;
        // The choice below has no branch for an unknown id: whatever is neither DriverEnabled nor
        // ConfigPath reads as StockSigPath. A new property needs its own case here and in
        // putPath().
        if (id == dispid::DriverEnabled)
            setResult(result, ole::Variant::boolean(board_->running()));
        else
            setResult(result, ole::Variant::bstr(fromCodePage(id == dispid::ConfigPath
                                                                  ? state_.configPath
                                                                  : state_.stockSigPath)
                                                     .toStdU16String()));
        return ole::S_OK;
    }
    if (kind == ole::InvokeKind::PropertyPut && id != dispid::DriverEnabled) {
        // Views the property's own type as a list of one, so a put takes exactly one argument of
        // that type.
        if (const HResult hr = a.check({&property.type, 1}); ole::failed(hr))
            return hr;
        return putPath(id, a.bstr(0), excep);
    }
    // DriverEnabled follows StartLibrary and ShutdownLibrary only.
    return ole::DISP_E_MEMBERNOTFOUND;
}

HResult QuirofoneControl::putPath(ole::DispId id, const std::u16string& value,
                                  ole::ExcepInfo* excep) {
    // The limit applies to encoded bytes, not characters, because the stored form has a single
    // length byte. A path of 255 bytes is accepted; one of 256 is refused, with the old path still
    // in place.
    const std::string bytes = toCodePage(QString::fromStdU16String(value));
    if (bytes.size() > StoredState::kMaxText)
        return exception(excep, QStringLiteral("O caminho passa de %1 bytes e não cabe no estado "
                                               "gravado")
                                    .arg(StoredState::kMaxText));
    (id == dispid::ConfigPath ? state_.configPath : state_.stockSigPath) = bytes;
    applyStoredState();
    // Sent after the new path is stored, so a listener that reads the property back gets the new
    // value. Writing the same path again also notifies.
    notifyChanged(id);
    return ole::S_OK;
}

HResult QuirofoneControl::invokeMethod(ole::DispId id, std::span<const ole::Variant> args,
                                       ole::Variant* result, ole::ExcepInfo* excep) {
    // One row per operation: its id, the argument types it takes in natural order, and the handler
    // to run.
    struct Method {
        ole::DispId id;
        std::span<const ole::VarType> arguments;
        Answer (QuirofoneControl::*handler)(const DispatchArguments&);
    };
    // Built from the same .def list that declares the handlers in the class, so ids, types and
    // handlers cannot drift apart. An operation added to the list also needs a handler defined in
    // this file, or the program does not link.
    static constexpr Method kMethods[] = {
#define QUIROFONE_OPERATION(Name, Id, Result, ...)                                                 \
    {dispid::Name, typelib::arguments::Name, &QuirofoneControl::Name},
#include "typelib/quirofone_interface.def"
    };
    for (const Method& method : kMethods) {
        if (method.id != id)
            continue;
        const DispatchArguments a(args);
        if (const HResult hr = a.check(method.arguments); ole::failed(hr))
            return hr;
        // Handlers read their arguments by index without testing them, which is valid only because
        // check() has just passed for this row's types.
        Answer answer = (this->*method.handler)(a);
        // A failure takes precedence: any result in the same answer is dropped, and the caller's
        // variant stays untouched.
        if (!answer.failure.isEmpty())
            return exception(excep, answer.failure);
        if (!answer.result.isEmpty())
            setResult(result, std::move(answer.result));
        return ole::S_OK;
    }
    return ole::DISP_E_MEMBERNOTFOUND;
}

// The handler does not notify DriverEnabled itself; invoke() compares the running state after it
// returns. The same holds for ShutdownLibrary.
QuirofoneControl::Answer QuirofoneControl::StartLibrary(const DispatchArguments&) {
    return {code(board_->start())};
}

QuirofoneControl::Answer QuirofoneControl::ShutdownLibrary(const DispatchArguments&) {
    return {code(board_->shutdown())};
}

QuirofoneControl::Answer QuirofoneControl::Pickup(const DispatchArguments& a) {
    return {code(board_->pickup(a.i2(0), a.i4(1)))};
}

QuirofoneControl::Answer QuirofoneControl::HangUp(const DispatchArguments& a) {
    return {code(board_->hangUp(a.i2(0)))};
}

QuirofoneControl::Answer QuirofoneControl::SetSilenceThreshold(const DispatchArguments& a) {
    return {code(board_->setSilenceThreshold(a.i2(0), a.i2(1)))};
}

QuirofoneControl::Answer QuirofoneControl::GetPortsCount(const DispatchArguments&) {
    return {ole::Variant::i2(static_cast<std::int16_t>(board_->portsCount()))};
}

QuirofoneControl::Answer QuirofoneControl::IdleStart(const DispatchArguments& a) {
    return {code(board_->idleStart(a.i2(0)))};
}

QuirofoneControl::Answer QuirofoneControl::IdleAbort(const DispatchArguments& a) {
    return {code(board_->idleAbort(a.i2(0)))};
}

// Argument 0 is the port and arguments 1 to 9 fill the settings, so the indexes must match the
// order of the types in the interface list. Values are passed on without range tests; a refusal
// comes back as the board's result code.
QuirofoneControl::Answer QuirofoneControl::IdleSettings(const DispatchArguments& a) {
    board::IdleSettings s;
    s.reportRings = a.boolean(1);
    s.minNumberDigits = a.i2(2);
    s.interDigitTimeoutMs = a.i2(3);
    s.reportDigits = a.boolean(4);
    s.reportCallerId = a.boolean(5);
    s.toneType = static_cast<dsp::Signalling>(a.i2(6)); // checked by the board
    s.silenceOnMs = a.i2(7);
    s.silenceOffMs = a.i2(8);
    s.withheldNumber = QString::fromStdU16String(a.bstr(9));
    return {code(board_->setIdleSettings(a.i2(0), s))};
}

QuirofoneControl::Answer QuirofoneControl::SetTwist(const DispatchArguments& a) {
    return {code(board_->setTwist(a.i2(0), a.i2(1), a.i2(2)))};
}

QuirofoneControl::Answer QuirofoneControl::GetErrorDescription(const DispatchArguments& a) {
    // Resolved before the text is built: with no buffer to write to, the call fails as an
    // exception and no description is looked up.
    const auto buffer = ole::resolveBuffer(a.i4(1));
    if (buffer.empty())
        return {.failure = board::describe(ResultCode::InvalidBuffer)};
    ole::writeText(buffer, toBufferText(errorDescription(a.i2(0))));
    // The text travels in the buffer, so the answer is empty and the caller's result variant is
    // left as it was.
    return {};
}

QuirofoneControl::Answer QuirofoneControl::SetFSKDetection(const DispatchArguments& a) {
    return {code(board_->setFskDetection(a.i2(0), a.i2(1), a.i2(2)))};
}

QuirofoneControl::Answer QuirofoneControl::GetCallerName(const DispatchArguments& a) {
    return {ole::Variant::bstr(board_->callerName(a.i2(0)).toStdU16String())};
}

QuirofoneControl::Answer QuirofoneControl::GetVersion(const DispatchArguments& a) {
    const auto buffer = ole::resolveBuffer(a.i4(0));
    const std::int16_t which = a.i2(1);
    // Tested before the version number: when both are wrong the call fails as an exception, and
    // InvalidArgument is answered only to a caller with a usable buffer.
    if (buffer.empty())
        return {.failure = board::describe(ResultCode::InvalidBuffer)};
    if (which != 0 && which != 1)
        return {code(ResultCode::InvalidArgument)};
    ole::writeText(buffer, which == 0 ? kDriverVersion : kControlVersion);
    return {code(ResultCode::Ok)};
}

// Measures the encoded text, because a character may take more than one byte in the code page. A
// shorter form that is still too long is cut later by toBufferText(). An empty description marks
// an unknown code, and the text then names the number instead.
QString QuirofoneControl::errorDescription(int code) const {
    QString text = board_->describe(code);
    // Where the whole text would not fit the caller's buffer, the file goes without its folder.
    if (toCodePage(text).size() > ole::kTextBufferSize - 1)
        text = board_->describe(code, true);
    return text.isEmpty() ? QStringLiteral("Código de erro desconhecido: %1").arg(code) : text;
}

// Turns a board event into a dispatch call on each event sink. Port and value go out as 16-bit
// integers, and the sinks' answers are not read.
void QuirofoneControl::raise(const board::BoardEvent& event) {
    const auto port = ole::Variant::i2(static_cast<std::int16_t>(event.port));
    std::vector<ole::Variant> args;
    ole::DispId id = 0;
    switch (event.kind) {
    case board::BoardEvent::Kind::Ring:
        id = eventid::OnRingDetected;
        args = ole::argsLastFirst({port});
        break;
    case board::BoardEvent::Kind::CallerId:
        id = eventid::OnCallerID;
        args = ole::argsLastFirst({port, ole::Variant::bstr(event.text.toStdU16String())});
        break;
    case board::BoardEvent::Kind::Digit:
        id = eventid::OnDigitDetected;
        // Port 2 with value 5 is sent as {5, 2}; a receiver counting from the end finds the port
        // as argument 0 and the value as argument 1.
        args = ole::argsLastFirst({port, ole::Variant::i2(static_cast<std::int16_t>(event.value))});
        break;
    case board::BoardEvent::Kind::Silence:
        id = eventid::OnSilenceDetected;
        args = ole::argsLastFirst({port, ole::Variant::i2(static_cast<std::int16_t>(event.value))});
        break;
    case board::BoardEvent::Kind::AfterPickup:
        id = eventid::OnAfterPickup;
        args = ole::argsLastFirst({port});
        break;
    case board::BoardEvent::Kind::LineOff:
        id = eventid::OnLineOff;
        args = ole::argsLastFirst({port});
        break;
    case board::BoardEvent::Kind::LineReady:
        id = eventid::OnLineReady;
        args = ole::argsLastFirst({port});
        break;
    }
    // A copy of the sinks: a listener may disconnect while it is called.
    for (const auto& sink : events_->sinks<ole::IDispatch>())
        sink->invoke(id, 0, ole::InvokeKind::Method, args, nullptr, nullptr);
}

// Carries only the id, and listeners read the value back themselves, so callers must update the
// state before they call this.
void QuirofoneControl::notifyChanged(ole::DispId id) {
    for (const auto& sink : propertyNotify_->sinks<ole::IPropertyNotifySink>())
        sink->onChanged(id);
}

} // namespace quirofone::control
