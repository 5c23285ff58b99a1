#pragma once

#include "platform/vcl/error_box.h"
#include "platform/vcl/exceptions.h"

#include <exception>
#include <utility>

namespace vcl {

void showUnknownFailure() noexcept;
void showFailure(const std::exception& e) noexcept;

// The one guard for every handler and every event: runs f and shows any failure in the
// standard error box, so no exception ever reaches Qt or a control.
template <class F> void guarded(F&& f) noexcept {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& e) {
        showFailure(e);
    } catch (...) {
        showUnknownFailure();
    }
}

} // namespace vcl
