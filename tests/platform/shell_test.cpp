/*
 * Checks that ShellOpen passes its path unchanged to the installed opener.
 */
#include "platform/vcl/shell.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

TEST(ShellOpen, GoesThroughTheInstalledOpener) {
    QStringList opened;
    vcl::setShellOpener([&](const QString& path) { opened << path; });
    vcl::ShellOpen(QStringLiteral("/opt/bina/Leiame.txt"));
    // The lambda refers to a local, so it must not outlive this test.
    vcl::setShellOpener({});
    EXPECT_EQ(opened, QStringList{QStringLiteral("/opt/bina/Leiame.txt")});
}

} // namespace
