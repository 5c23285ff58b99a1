#include "compiled_regions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstdlib>

namespace {

// A locale source with the time category only; localedef fills in the rest from "C".
QByteArray source(const RegionDefinition& r) {
    const auto q = [](const std::string& s) {
        return "\"" + s + "\"";
    };
    std::string text = "comment_char %\nescape_char /\nLC_TIME\n"
                       "abday \"Sun\";\"Mon\";\"Tue\";\"Wed\";\"Thu\";\"Fri\";\"Sat\"\n"
                       "day \"Sunday\";\"Monday\";\"Tuesday\";\"Wednesday\";\"Thursday\";"
                       "\"Friday\";\"Saturday\"\n"
                       "abmon \"Jan\";\"Feb\";\"Mar\";\"Apr\";\"May\";\"Jun\";\"Jul\";\"Aug\";"
                       "\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
                       "mon \"January\";\"February\";\"March\";\"April\";\"May\";\"June\";\"July\";"
                       "\"August\";\"September\";\"October\";\"November\";\"December\"\n"
                       "d_t_fmt \"%a %b %e %H:%M:%S %Y\"\nd_fmt \"%m//%d//%y\"\n";
    text += "t_fmt " + q(r.timeFormat) + "\n";
    text += "am_pm " + q(r.am) + ";" + q(r.pm) + "\n";
    text += "t_fmt_ampm " + q(r.ampmFormat) + "\n";
    text += "END LC_TIME\n";
    return QByteArray::fromStdString(text);
}

} // namespace

CompiledRegions::CompiledRegions(const std::vector<RegionDefinition>& regions) {
    if (const char* old = std::getenv("LOCPATH")) {
        hadLocPath_ = true;
        previousLocPath_ = old;
    }
    if (!folder_.isValid()) {
        error_ = "no temporary folder";
        return;
    }
    for (const auto& region : regions) {
        const QString src = folder_.filePath(QString::fromStdString(region.name) + ".src");
        QFile file(src);
        if (!file.open(QIODevice::WriteOnly) || file.write(source(region)) < 0) {
            error_ = "cannot write " + src.toStdString();
            return;
        }
        file.close();
        const QString out = folder_.filePath(QString::fromStdString(region.name));
        QProcess localedef;
        // -c: the other categories are missing on purpose.
        localedef.start("localedef", {"-c", "-f", "UTF-8", "-i", src, out});
        localedef.waitForFinished(30000);
        if (!QFileInfo::exists(out + "/LC_TIME")) {
            error_ = "localedef failed for " + region.name + ": " +
                     localedef.readAllStandardError().toStdString();
            return;
        }
    }
    setenv("LOCPATH", folder_.path().toLocal8Bit().constData(), 1);
}

CompiledRegions::~CompiledRegions() {
    if (hadLocPath_)
        setenv("LOCPATH", previousLocPath_.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

void CompiledRegions::use(const std::string& name) {
    unsetenv("LC_ALL");
    setenv("LC_TIME", name.c_str(), 1);
}
