#include "platform/vcl/ole_client_site.h"

#include "platform/vcl/ole_control.h"

namespace vcl {

std::shared_ptr<ole::Unknown> OleClientSite::queryInterface(const ole::Guid& iid) {
    if (iid == ole::iid::IUnknown || iid == ole::iid::IOleClientSite ||
        iid == ole::iid::IOleInPlaceSite || iid == ole::iid::IPropertyNotifySink)
        return shared_from_this();
    return nullptr;
}

ole::WindowHandle OleClientSite::window() {
    return host_ ? static_cast<QWidget*>(host_->parentWidget()) : nullptr;
}

void OleClientSite::onInPlaceActivate() {
    if (host_)
        host_->onInPlaceActivate();
}

void OleClientSite::onInPlaceDeactivate() {
    if (host_)
        host_->onInPlaceDeactivate();
}

// The window stores none of the control's properties, so a change needs nothing of the host.
ole::HResult OleClientSite::onChanged(ole::DispId) {
    return ole::S_OK;
}

ole::HResult OleClientSite::onRequestEdit(ole::DispId) {
    return ole::S_OK;
}

} // namespace vcl
