#pragma once

#include "compiled_locales.h"

#include <string>
#include <vector>

// Regions as the system defines them: each is compiled into a locale of its own (time
// category only) in a temporary folder that LOCPATH points at, so the window reads its time
// format from LC_TIME exactly as it would on a configured machine.
struct RegionDefinition {
    std::string name;
    std::string timeFormat; // t_fmt
    std::string ampmFormat; // t_fmt_ampm
    std::string am = "AM";
    std::string pm = "PM";
};

class CompiledRegions {
public:
    explicit CompiledRegions(const std::vector<RegionDefinition>& regions);

    // Empty when every region compiled; otherwise what went wrong.
    const std::string& error() const { return locales_.error(); }
    // Makes `name` the region of LC_TIME from now on.
    static void use(const std::string& name);

private:
    CompiledLocales locales_;
};
