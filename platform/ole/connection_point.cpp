/*
 * Keeps the listeners of one outgoing interface, each under a cookie that advise hands out and
 * unadvise takes back. Sinks are held by shared pointer, so a listener stays alive until it is
 * disconnected or the connection point ends.
 */
#include "platform/ole/connection_point.h"

#include <algorithm>

namespace ole {

std::shared_ptr<Unknown> ConnectionPoint::queryInterface(const Guid& iid) {
    if (iid == iid::IUnknown || iid == iid::IConnectionPoint)
        return shared_from_this();
    return nullptr;
}

HResult ConnectionPoint::advise(const std::shared_ptr<Unknown>& sink, std::uint32_t& cookie) {
    cookie = 0;
    if (!sink)
        return E_POINTER;
    auto typed = sink->queryInterface(iid_);
    if (!typed)
        return CONNECT_E_CANNOTCONNECT;
    // Cookies count up from 1, which leaves 0 to mean no connection.
    cookie = nextCookie_++;
    sinks_.emplace_back(cookie, std::move(typed));
    return S_OK;
}

HResult ConnectionPoint::unadvise(std::uint32_t cookie) {
    const auto it = std::find_if(sinks_.begin(), sinks_.end(),
                                 [cookie](const auto& entry) { return entry.first == cookie; });
    if (it == sinks_.end())
        return CONNECT_E_NOCONNECTION;
    sinks_.erase(it);
    return S_OK;
}

} // namespace ole
