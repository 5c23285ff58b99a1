/*
 * Constructs the platform's exceptions and notes where each was raised. Base constructors run
 * first and record an address inside the derived constructor; each derived body then overwrites
 * it, so the last write, by the most derived class, holds the raise site. A new subclass needs the
 * same noinline constructor and the same call in its body.
 */
#include "platform/vcl/exceptions.h"

#include "platform/vcl/ole_errors.h"

#include <dlfcn.h>

namespace vcl {

namespace {

// Subtracting the load base gives an offset that does not change with where the module is loaded.
// Yields 0 when the address belongs to no known module.
std::uintptr_t offsetInModule(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr)
        return 0;
    return reinterpret_cast<std::uintptr_t>(address) -
           reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

} // namespace

// The constructors are kept out of line so that their return address lies in the raising code.

__attribute__((noinline)) Exception::Exception(QString message)
    : message_(std::move(message))
    , what_(message_.toUtf8()) {
    // The builtin must be called in the constructor itself; inside recordRaiseAddress it would
    // name the constructor instead of its caller.
    recordRaiseAddress(__builtin_return_address(0));
}

void Exception::recordRaiseAddress(const void* returnAddress) {
    address_ = offsetInModule(returnAddress);
}

__attribute__((noinline)) EConvertError::EConvertError(QString message)
    : Exception(std::move(message)) {
    recordRaiseAddress(__builtin_return_address(0));
}

__attribute__((noinline)) EOleError::EOleError(QString message)
    : Exception(std::move(message)) {
    recordRaiseAddress(__builtin_return_address(0));
}

__attribute__((noinline)) EOleSysError::EOleSysError(QString message, ole::HResult errorCode)
    : EOleError(message.isEmpty() ? oleErrorText(errorCode) : std::move(message))
    , errorCode_(errorCode) {
    recordRaiseAddress(__builtin_return_address(0));
}

__attribute__((noinline))
EOleException::EOleException(QString description, ole::HResult errorCode, QString source)
    : EOleSysError(std::move(description), errorCode)
    , source_(std::move(source)) {
    recordRaiseAddress(__builtin_return_address(0));
}

__attribute__((noinline)) EOleCtrlError::EOleCtrlError(QString message)
    : EOleError(std::move(message)) {
    recordRaiseAddress(__builtin_return_address(0));
}

} // namespace vcl
