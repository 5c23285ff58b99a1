/*
 * Maps a status to a fixed English message by searching a small constant table from the top. A
 * status without a row, such as S_FALSE or CONNECT_E_ADVISELIMIT, yields no text, and the caller
 * has to supply its own.
 */
#include "platform/ole/hresult.h"

#include <array>
#include <utility>

namespace ole {

std::optional<std::string> systemMessage(HResult hr) {
    // The array's size is written out, so a new row means raising the count; too small a count
    // does not compile. Some texts end in a full stop and some do not, and callers receive them
    // exactly as they stand here.
    static constexpr std::array<std::pair<HResult, const char*>, 23> texts{{
        {S_OK, "The operation completed successfully."},
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {DISP_E_UNKNOWNINTERFACE, "Unknown interface."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_PARAMNOTFOUND, "Parameter not found."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_UNKNOWNNAME, "Unknown name."},
        {DISP_E_BADVARTYPE, "Bad variable type."},
        {DISP_E_EXCEPTION, "Exception occurred."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_BADINDEX, "Invalid index."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
        {OLE_E_BLANK, "Uninitialized object"},
        {CONNECT_E_NOCONNECTION, "No connection for this connection ID"},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
        {CLASS_E_CLASSNOTAVAILABLE, "ClassFactory cannot supply requested class"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
    }};
    for (const auto& [code, text] : texts)
        if (code == hr)
            return std::string(text);
    return std::nullopt;
}

} // namespace ole
