#pragma once

#include "platform/ole/dispatch.h"

namespace quirofone::control {

// The operations and properties of _Dquirofone.
namespace dispid {
constexpr ole::DispId StartLibrary = 1;
constexpr ole::DispId ShutdownLibrary = 2;
constexpr ole::DispId Pickup = 3;
constexpr ole::DispId HangUp = 4;
constexpr ole::DispId ConfigPath = 7;
constexpr ole::DispId StockSigPath = 8;
constexpr ole::DispId SetSilenceThreshold = 44;
constexpr ole::DispId GetPortsCount = 119;
constexpr ole::DispId DriverEnabled = 155;
constexpr ole::DispId IdleStart = 173;
constexpr ole::DispId IdleAbort = 174;
constexpr ole::DispId IdleSettings = 175;
constexpr ole::DispId SetTwist = 208;
constexpr ole::DispId GetErrorDescription = 224;
constexpr ole::DispId SetFSKDetection = 250;
constexpr ole::DispId GetCallerName = 251;
constexpr ole::DispId GetVersion = 252;
} // namespace dispid

// The events this board raises, of those of the event interface.
namespace eventid {
constexpr ole::DispId OnAfterPickup = 901;
constexpr ole::DispId OnRingDetected = 904;
constexpr ole::DispId OnLineOff = 906;
constexpr ole::DispId OnDigitDetected = 909;
constexpr ole::DispId OnCallerID = 924;
constexpr ole::DispId OnSilenceDetected = 935;
} // namespace eventid

} // namespace quirofone::control
