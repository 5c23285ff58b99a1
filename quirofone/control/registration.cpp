/*
 * Ties the class id to a factory that makes a new control on each call, using create() because a
 * control built otherwise would have no board events connected.
 */
#include "quirofone/control/registration.h"

#include "quirofone/control/quirofone_control.h"

#include "platform/ole/class_registry.h"
#include "quirofone_ids.h"

namespace quirofone {

void registerControl() {
    ole::ClassRegistry::instance().registerClass(ole::Guid::fromString(ids::kClassId),
                                                 [](std::shared_ptr<ole::Unknown>& instance) {
                                                     instance = control::QuirofoneControl::create();
                                                     return ole::S_OK;
                                                 });
}

} // namespace quirofone
