#include "telephony/quirofone_types.h"

#include "platform/vcl/exceptions.h"

namespace quirofone::detail {

// Results of another type than the one listed are refused, never reinterpreted; no value at
// all reads as zero, false or an empty text.

std::int16_t WrapperType<typelib::I2>::fromVariant(const ole::Variant& v) {
    if (v.isEmpty())
        return 0;
    if (const auto value = v.asI2())
        return *value;
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

bool WrapperType<typelib::Bool>::fromVariant(const ole::Variant& v) {
    if (v.isEmpty())
        return false;
    if (const auto value = v.asBool())
        return *value;
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

QString WrapperType<typelib::Bstr>::fromVariant(const ole::Variant& v) {
    if (v.isEmpty())
        return QString();
    if (const auto* text = v.asBstr())
        return QString::fromStdU16String(*text);
    throw vcl::EOleSysError(QString(), ole::DISP_E_TYPEMISMATCH);
}

} // namespace quirofone::detail
