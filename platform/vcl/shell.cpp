#include "platform/vcl/shell.h"

#include <QProcess>
#include <QStringList>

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
        // The desktop's own opener, left to run on its own; whether it starts is not looked at.
        QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

void setShellOpener(std::function<void(const QString&)> replacement) {
    opener() = std::move(replacement);
}

} // namespace vcl
