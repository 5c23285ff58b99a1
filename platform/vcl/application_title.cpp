/*
 * Derives the program's title from the name of its running executable, for instance "HOST.V2.bin"
 * to "Host".
 */
#include "platform/vcl/application_title.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace vcl {

QString applicationTitleFor(const QString& executableFileName) {
    // Without a full stop indexOf gives -1, and left(-1) returns the whole name.
    QString title = executableFileName.left(executableFileName.indexOf(u'.'));
    if (title.size() > 1)
        title = title.left(1) + title.mid(1).toLower();
    return title;
}

QString executableFileName() {
    // Qt knows the file path only once an application object exists; before that, the link in
    // /proc names the executable.
    QString path = QCoreApplication::instance()
                       ? QCoreApplication::applicationFilePath()
                       : QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return QFileInfo(path).fileName();
}

QString ApplicationTitle() {
    return applicationTitleFor(executableFileName());
}

} // namespace vcl
