#pragma once

#include "platform/ole/guid.h"
#include "platform/ole/hresult.h"
#include "platform/ole/unknown.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace ole {

// Makes a new instance of a class; answers a failing status to refuse.
using ClassFactory = std::function<HResult(std::shared_ptr<Unknown>& instance)>;

// The classes this process can create by class id, as an installation registers them.
class ClassRegistry {
public:
    static ClassRegistry& instance();

    // Replaces any factory already registered under `clsid`.
    void registerClass(const Guid& clsid, ClassFactory factory);
    void unregisterClass(const Guid& clsid);
    bool isRegistered(const Guid& clsid) const;
    // The factory registered under `clsid`; nothing when none is.
    std::optional<ClassFactory> factory(const Guid& clsid) const;

    // Creates an instance and asks it for `iid`. REGDB_E_CLASSNOTREG for an unknown class, the
    // factory's own status when it refuses, E_NOINTERFACE when the instance lacks `iid`.
    HResult createInstance(const Guid& clsid, const Guid& iid,
                           std::shared_ptr<Unknown>& object) const;

private:
    std::map<Guid, ClassFactory> factories_;
};

// Registers a class for the lifetime of the object (tests, and the program's own start-up);
// a registration it replaced comes back when it ends.
class ScopedClassRegistration {
public:
    ScopedClassRegistration(const Guid& clsid, ClassFactory factory);
    ~ScopedClassRegistration();
    ScopedClassRegistration(const ScopedClassRegistration&) = delete;
    ScopedClassRegistration& operator=(const ScopedClassRegistration&) = delete;

private:
    Guid clsid_;
    std::optional<ClassFactory> replaced_;
};

} // namespace ole
