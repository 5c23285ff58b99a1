/*
 * Passes a control's events on to the host while there is one, and hands out shared ownership of
 * itself for the interfaces it answers.
 */
#include "platform/vcl/ole_event_sink.h"

#include "platform/vcl/ole_control.h"

namespace vcl {

std::shared_ptr<ole::Unknown> OleEventSink::queryInterface(const ole::Guid& iid) {
    if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch || iid == eventIid_)
        return shared_from_this();
    return nullptr;
}

ole::HResult OleEventSink::invoke(ole::DispId id, ole::LocaleId, ole::InvokeKind,
                                  std::span<const ole::Variant> args, ole::Variant* result,
                                  ole::ExcepInfo*) {
    if (host_)
        host_->deliverEvent(id, args);
    // The caller may want no result; one that is given comes back empty.
    if (result)
        *result = ole::Variant();
    return ole::S_OK;
}

} // namespace vcl
