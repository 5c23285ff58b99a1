#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"

#include <cstdint>
#include <span>
#include <string>

namespace quirofone::control {

// The positional arguments of one dispatch call, checked against the types the member takes
// and then read in their natural order (the call passes them last first).
class DispatchArguments {
public:
    explicit DispatchArguments(std::span<const ole::Variant> lastFirst)
        : args_(lastFirst) {}

    // S_OK, DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH.
    ole::HResult check(std::span<const ole::VarType> types) const;

    // Valid after a successful check() that named these types.
    std::int16_t i2(std::size_t index) const { return *at(index).asI2(); }
    std::int32_t i4(std::size_t index) const { return *at(index).asI4(); }
    bool boolean(std::size_t index) const { return *at(index).asBool(); }
    const std::u16string& bstr(std::size_t index) const { return *at(index).asBstr(); }

private:
    const ole::Variant& at(std::size_t index) const { return args_[args_.size() - 1 - index]; }

    std::span<const ole::Variant> args_;
};

} // namespace quirofone::control
