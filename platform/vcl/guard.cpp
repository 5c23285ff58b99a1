#include "platform/vcl/guard.h"

#include <cstdio>

namespace vcl {

void showFailure(const std::exception& e) noexcept {
    try {
        ShowException(e);
    } catch (...) {
        // The box itself failed; there is nowhere left to show it, and it must not reach Qt.
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void showUnknownFailure() noexcept {
    showFailure(Exception(QStringLiteral("Unknown failure")));
}

} // namespace vcl
