/*
 * Builds the texts of the error boxes and shows them. Exceptions derived from the platform's
 * Exception supply their own message, class name and raise offset; for others the text comes from
 * what(), the kind from the run-time type, and the offset is zero. The standard box and the
 * start-up box close their text with a full stop under different rules.
 */
#include "platform/vcl/error_box.h"

#include "platform/vcl/application_title.h"
#include "platform/vcl/exceptions.h"
#include "platform/vcl/message_box.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace vcl {

namespace {

QString kindName(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return QString::fromLatin1(own->className());
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as the deleter. If
    // demangling fails, the raw type name is used.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : typeid(e).name());
}

} // namespace

QString errorBoxText(const QString& failureText) {
    // The comparison is by character code: "failed" and "Why?" gain a full stop, while "failed.",
    // "(x)" and "Stop!" stay as they are.
    if (!failureText.isEmpty() && failureText.back().unicode() > u'.')
        return failureText + u'.';
    return failureText;
}

QString exceptionText(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

void ShowException(const std::exception& e) {
    ShowMessageBox(errorBoxText(exceptionText(e)), ApplicationTitle(), MessageIcon::Error);
}

QString applicationErrorText(const std::exception& e, const QString& moduleFileName) {
    // Unlike the standard error box, this line takes a full stop after any text that does not
    // already end in one: a closing parenthesis or a blank gets one too.
    QString text = exceptionText(e);
    if (!text.isEmpty() && !text.endsWith(u'.'))
        text += u'.';
    std::uintptr_t address = 0;
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        address = own->address();
    // At least eight hex digits, padded with zeros: offset 0x1a2b0 becomes "0001A2B0" once put in
    // upper case below.
    const QString place =
        QStringLiteral("%1").arg(static_cast<qulonglong>(address), 8, 16, QLatin1Char('0'));
    // The four texts go in through one arg call, so a "%1" inside the failure's own text is not
    // taken for a placeholder.
    return QStringLiteral("Exception %1 in module %2 at %3.\n%4")
        .arg(kindName(e), moduleFileName, place.toUpper(), text);
}

void ShowApplicationError(const std::exception& e) {
    ShowMessageBox(applicationErrorText(e, executableFileName()),
                   QStringLiteral("Application Error"), MessageIcon::Error, false);
}

} // namespace vcl
