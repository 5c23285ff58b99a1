#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ole {

// The variant types that the host and the control exchange.
enum class VarType : std::uint16_t { Empty = 0, I2 = 2, I4 = 3, Bstr = 8, Bool = 11 };

constexpr std::int16_t VARIANT_TRUE = -1;
constexpr std::int16_t VARIANT_FALSE = 0;

// A tagged value as passed through dispatch calls. A Boolean keeps its 16-bit raw value, since
// controls are known to answer 1 where -1 is meant; any non-zero value counts as true.
class Variant {
public:
    Variant() = default;

    static Variant i2(std::int16_t v) { return Variant(VarType::I2, Int{v}); }
    static Variant i4(std::int32_t v) { return Variant(VarType::I4, Int{v}); }
    static Variant boolean(bool v) { return rawBool(v ? VARIANT_TRUE : VARIANT_FALSE); }
    static Variant rawBool(std::int16_t v) { return Variant(VarType::Bool, Int{v}); }
    static Variant bstr(std::u16string v) { return Variant(VarType::Bstr, std::move(v)); }

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }

    // Each accessor answers only for its own type: a value is never reinterpreted.
    std::optional<std::int16_t> asI2() const;
    std::optional<std::int32_t> asI4() const;
    std::optional<bool> asBool() const;
    std::optional<std::int16_t> asRawBool() const;
    const std::u16string* asBstr() const;

    friend bool operator==(const Variant&, const Variant&) = default;

private:
    struct Int {
        std::int32_t value = 0;
        friend bool operator==(const Int&, const Int&) = default;
    };
    Variant(VarType t, std::variant<std::monostate, Int, std::u16string> v)
        : type_(t)
        , value_(std::move(v)) {}

    VarType type_ = VarType::Empty;
    std::variant<std::monostate, Int, std::u16string> value_;
};

} // namespace ole
