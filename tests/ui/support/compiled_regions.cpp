/*
 * Builds small locales that differ in how they write the time of day, and selects one through the
 * environment. Each region becomes the text of a locale source with fixed English names and its
 * own time formats and day halves. The constructor passes these sources on to be compiled, and
 * use() then makes one of them the time locale by name.
 */
#include "compiled_regions.h"

#include <cstdlib>

namespace {

// A locale source with the time category only; localedef fills in the rest from "C".
std::string source(const RegionDefinition& r) {
    // Values are quoted but not escaped. The source declares '/' as its escape character, so a
    // slash meant literally must be given doubled, as in the date format below, where "%m//%d//%y"
    // stands for %m/%d/%y.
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
    return text;
}

std::vector<LocaleSource> sources(const std::vector<RegionDefinition>& regions) {
    std::vector<LocaleSource> out;
    for (const auto& region : regions)
        out.push_back({region.name, "LC_TIME", source(region)});
    return out;
}

} // namespace

CompiledRegions::CompiledRegions(const std::vector<RegionDefinition>& regions)
    : locales_(sources(regions)) {}

void CompiledRegions::use(const std::string& name) {
    // LC_ALL takes precedence over LC_TIME, so if it stayed set the name given here would have no
    // effect.
    unsetenv("LC_ALL");
    setenv("LC_TIME", name.c_str(), 1);
}
