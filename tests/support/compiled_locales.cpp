/*
 * Builds locales with the localedef tool in a temporary folder and points LOCPATH at it. The
 * constructor writes and compiles the sources one after another and switches the variable only
 * once they have all succeeded; the first failure leaves its text in error_ and the environment as
 * it was. The destructor puts back the state recorded at the start.
 */
#include "compiled_locales.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

CompiledLocales::CompiledLocales(const std::vector<LocaleSource>& sources) {
    // Recorded before any early return: the destructor also runs after a failed set-up, and would
    // otherwise unset a LOCPATH that was there.
    if (const char* old = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        previousLocPath_ = old;
    }
    if (!folder_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    for (const auto& source : sources) {
        const QString src = folder_.filePath(QString::fromStdString(source.name) + ".src");
        QFile file(src);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray::fromStdString(source.text)) < 0) {
            error_ = "cannot write " + src.toStdString();
            return;
        }
        // Closing flushes the buffered text, which localedef reads from disk as a separate
        // process.
        file.close();
        const QString out = folder_.filePath(QString::fromStdString(source.name));
        QProcess localedef;
        localedef.start("localedef",
                        {"-c", "-f", QString::fromStdString(source.charmap), "-i", src, out});
        localedef.waitForFinished(30000);
        // Success is judged by the category's file, not the exit status, since localedef can
        // report warnings there and still write the locale under -c.
        if (!QFileInfo::exists(out + "/" + QString::fromStdString(source.category))) {
            error_ = "localedef failed for " + source.name + ": " +
                     localedef.readAllStandardError().toStdString();
            return;
        }
    }
    setenv("LOCPATH", folder_.path().toLocal8Bit().constData(), 1);
}

CompiledLocales::~CompiledLocales() {
    if (hadLocPath_)
        setenv("LOCPATH", previousLocPath_.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

LocaleSource characterSetLocale(const std::string& name, const std::string& charmap) {
    return {name, "LC_CTYPE",
            "comment_char %\nescape_char /\nLC_CTYPE\ncopy \"i18n\"\n\ntranslit_start\n"
            "include \"translit_combining\";\"\"\ntranslit_end\nEND LC_CTYPE\n",
            charmap};
}
