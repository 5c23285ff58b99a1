/*
 * Maps class ids to factories in one process-wide registry and creates objects through them. A
 * scoped registration saves the factory it displaces and puts it back when it ends, so nested
 * registrations of one class must end in reverse order, or an outer factory is left behind.
 */
#include "platform/ole/class_registry.h"

namespace ole {

ClassRegistry& ClassRegistry::instance() {
    static ClassRegistry registry;
    return registry;
}

void ClassRegistry::registerClass(const Guid& clsid, ClassFactory factory) {
    factories_[clsid] = std::move(factory);
}

void ClassRegistry::unregisterClass(const Guid& clsid) {
    factories_.erase(clsid);
}

bool ClassRegistry::isRegistered(const Guid& clsid) const {
    return factories_.contains(clsid);
}

std::optional<ClassFactory> ClassRegistry::factory(const Guid& clsid) const {
    const auto it = factories_.find(clsid);
    if (it == factories_.end())
        return std::nullopt;
    return it->second;
}

HResult ClassRegistry::createInstance(const Guid& clsid, const Guid& iid,
                                      std::shared_ptr<Unknown>& object) const {
    // Cleared first, so that each failing path leaves the caller with null.
    object.reset();
    const auto it = factories_.find(clsid);
    // An empty factory counts as unregistered, since calling an empty std::function throws.
    if (it == factories_.end() || !it->second)
        return REGDB_E_CLASSNOTREG;
    std::shared_ptr<Unknown> instance;
    const HResult hr = it->second(instance);
    if (failed(hr))
        return hr;
    // Covers a factory that reports success but hands over no object.
    if (!instance)
        return CLASS_E_CLASSNOTAVAILABLE;
    object = instance->queryInterface(iid);
    return object ? S_OK : E_NOINTERFACE;
}

// The old factory is read in the initialiser list, before the body overwrites it.
ScopedClassRegistration::ScopedClassRegistration(const Guid& clsid, ClassFactory factory)
    : clsid_(clsid)
    , replaced_(ClassRegistry::instance().factory(clsid)) {
    ClassRegistry::instance().registerClass(clsid, std::move(factory));
}

ScopedClassRegistration::~ScopedClassRegistration() {
    if (replaced_)
        ClassRegistry::instance().registerClass(clsid_, std::move(*replaced_));
    else
        ClassRegistry::instance().unregisterClass(clsid_);
}

} // namespace ole
