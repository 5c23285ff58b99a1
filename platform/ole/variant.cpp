/*
 * Reads typed values back out of a Variant. I2, I4 and Bool share the Int alternative of the
 * storage, so the accessors decide by the type tag, and they test it before std::get, which throws
 * when another alternative is held.
 */
#include "platform/ole/variant.h"

namespace ole {

std::optional<std::int16_t> Variant::asI2() const {
    if (type_ != VarType::I2)
        return std::nullopt;
    // Narrowing loses nothing, since the i2 factory takes a 16-bit value.
    return static_cast<std::int16_t>(std::get<Int>(value_).value);
}

std::optional<std::int32_t> Variant::asI4() const {
    if (type_ != VarType::I4)
        return std::nullopt;
    return std::get<Int>(value_).value;
}

std::optional<std::int16_t> Variant::asRawBool() const {
    if (type_ != VarType::Bool)
        return std::nullopt;
    return static_cast<std::int16_t>(std::get<Int>(value_).value);
}

std::optional<bool> Variant::asBool() const {
    const auto raw = asRawBool();
    if (!raw)
        return std::nullopt;
    return *raw != 0;
}

// The pointer refers to the string inside this Variant and is valid only while that value lives
// unchanged.
const std::u16string* Variant::asBstr() const {
    return type_ == VarType::Bstr ? &std::get<std::u16string>(value_) : nullptr;
}

} // namespace ole
