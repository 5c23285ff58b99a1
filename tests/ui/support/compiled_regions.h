#pragma once

#include <QTemporaryDir>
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
    ~CompiledRegions();

    // Empty when every region compiled; otherwise what went wrong.
    const std::string& error() const { return error_; }
    // Makes `name` the region of LC_TIME from now on.
    static void use(const std::string& name);

private:
    QTemporaryDir folder_;
    std::string error_;
    std::string previousLocPath_;
    bool hadLocPath_ = false;
};
