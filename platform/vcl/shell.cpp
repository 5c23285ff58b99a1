#include "platform/vcl/shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace vcl {

namespace {

std::function<void(const QString&)>& opener() {
    static std::function<void(const QString&)> current;
    return current;
}

} // namespace

void ShellOpen(const QString& path) {
    if (opener())
        opener()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void setShellOpener(std::function<void(const QString&)> replacement) {
    opener() = std::move(replacement);
}

} // namespace vcl
