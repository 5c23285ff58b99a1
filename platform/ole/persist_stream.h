#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/hresult.h"
#include "platform/ole/unknown.h"

#include <cstdint>
#include <span>
#include <vector>

namespace ole {

// Stream persistence: the host keeps a control's stored state as a byte block and hands it back
// at set-up.
class IPersistStreamInit : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IPersistStreamInit; }

    // Initialises from a stored block. A block the control cannot read is refused with a failing
    // status and, where `error` is given, a description of what is wrong.
    virtual HResult load(std::span<const std::uint8_t> block, ExcepInfo* error) = 0;
    virtual HResult save(std::vector<std::uint8_t>& block) = 0;
    // Initialises as a new control, with no stored state.
    virtual HResult initNew() = 0;
};

} // namespace ole
