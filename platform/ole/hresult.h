#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ole {

// A status as COM returns it: negative means failure.
using HResult = std::int32_t;

constexpr HResult hresult(std::uint32_t bits) {
    return static_cast<HResult>(bits);
}

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = hresult(0x80004001);
constexpr HResult E_NOINTERFACE = hresult(0x80004002);
constexpr HResult E_POINTER = hresult(0x80004003);
constexpr HResult E_FAIL = hresult(0x80004005);
constexpr HResult E_UNEXPECTED = hresult(0x8000FFFF);
constexpr HResult E_OUTOFMEMORY = hresult(0x8007000E);
constexpr HResult E_INVALIDARG = hresult(0x80070057);
constexpr HResult DISP_E_UNKNOWNINTERFACE = hresult(0x80020001);
constexpr HResult DISP_E_MEMBERNOTFOUND = hresult(0x80020003);
constexpr HResult DISP_E_PARAMNOTFOUND = hresult(0x80020004);
constexpr HResult DISP_E_TYPEMISMATCH = hresult(0x80020005);
constexpr HResult DISP_E_UNKNOWNNAME = hresult(0x80020006);
constexpr HResult DISP_E_BADVARTYPE = hresult(0x80020008);
constexpr HResult DISP_E_EXCEPTION = hresult(0x80020009);
constexpr HResult DISP_E_OVERFLOW = hresult(0x8002000A);
constexpr HResult DISP_E_BADINDEX = hresult(0x8002000B);
constexpr HResult DISP_E_BADPARAMCOUNT = hresult(0x8002000E);
constexpr HResult OLE_E_BLANK = hresult(0x80040007);
constexpr HResult CONNECT_E_NOCONNECTION = hresult(0x80040200);
constexpr HResult CONNECT_E_ADVISELIMIT = hresult(0x80040201);
constexpr HResult CONNECT_E_CANNOTCONNECT = hresult(0x80040202);
constexpr HResult CLASS_E_NOAGGREGATION = hresult(0x80040110);
constexpr HResult CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
constexpr HResult REGDB_E_CLASSNOTREG = hresult(0x80040154);

constexpr bool succeeded(HResult hr) {
    return hr >= 0;
}
constexpr bool failed(HResult hr) {
    return hr < 0;
}

// The system's message text for a status, as the system words it (with its closing full stop
// where it has one); nothing for a status the system has no text for.
std::optional<std::string> systemMessage(HResult hr);

} // namespace ole
