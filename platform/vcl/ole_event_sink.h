#pragma once

#include "platform/ole/dispatch.h"

#include <memory>

namespace vcl {

class TOleControl;

// The listener on a control's event interface. It answers IUnknown, IDispatch and the event
// interface only, offers no type information, and answers every delivery with success.
class OleEventSink final : public ole::IDispatch,
                           public std::enable_shared_from_this<OleEventSink> {
public:
    OleEventSink(TOleControl* host, const ole::Guid& eventIid)
        : host_(host)
        , eventIid_(eventIid) {}

    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override;
    ole::HResult invoke(ole::DispId id, ole::LocaleId locale, ole::InvokeKind kind,
                        std::span<const ole::Variant> args, ole::Variant* result,
                        ole::ExcepInfo* excep) override;

    // A control that keeps the sink after its host is gone reaches nobody.
    void detach() { host_ = nullptr; }

private:
    TOleControl* host_;
    ole::Guid eventIid_;
};

} // namespace vcl
