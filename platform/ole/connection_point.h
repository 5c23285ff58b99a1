#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/hresult.h"
#include "platform/ole/unknown.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ole {

// Outgoing interfaces: a control offers one connection point per interface it calls, and
// listeners (sinks) advise on it.

class IConnectionPoint : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IConnectionPoint; }

    virtual Guid connectionInterface() const = 0;
    // Connects `sink`, which must answer for connectionInterface(); `cookie` identifies the
    // connection for unadvise.
    virtual HResult advise(const std::shared_ptr<Unknown>& sink, std::uint32_t& cookie) = 0;
    virtual HResult unadvise(std::uint32_t cookie) = 0;
};

class IConnectionPointContainer : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IConnectionPointContainer; }

    // Null (CONNECT_E_NOCONNECTION) when the object calls no such interface.
    virtual std::shared_ptr<IConnectionPoint> findConnectionPoint(const Guid& iid) = 0;
};

class IPropertyNotifySink : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IPropertyNotifySink; }

    virtual HResult onChanged(DispId id) = 0;
    virtual HResult onRequestEdit(DispId id) = 0;
};

// A connection point for controls to embed: keeps its sinks, each already asked for the
// connection's interface.
class ConnectionPoint final : public IConnectionPoint,
                              public std::enable_shared_from_this<ConnectionPoint> {
public:
    explicit ConnectionPoint(Guid connectionIid)
        : iid_(connectionIid) {}

    std::shared_ptr<Unknown> queryInterface(const Guid& iid) override;
    Guid connectionInterface() const override { return iid_; }
    HResult advise(const std::shared_ptr<Unknown>& sink, std::uint32_t& cookie) override;
    HResult unadvise(std::uint32_t cookie) override;

    // A copy of the connected sinks, as the connection's interface: a sink may unadvise while
    // it is being called.
    template <class Sink> std::vector<std::shared_ptr<Sink>> sinks() const {
        std::vector<std::shared_ptr<Sink>> out;
        for (const auto& [cookie, sink] : sinks_)
            if (auto typed = std::dynamic_pointer_cast<Sink>(sink))
                out.push_back(std::move(typed));
        return out;
    }
    bool empty() const { return sinks_.empty(); }

private:
    Guid iid_;
    std::uint32_t nextCookie_ = 1;
    std::vector<std::pair<std::uint32_t, std::shared_ptr<Unknown>>> sinks_;
};

} // namespace ole
