#pragma once

#include "platform/ole/variant.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

namespace quirofone::detail {

// One event argument taken from its variant, without conversion: a value of another type is no
// value.
template <class T> std::optional<T> argumentAs(const ole::Variant& v) {
    if constexpr (std::is_same_v<T, std::int16_t>)
        return v.asI2();
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return v.asI4();
    else if constexpr (std::is_same_v<T, QString>) {
        if (const auto* text = v.asBstr())
            return QString::fromStdU16String(*text);
        return std::nullopt;
    } else
        static_assert(!sizeof(T), "no variant type for this parameter");
}

template <class Sender, class... Params, std::size_t... I>
bool callWith(const std::function<void(Sender*, Params...)>& handler, Sender* sender,
              std::span<const ole::Variant> argsLastFirst, std::index_sequence<I...>) {
    constexpr std::size_t n = sizeof...(Params);
    std::tuple<std::optional<std::decay_t<Params>>...> values{
        argumentAs<std::decay_t<Params>>(argsLastFirst[n - 1 - I])...};
    if (!(std::get<I>(values).has_value() && ...))
        return false;
    handler(sender, *std::get<I>(values)...);
    return true;
}

// Calls `handler` with the sender and the arguments in parameter order. An empty slot, or
// arguments that do not match the parameters in number and type, call nothing.
template <class Sender, class... Params>
bool deliverTo(const std::function<void(Sender*, Params...)>& handler, Sender* sender,
               std::span<const ole::Variant> argsLastFirst) {
    if (!handler || argsLastFirst.size() != sizeof...(Params))
        return false;
    return callWith(handler, sender, argsLastFirst, std::index_sequence_for<Params...>{});
}

} // namespace quirofone::detail
