#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/guid.h"
#include "platform/ole/variant.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vcl {

class TOleControl;

// Calls the handler in event slot `entry` (0-based) of `sender`, an instance of the record's
// class, with `argsLastFirst`. Answers whether a handler was called.
using TEventSlotInvoker = bool (*)(TOleControl& sender, int entry,
                                   std::span<const ole::Variant> argsLastFirst);

// Record version from which the host routes events through the table into the handler slots.
constexpr int kControlDataVersionEventSlots = 401;

// What the host needs to know of a control class; one record per class.
struct TControlData {
    ole::Guid classId;
    ole::Guid eventIid;
    int eventCount = 0;
    // eventCount dispatch ids, in slot order.
    const ole::DispId* eventDispIds = nullptr;
    // Which of the host's colours, font and enabled state reach the control; none here.
    std::uint32_t flags = 0;
    int version = 0;
    int fontCount = 0;
    const ole::DispId* fontIds = nullptr;
    int pictureCount = 0;
    const ole::DispId* pictureIds = nullptr;
    // Reaches the slots by entry, so the host needs to know nothing of where they are.
    TEventSlotInvoker invokeEvent = nullptr;
    // Hosts alive of this class.
    int instanceCount = 0;

    std::span<const ole::DispId> eventTable() const {
        return {eventDispIds, static_cast<std::size_t>(eventCount > 0 ? eventCount : 0)};
    }
};

} // namespace vcl
