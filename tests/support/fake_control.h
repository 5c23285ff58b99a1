#pragma once

#include "platform/ole/class_registry.h"
#include "platform/ole/connection_point.h"
#include "platform/ole/dispatch.h"
#include "platform/ole/embedding.h"
#include "platform/ole/persist_stream.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// One dispatch call as the fake control received it.
struct InvokeRecord {
    std::string via; // "control" (its own IDispatch) or "interface" (the dispatch interface)
    ole::DispId id = 0;
    ole::LocaleId locale = 0;
    ole::InvokeKind kind = ole::InvokeKind::Method;
    std::vector<ole::Variant> args; // as received: last first
    bool askedResult = false;
    bool askedExcep = false;
};

// The answer to a call: a status, a result and, for DISP_E_EXCEPTION, what to report.
using InvokeAnswer =
    std::function<ole::HResult(const InvokeRecord& call, ole::Variant& result, ole::ExcepInfo&)>;

// What the fake control does; each field stands for one way a control may behave.
struct FakeControlConfig {
    ole::Guid eventIid;
    ole::Guid dispatchIid; // the id under which it answers as its dispatch interface
    std::uint32_t miscStatus = 0;
    ole::Size extent{120, 40};
    bool answersOleObject = true;
    bool answersDispatchInterface = true;
    bool answersPersistStream = true;
    bool answersOleControl = true;
    bool answersOwnDispatch = true; // its own IDispatch, asked at set-up
    bool hasConnectionPoints = true;
    bool hasEventConnectionPoint = true;
    bool refusesEventConnection = false; // the event point refuses every advise
    ole::HResult miscStatusStatus = ole::S_OK;
    ole::HResult extentStatus = ole::S_OK;
    bool activatesInPlace = true;
    bool refuseCreation = false;
    ole::HResult loadStatus = ole::S_OK;
    std::u16string loadErrorDescription;
    // Default: success with no value.
    InvokeAnswer answer;
};

class FakeDispatchInterface;

// A configurable stand-in for a control: records every call in `journal` and every dispatch
// call in `calls`, answers as configured.
class FakeControl final : public ole::IOleObject,
                          public ole::IOleControl,
                          public ole::IDispatch,
                          public ole::IPersistStreamInit,
                          public ole::IConnectionPointContainer,
                          public ole::IOleInPlaceObject,
                          public std::enable_shared_from_this<FakeControl> {
public:
    struct Shared {
        std::vector<std::string> journal;
        std::vector<InvokeRecord> calls;
        std::vector<std::uint8_t> loaded;
        int dispatchInterfaceQueries = 0;
        // Replaces the configured answer while set, so a test can change it as it goes.
        InvokeAnswer answer;
        std::weak_ptr<FakeControl> control;
        // Called after each step the control records, as it makes it: a test has the control
        // raise events there (inside the host's advise, its ambient notification...), as a
        // control that is not ours may.
        std::function<void(const std::string& step)> onStep;

        void note(std::string step);
    };

    FakeControl(FakeControlConfig config, std::shared_ptr<Shared> shared);
    ~FakeControl() override;

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override;

    ole::HResult setClientSite(std::shared_ptr<ole::IOleClientSite> site) override;
    std::shared_ptr<ole::IOleClientSite> clientSite() override { return site_; }
    ole::HResult getMiscStatus(std::uint32_t& status) override;
    ole::HResult getExtent(ole::Size& size) override;
    ole::HResult doVerb(std::int32_t verb, std::shared_ptr<ole::IOleClientSite> site,
                        ole::WindowHandle parent, const ole::Rect& position) override;
    ole::HResult close(ole::SaveOption option) override;

    ole::HResult onAmbientPropertyChange(ole::DispId id) override;

    ole::HResult invoke(ole::DispId id, ole::LocaleId locale, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant* result,
                        ole::ExcepInfo* excep) override;
    ole::HResult invokeVia(const char* via, ole::DispId id, ole::LocaleId locale,
                           ole::InvokeKind kind, std::span<const ole::Variant> args,
                           ole::Variant* result, ole::ExcepInfo* excep);

    ole::HResult load(std::span<const std::uint8_t> block, ole::ExcepInfo* error) override;
    ole::HResult save(std::vector<std::uint8_t>& block) override;
    ole::HResult initNew() override;

    std::shared_ptr<ole::IConnectionPoint> findConnectionPoint(const ole::Guid& iid) override;

    ole::HResult inPlaceDeactivate() override;
    ole::HResult setObjectRects(const ole::Rect& position) override;

    // What one listener answered to an event.
    struct Delivery {
        ole::HResult status = ole::S_OK;
        bool valueReturned = false;
    };
    // Raises an event on the event interface, arguments in their natural order.
    std::vector<Delivery> fire(ole::DispId id, std::initializer_list<ole::Variant> inOrder);
    // Raises with an argument array given last first, as it travels.
    std::vector<Delivery> fireRaw(ole::DispId id, const std::vector<ole::Variant>& lastFirst);

    ole::WindowHandle activatedUnder() const { return activatedUnder_; }
    const ole::Rect& activatedAt() const { return activatedAt_; }
    std::shared_ptr<ole::IOleClientSite> site() const { return site_; }
    bool eventSinkConnected() const;
    // The first listener connected to the event interface.
    std::shared_ptr<ole::Unknown> eventSink() const;

private:
    FakeControlConfig config_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<ole::IOleClientSite> site_;
    std::shared_ptr<ole::ConnectionPoint> propertyPoint_;
    std::shared_ptr<ole::ConnectionPoint> eventPoint_;
    std::weak_ptr<FakeDispatchInterface> dispatchInterface_;
    ole::WindowHandle activatedUnder_ = nullptr;
    ole::Rect activatedAt_;
};

// Registers a FakeControl under `clsid` for the fixture's lifetime; each creation makes a new
// control sharing `shared`.
class FakeControlRegistration {
public:
    FakeControlRegistration(const ole::Guid& clsid, FakeControlConfig config);

    FakeControl::Shared& shared() { return *shared_; }
    std::shared_ptr<FakeControl> control() const { return shared_->control.lock(); }
    const std::vector<std::string>& journal() const { return shared_->journal; }
    const std::vector<InvokeRecord>& calls() const { return shared_->calls; }

private:
    std::shared_ptr<FakeControl::Shared> shared_;
    ole::ScopedClassRegistration registration_;
};

} // namespace testing_support
