/*
 * Compares the argument count first and then each type in natural order, so the typed readers can
 * index and dereference without tests.
 */
#include "quirofone/control/dispatch_arguments.h"

namespace quirofone::control {

ole::HResult DispatchArguments::check(std::span<const ole::VarType> types) const {
    if (types.size() != args_.size())
        return ole::DISP_E_BADPARAMCOUNT;
    std::size_t index = 0;
    for (const ole::VarType type : types)
        if (at(index++).type() != type)
            return ole::DISP_E_TYPEMISMATCH;
    return ole::S_OK;
}

} // namespace quirofone::control
