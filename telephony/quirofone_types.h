#pragma once

#include "platform/ole/variant.h"
#include "typelib/quirofone_interface.h"

#include <QString>
#include <cstdint>

// How the interface's types meet the wrapper's C++ types: what the window passes (In), what it
// gets back (Out), what an event handler receives (Event), and the conversions between them.
namespace quirofone::detail {

template <class Type> struct WrapperType;

// Integers typed VT_I2 carry the low 16 bits of the value given, unchecked.
template <> struct WrapperType<typelib::I2> {
    using In = int;
    using Out = std::int16_t;
    using Event = std::int16_t;
    static ole::Variant toVariant(int value) {
        return ole::Variant::i2(static_cast<std::int16_t>(value));
    }
    static std::int16_t fromVariant(const ole::Variant& v);
};

template <> struct WrapperType<typelib::I4> {
    using In = std::int32_t;
    using Event = std::int32_t;
    static ole::Variant toVariant(std::int32_t value) { return ole::Variant::i4(value); }
};

// Any non-zero Boolean reads as true.
template <> struct WrapperType<typelib::Bool> {
    using In = bool;
    using Out = bool;
    static ole::Variant toVariant(bool value) { return ole::Variant::boolean(value); }
    static bool fromVariant(const ole::Variant& v);
};

template <> struct WrapperType<typelib::Bstr> {
    using In = const QString&;
    using Out = QString;
    using Event = const QString&;
    static ole::Variant toVariant(const QString& value) {
        return ole::Variant::bstr(value.toStdU16String());
    }
    static QString fromVariant(const ole::Variant& v);
};

template <> struct WrapperType<typelib::I4AsVariant> {
    using In = const ole::Variant&;
    static ole::Variant toVariant(const ole::Variant& value) { return value; }
};

// Whatever comes back is discarded.
template <> struct WrapperType<typelib::Empty> {
    using Out = void;
    static void fromVariant(const ole::Variant&) {}
};

template <class Type> using In = typename WrapperType<Type>::In;
template <class Type> using Out = typename WrapperType<Type>::Out;
template <class Type> using EventParameter = typename WrapperType<Type>::Event;

} // namespace quirofone::detail

// A parameter of one of the interface's entries, as the wrapper declares it.
#define QUIROFONE_WRAPPER_PARAMETER(Type, Name)                                                    \
    ::quirofone::detail::In<::quirofone::typelib::Type> Name
#define QUIROFONE_WRAPPER_EVENT_PARAMETER(Type, Name)                                              \
    ::quirofone::detail::EventParameter<::quirofone::typelib::Type> Name
