#pragma once

#include "platform/ole/dispatch.h"
#include "platform/ole/variant.h"
#include "typelib/each_parameter.h"

#include <array>
#include <span>
#include <string_view>

// The telephony control's interface as constants and tables, expanded from
// typelib/quirofone_interface.def: what the wrapper calls and the control answers.
namespace quirofone::typelib {

// The types of the interface, each naming the variant type that travels; each side maps them to
// C++ types of its own.
template <ole::VarType T> struct VariantType { static constexpr ole::VarType type = T; };
struct I2 : VariantType<ole::VarType::I2> {};
struct I4 : VariantType<ole::VarType::I4> {};
struct Bool : VariantType<ole::VarType::Bool> {};
struct Bstr : VariantType<ole::VarType::Bstr> {};
// A VT_I4 that the caller builds as a variant itself; it is passed on as it is.
struct I4AsVariant : VariantType<ole::VarType::I4> {};
// No result.
struct Empty : VariantType<ole::VarType::Empty> {};

template <class... Types>
inline constexpr std::array<ole::VarType, sizeof...(Types)> kVarTypes{Types::type...};

#define QUIROFONE_TYPE_OF_(Type, Name) Type

// The dispatch ids of the operations and properties of _Dquirofone.
namespace dispid {
#define QUIROFONE_OPERATION(Name, Id, Result, ...) inline constexpr ole::DispId Name = Id;
#define QUIROFONE_PROPERTY(Name, Id, Type) inline constexpr ole::DispId Name = Id;
#include "typelib/quirofone_interface.def"
} // namespace dispid

// The dispatch ids of the event interface.
namespace eventid {
#define QUIROFONE_EVENT(Name, Id, ...) inline constexpr ole::DispId Name = Id;
#include "typelib/quirofone_interface.def"
} // namespace eventid

// The argument types of each operation, in their natural order.
namespace arguments {
#define QUIROFONE_OPERATION(Name, Id, Result, ...)                                                 \
    inline constexpr std::span<const ole::VarType> Name =                                          \
        kVarTypes<QUIROFONE_EACH_PARAMETER(QUIROFONE_TYPE_OF_, __VA_ARGS__)>;
#include "typelib/quirofone_interface.def"
} // namespace arguments

struct Operation {
    std::string_view name;
    ole::DispId id;
    std::span<const ole::VarType> arguments;
    ole::VarType result;
};

struct Property {
    std::string_view name;
    ole::DispId id;
    ole::VarType type;
};

struct Event {
    std::string_view name;
    ole::DispId id;
    std::span<const ole::VarType> parameters;
};

inline constexpr auto kOperations = std::to_array<Operation>({
#define QUIROFONE_OPERATION(Name, Id, Result, ...) {#Name, Id, arguments::Name, Result::type},
#include "typelib/quirofone_interface.def"
});

inline constexpr auto kProperties = std::to_array<Property>({
#define QUIROFONE_PROPERTY(Name, Id, Type) {#Name, Id, Type::type},
#include "typelib/quirofone_interface.def"
});

// In slot order.
inline constexpr auto kEvents = std::to_array<Event>({
#define QUIROFONE_EVENT(Name, Id, ...)                                                             \
    {#Name, Id, kVarTypes<QUIROFONE_EACH_PARAMETER(QUIROFONE_TYPE_OF_, __VA_ARGS__)>},
#include "typelib/quirofone_interface.def"
});

// The event ids alone, in slot order, as a host's event table lists them.
inline constexpr auto kEventIds = std::to_array<ole::DispId>({
#define QUIROFONE_EVENT(Name, Id, ...) Id,
#include "typelib/quirofone_interface.def"
});

#undef QUIROFONE_TYPE_OF_

// The property with this dispatch id, or null.
constexpr const Property* findProperty(ole::DispId id) {
    for (const Property& p : kProperties)
        if (p.id == id)
            return &p;
    return nullptr;
}

namespace detail {

template <class T, std::size_t N> constexpr bool distinctIds(const std::array<T, N>& entries) {
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (entries[i].id == entries[j].id)
                return false;
    return true;
}

template <std::size_t N, std::size_t M>
constexpr bool disjointIds(const std::array<Operation, N>& a, const std::array<Property, M>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (x.id == y.id)
                return false;
    return true;
}

} // namespace detail

static_assert(detail::distinctIds(kOperations) && detail::distinctIds(kProperties) &&
                  detail::disjointIds(kOperations, kProperties),
              "every member of _Dquirofone has its own dispatch id");
static_assert(detail::distinctIds(kEvents), "every event has its own dispatch id");

} // namespace quirofone::typelib
