#pragma once

#include "platform/ole/hresult.h"
#include "platform/ole/unknown.h"
#include "platform/ole/variant.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace ole {

using DispId = std::int32_t;
using LocaleId = std::uint32_t;

constexpr DispId DISPID_UNKNOWN = -1;

enum class InvokeKind : std::uint16_t { Method = 1, PropertyGet = 2, PropertyPut = 4 };

// What a failing member reports with DISP_E_EXCEPTION.
struct ExcepInfo {
    std::uint16_t code = 0;
    std::u16string source;
    std::u16string description;
    HResult scode = S_OK;
};

// Late-bound calls by dispatch id. `args` holds the positional arguments last first, as the
// dispatch convention prescribes; a property put passes its value as the only argument.
// `result` and `excep` may be null when the caller wants neither.
class IDispatch : public virtual Unknown {
public:
    static const Guid& iid() { return iid::IDispatch; }

    virtual HResult invoke(DispId id, LocaleId locale, InvokeKind kind,
                           std::span<const Variant> args, Variant* result, ExcepInfo* excep) = 0;
};

// Builds the argument array of a call from arguments written in their natural order.
inline std::vector<Variant> argsLastFirst(std::initializer_list<Variant> inOrder) {
    return std::vector<Variant>(std::rbegin(inOrder), std::rend(inOrder));
}

} // namespace ole
