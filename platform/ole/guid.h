#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ole {

// A 128-bit interface or class identifier, in the registry's text form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    // Accepts the text form with or without braces, hex digits in either case.
    static std::optional<Guid> parse(std::string_view text);
    // Parses a text known to be well formed (identifiers built into the program); aborts otherwise.
    static Guid fromString(std::string_view text);

    std::string toString() const;
    bool isNull() const { return *this == Guid{}; }

    friend auto operator<=>(const Guid&, const Guid&) = default;
};

// The standard identifiers of the interfaces the host and the controls speak.
namespace iid {
extern const Guid IUnknown;
extern const Guid IDispatch;
extern const Guid IOleObject;
extern const Guid IOleClientSite;
extern const Guid IOleInPlaceSite;
extern const Guid IOleInPlaceObject;
extern const Guid IOleControl;
extern const Guid IPersistStreamInit;
extern const Guid IConnectionPointContainer;
extern const Guid IConnectionPoint;
extern const Guid IPropertyNotifySink;
extern const Guid IPerPropertyBrowsing;
} // namespace iid

} // namespace ole
