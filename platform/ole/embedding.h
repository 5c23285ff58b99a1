#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/hresult.h"
#include "platform/ole/unknown.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ole {

// The contract between a control and the host that embeds it.

// The host's window under which a control activates in place; a QWidget* on this platform.
using WindowHandle = void*;

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Miscellaneous status bits a control declares about itself.
namespace olemisc {
constexpr std::uint32_t ActivateWhenVisible = 0x100;
constexpr std::uint32_t InvisibleAtRuntime = 0x400;
constexpr std::uint32_t SetClientSiteFirst = 0x20000;
} // namespace olemisc

constexpr std::int32_t OLEIVERB_INPLACEACTIVATE = -5;

enum class SaveOption { SaveIfDirty, NoSave, PromptSave };

class IOleClientSite : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IOleClientSite; }
};

// Offered by the host's site; a control that activates in place reports it here, and the host
// then asks the control for its IOleInPlaceObject.
class IOleInPlaceSite : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IOleInPlaceSite; }

    virtual WindowHandle window() = 0;
    virtual void onInPlaceActivate() = 0;
    virtual void onInPlaceDeactivate() = 0;
};

class IOleInPlaceObject : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IOleInPlaceObject; }

    virtual HResult inPlaceDeactivate() = 0;
    virtual HResult setObjectRects(const Rect& position) = 0;
};

class IOleObject : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IOleObject; }

    virtual HResult setClientSite(std::shared_ptr<IOleClientSite> site) = 0;
    virtual std::shared_ptr<IOleClientSite> clientSite() = 0;
    virtual HResult getMiscStatus(std::uint32_t& status) = 0;
    // The control's size, in pixels at 96 dots per inch.
    virtual HResult getExtent(Size& size) = 0;
    virtual HResult doVerb(std::int32_t verb, std::shared_ptr<IOleClientSite> site,
                           WindowHandle parent, const Rect& position) = 0;
    virtual HResult close(SaveOption option) = 0;
};

class IOleControl : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IOleControl; }

    // DISPID_UNKNOWN: any ambient property may have changed.
    virtual HResult onAmbientPropertyChange(DispId id) = 0;
};

class IPerPropertyBrowsing : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IPerPropertyBrowsing; }

    virtual HResult getDisplayString(DispId id, std::u16string& text) = 0;
};

} // namespace ole
