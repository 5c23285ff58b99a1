#pragma once

#include "platform/ole/connection_point.h"
#include "platform/ole/embedding.h"

#include <memory>

namespace vcl {

class TOleControl;

// The host's side of the embedding: the control's client and in-place site, and the listener for
// its property changes. It only points back at its host, which detaches it when destroyed.
class OleClientSite final : public ole::IOleClientSite,
                            public ole::IOleInPlaceSite,
                            public ole::IPropertyNotifySink,
                            public std::enable_shared_from_this<OleClientSite> {
public:
    explicit OleClientSite(TOleControl* host)
        : host_(host) {}

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override;

    // The host's parent widget, under which the control activates.
    ole::WindowHandle window() override;
    void onInPlaceActivate() override;
    void onInPlaceDeactivate() override;

    ole::HResult onChanged(ole::DispId id) override;
    ole::HResult onRequestEdit(ole::DispId id) override;

    void detach() { host_ = nullptr; }

private:
    TOleControl* host_;
};

} // namespace vcl
