/*
 * Plays an embeddable control inside the test process, so that a test can follow how a host
 * creates, sets up, calls and releases it. What happens is written to one Shared record, held
 * jointly by the registration, the controls and their helper objects, so it can still be read
 * after the control is gone. Dispatch calls on the control and on its separate dispatch interface
 * meet in invokeVia; events go the other way, through the connection point to the sinks the host
 * advised.
 */
#include "fake_control.h"

namespace testing_support {

// The dispatch interface as its own object, so the test sees when the host lets go of it.
class FakeDispatchInterface final : public ole::IDispatch,
                                    public std::enable_shared_from_this<FakeDispatchInterface> {
public:
    FakeDispatchInterface(std::weak_ptr<FakeControl> control, ole::Guid iid,
                          std::shared_ptr<FakeControl::Shared> shared)
        : control_(std::move(control))
        , iid_(iid)
        , shared_(std::move(shared)) {}
    // Written straight to the journal rather than through note, so onStep does not run from a
    // destructor.
    ~FakeDispatchInterface() override { shared_->journal.push_back("release interface"); }

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        // IUnknown gives this object, not the control, so the two have separate identities and
        // lifetimes.
        if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch || iid == iid_)
            return shared_from_this();
        return nullptr;
    }
    ole::HResult invoke(ole::DispId id, ole::LocaleId locale, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant* result,
                        ole::ExcepInfo* excep) override {
        // The lock keeps the control alive for the length of the call. Once it is gone the call
        // fails here and leaves no entry in calls.
        const auto control = control_.lock();
        if (!control)
            return ole::E_UNEXPECTED;
        return control->invokeVia("interface", id, locale, kind, args, result, excep);
    }

private:
    // Weak, so that a host holding only this interface does not keep the control alive and hide
    // its release.
    std::weak_ptr<FakeControl> control_;
    ole::Guid iid_;
    std::shared_ptr<FakeControl::Shared> shared_;
};

namespace {

// Keeps a journal of advise and unadvise around the layer's own connection point.
class JournalledPoint final : public ole::IConnectionPoint,
                              public std::enable_shared_from_this<JournalledPoint> {
public:
    JournalledPoint(std::shared_ptr<ole::ConnectionPoint> inner, std::string name,
                    std::shared_ptr<FakeControl::Shared> shared, bool refuses = false)
        : inner_(std::move(inner))
        , name_(std::move(name))
        , shared_(std::move(shared))
        , refuses_(refuses) {}

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        if (iid == ole::iid::IUnknown || iid == ole::iid::IConnectionPoint)
            return shared_from_this();
        return nullptr;
    }
    ole::Guid connectionInterface() const override { return inner_->connectionInterface(); }
    ole::HResult advise(const std::shared_ptr<ole::Unknown>& sink, std::uint32_t& cookie) override {
        // A refusal zeroes the cookie and never reaches the inner point, so the sink stays
        // unconnected.
        const ole::HResult hr =
            refuses_ ? (cookie = 0, ole::CONNECT_E_CANNOTCONNECT) : inner_->advise(sink, cookie);
        // Noted after the sink is connected, so an event raised from onStep already reaches it.
        // unadvise notes before disconnecting, so there too the sink still hears an event raised
        // from onStep.
        shared_->note("advise " + name_ + (ole::succeeded(hr) ? "" : " refused"));
        return hr;
    }
    ole::HResult unadvise(std::uint32_t cookie) override {
        shared_->note("unadvise " + name_);
        return inner_->unadvise(cookie);
    }

private:
    std::shared_ptr<ole::ConnectionPoint> inner_;
    std::string name_;
    std::shared_ptr<FakeControl::Shared> shared_;
    bool refuses_;
};

} // namespace

// The callback gets this function's own copy, not the journal's element, which could move if the
// callback leads to further steps. Those steps land after this one in the journal.
void FakeControl::Shared::note(std::string step) {
    journal.push_back(step);
    if (onStep)
        onStep(step);
}

// The event point reads config_, not the parameter, which has been moved from by then; this relies
// on config_ being declared before eventPoint_.
FakeControl::FakeControl(FakeControlConfig config, std::shared_ptr<Shared> shared)
    : config_(std::move(config))
    , shared_(std::move(shared))
    , propertyPoint_(std::make_shared<ole::ConnectionPoint>(ole::iid::IPropertyNotifySink))
    , eventPoint_(std::make_shared<ole::ConnectionPoint>(config_.eventIid)) {}

FakeControl::~FakeControl() {
    shared_->journal.push_back("release control");
}

std::shared_ptr<ole::Unknown> FakeControl::queryInterface(const ole::Guid& iid) {
    auto& journal = shared_->journal;
    if (iid == ole::iid::IUnknown)
        return shared_from_this();
    if (iid == ole::iid::IOleObject)
        return config_.answersOleObject ? shared_from_this() : nullptr;
    // Tested before the general IDispatch case, so a dispatchIid equal to IDispatch gives the
    // separate interface object and not the control itself.
    if (iid == config_.dispatchIid) {
        // Counted and journalled before the refusal below, so a query that gets null still shows.
        ++shared_->dispatchInterfaceQueries;
        journal.push_back("query dispatch interface");
        if (!config_.answersDispatchInterface)
            return nullptr;
        // Cached weakly: repeated queries share one object while the host holds it, and the cache
        // does not delay its release. A query after that makes a new one, which will journal a
        // release of its own.
        auto existing = dispatchInterface_.lock();
        if (!existing) {
            existing = std::make_shared<FakeDispatchInterface>(weak_from_this(), iid, shared_);
            dispatchInterface_ = existing;
        }
        return existing;
    }
    if (iid == ole::iid::IPersistStreamInit) {
        journal.push_back("query IPersistStreamInit");
        return config_.answersPersistStream ? shared_from_this() : nullptr;
    }
    if (iid == ole::iid::IOleControl) {
        journal.push_back("query IOleControl");
        return config_.answersOleControl ? shared_from_this() : nullptr;
    }
    if (iid == ole::iid::IDispatch) {
        journal.push_back("query IDispatch");
        return config_.answersOwnDispatch ? shared_from_this() : nullptr;
    }
    if (iid == ole::iid::IConnectionPointContainer)
        return config_.hasConnectionPoints ? shared_from_this() : nullptr;
    if (iid == ole::iid::IOleInPlaceObject) {
        journal.push_back("query IOleInPlaceObject");
        return shared_from_this();
    }
    return nullptr;
}

ole::HResult FakeControl::setClientSite(std::shared_ptr<ole::IOleClientSite> site) {
    // Noted before the site changes, so onStep still sees the previous one through site().
    shared_->note(site ? "setClientSite" : "setClientSite null");
    site_ = std::move(site);
    return ole::S_OK;
}

ole::HResult FakeControl::getMiscStatus(std::uint32_t& status) {
    shared_->note("getMiscStatus");
    // Filled in even when the configured status is a failure.
    status = config_.miscStatus;
    return config_.miscStatusStatus;
}

ole::HResult FakeControl::getExtent(ole::Size& size) {
    shared_->note("getExtent");
    size = config_.extent;
    return config_.extentStatus;
}

ole::HResult FakeControl::doVerb(std::int32_t verb, std::shared_ptr<ole::IOleClientSite> site,
                                 ole::WindowHandle parent, const ole::Rect& position) {
    shared_->note("doVerb " + std::to_string(verb));
    // Stored before the site is told, so its in-place callback can already read them. The verb's
    // number affects only the journal: whether the control activates depends on the configuration.
    activatedUnder_ = parent;
    activatedAt_ = position;
    if (config_.activatesInPlace) {
        if (const auto inPlace = ole::query<ole::IOleInPlaceSite>(site))
            inPlace->onInPlaceActivate();
    }
    return ole::S_OK;
}

ole::HResult FakeControl::close(ole::SaveOption option) {
    shared_->note(option == ole::SaveOption::NoSave ? "close NoSave" : "close save");
    return ole::S_OK;
}

ole::HResult FakeControl::onAmbientPropertyChange(ole::DispId id) {
    shared_->note("onAmbientPropertyChange " + std::to_string(id));
    return ole::S_OK;
}

ole::HResult FakeControl::invoke(ole::DispId id, ole::LocaleId locale, ole::InvokeKind kind,
                                 std::span<const ole::Variant> args, ole::Variant* result,
                                 ole::ExcepInfo* excep) {
    return invokeVia("control", id, locale, kind, args, result, excep);
}

ole::HResult FakeControl::invokeVia(const char* via, ole::DispId id, ole::LocaleId locale,
                                    ole::InvokeKind kind, std::span<const ole::Variant> args,
                                    ole::Variant* result, ole::ExcepInfo* excep) {
    InvokeRecord call{via,
                      id,
                      locale,
                      kind,
                      std::vector<ole::Variant>(args.begin(), args.end()),
                      result != nullptr,
                      excep != nullptr};
    // Recorded before answering, so the answer callback finds this call last in calls. The
    // callback is handed the local record, which stays valid if nested calls make the vector grow.
    shared_->calls.push_back(call);
    ole::Variant answer;
    ole::ExcepInfo info;
    // The shared answer wins while set, then the configured one; with neither, the call succeeds
    // with an empty result.
    const InvokeAnswer& respond = shared_->answer ? shared_->answer : config_.answer;
    const ole::HResult hr = respond ? respond(call, answer, info) : ole::S_OK;
    // Both outputs are overwritten whatever the status, so a failing answer can still hand back a
    // value or exception details.
    if (result)
        *result = answer;
    if (excep)
        *excep = info;
    return hr;
}

ole::HResult FakeControl::load(std::span<const std::uint8_t> block, ole::ExcepInfo* error) {
    shared_->note("load");
    // Copied, as the span does not own its bytes, and kept even when loadStatus is a failure. At
    // the "load" step onStep still sees the earlier bytes.
    shared_->loaded.assign(block.begin(), block.end());
    if (ole::failed(config_.loadStatus) && error)
        error->description = config_.loadErrorDescription;
    return config_.loadStatus;
}

ole::HResult FakeControl::save(std::vector<std::uint8_t>& block) {
    // Gives back the bytes of the last load, or an empty block if there was none; saving leaves no
    // journal entry.
    block = shared_->loaded;
    return ole::S_OK;
}

ole::HResult FakeControl::initNew() {
    shared_->note("initNew");
    return ole::S_OK;
}

std::shared_ptr<ole::IConnectionPoint> FakeControl::findConnectionPoint(const ole::Guid& iid) {
    // Each request gets a new wrapper, but the wrappers share one inner point, so a cookie
    // obtained through one can be unadvised through another.
    if (iid == ole::iid::IPropertyNotifySink)
        return std::make_shared<JournalledPoint>(propertyPoint_, "property sink", shared_);
    if (iid == config_.eventIid && config_.hasEventConnectionPoint)
        return std::make_shared<JournalledPoint>(eventPoint_, "event sink", shared_,
                                                 config_.refusesEventConnection);
    return nullptr;
}

ole::HResult FakeControl::inPlaceDeactivate() {
    return ole::S_OK;
}

ole::HResult FakeControl::setObjectRects(const ole::Rect& position) {
    // Replaces the rectangle given to doVerb, so activatedAt() reports the latest position.
    activatedAt_ = position;
    return ole::S_OK;
}

std::vector<FakeControl::Delivery> FakeControl::fire(ole::DispId id,
                                                     std::initializer_list<ole::Variant> inOrder) {
    // For example, fire(id, {a, b}) delivers the array b, a.
    return fireRaw(id, ole::argsLastFirst(inOrder));
}

std::vector<FakeControl::Delivery>
FakeControl::fireRaw(ole::DispId id, const std::vector<ole::Variant>& lastFirst) {
    std::vector<Delivery> deliveries;
    for (const auto& sink : eventPoint_->sinks<ole::IDispatch>()) {
        // Starts out non-empty so that an untouched result can be told from a cleared one:
        // valueReturned is false only if the sink emptied it.
        ole::Variant result = ole::Variant::i4(12345);
        ole::ExcepInfo excep;
        const ole::HResult hr =
            sink->invoke(id, 0, ole::InvokeKind::Method, lastFirst, &result, &excep);
        deliveries.push_back(Delivery{hr, !result.isEmpty()});
    }
    return deliveries;
}

std::shared_ptr<ole::Unknown> FakeControl::eventSink() const {
    const auto sinks = eventPoint_->sinks<ole::Unknown>();
    return sinks.empty() ? nullptr : sinks.front();
}

bool FakeControl::eventSinkConnected() const {
    return !eventPoint_->empty();
}

FakeControlRegistration::FakeControlRegistration(const ole::Guid& clsid, FakeControlConfig config)
    : shared_(std::make_shared<FakeControl::Shared>())
    , registration_(clsid, [config, shared = shared_](std::shared_ptr<ole::Unknown>& instance) {
        // Journalled before the refusal, so a refused creation also leaves its trace.
        shared->journal.push_back("create");
        if (config.refuseCreation)
            return ole::CLASS_E_CLASSNOTAVAILABLE;
        auto control = std::make_shared<FakeControl>(config, shared);
        // A weak reference, so the record does not keep the control alive: control() gives null
        // once the last owner lets go, and a later creation takes the place of an earlier one.
        shared->control = control;
        instance = control;
        return ole::S_OK;
    }) {}

} // namespace testing_support
