#pragma once

#include "platform/ole/guid.h"

#include <memory>

namespace ole {

// The root of every interface. Interfaces derive from it virtually, so an object that implements
// several of them holds one Unknown and hands out shared ownership of itself for each.
class Unknown {
public:
    virtual ~Unknown() = default;

    // The object seen as the interface `iid`, sharing ownership with the caller; null when the
    // object has no such interface (E_NOINTERFACE).
    virtual std::shared_ptr<Unknown> queryInterface(const Guid& iid) = 0;
};

// Asks `object` for the interface `iid` and types the answer as I. Null when the object refuses,
// or answers with something that is not an I.
template <class I>
std::shared_ptr<I> query(const std::shared_ptr<Unknown>& object, const Guid& iid) {
    if (!object)
        return nullptr;
    return std::dynamic_pointer_cast<I>(object->queryInterface(iid));
}

template <class I> std::shared_ptr<I> query(const std::shared_ptr<Unknown>& object) {
    return query<I>(object, I::iid());
}

} // namespace ole
