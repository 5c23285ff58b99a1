/*
 * Walks a tool's arguments with one cursor: next steps to an option, and a typed reader then takes
 * the argument after it through value. A bad or missing value is recorded by fail under the
 * option's name; from then on next yields nothing, so the tool's loop ends and usageError reports
 * the fault. outputWritten stands apart and checks an output stream once the tool has written to
 * it.
 */
#include "tools/command_line.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

namespace bina::tools {

namespace {

std::string range(double low, double high) {
    std::ostringstream s;
    s << low << " to " << high;
    return s.str();
}

} // namespace

bool CommandLine::next(std::string& arg) {
    if (failed() || next_ >= args_.size())
        return false;
    arg = args_[next_++];
    option_ = arg;
    return true;
}

std::optional<std::string> CommandLine::value() {
    if (next_ >= args_.size()) {
        fail(option_ + " needs a value");
        return std::nullopt;
    }
    // Taken as it is, so a value may begin with '-', as in --threshold -20.
    return args_[next_++];
}

std::optional<double> CommandLine::number(double low, double high) {
    const auto v = value();
    if (!v)
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(v->c_str(), &end);
    // A nan would pass both range tests and 1e999 overflows to infinity; isfinite stops both.
    // Empty text needs its own test, since end then already points at the terminator.
    if (v->empty() || *end != '\0' || !std::isfinite(d) || d < low || d > high) {
        fail(option_ + " takes a number from " + range(low, high) + ", not '" + *v + "'");
        return std::nullopt;
    }
    return d;
}

std::optional<int> CommandLine::integer(int low, int high) {
    const auto v = value();
    if (!v)
        return std::nullopt;
    int i = 0;
    const char* end = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(v->data(), end, i);
    // from_chars stops at the first character it can't use, so 12x leaves ptr short of end; a
    // number too large for int sets ec.
    if (v->empty() || ec != std::errc{} || ptr != end || i < low || i > high) {
        fail(option_ + " takes a whole number from " + range(low, high) + ", not '" + *v + "'");
        return std::nullopt;
    }
    return i;
}

std::optional<std::size_t> CommandLine::choice(std::initializer_list<std::string_view> choices) {
    const auto v = value();
    if (!v)
        return std::nullopt;
    std::size_t i = 0;
    // Built during the search, so it holds every choice by the time none has matched, as in "r2 or
    // r1".
    std::string listed;
    for (const std::string_view c : choices) {
        if (*v == c)
            return i;
        if (i > 0)
            listed += i + 1 == choices.size() ? " or " : ", ";
        listed += c;
        ++i;
    }
    fail(option_ + " takes " + listed + ", not '" + *v + "'");
    return std::nullopt;
}

std::optional<std::string> CommandLine::text() {
    return value();
}

std::optional<quirofone::dsp::MfFrequencies> CommandLine::mfSet() {
    const auto set = choice({"r2", "r1"});
    if (!set)
        return std::nullopt;
    return *set == 1 ? quirofone::dsp::MfFrequencies::r1()
                     : quirofone::dsp::MfFrequencies::r2Forward();
}

void CommandLine::file(const std::string& arg, std::string& path) {
    // A lone '-' passes as a path; it stands for a standard stream.
    if (arg.size() > 1 && arg[0] == '-')
        fail("unknown option " + arg);
    else if (path.empty())
        path = arg;
    else
        fail("one file at a time");
}

void CommandLine::fail(std::string message) {
    if (fault_.empty())
        fault_ = std::move(message);
}

int CommandLine::usageError(std::string_view tool, std::string_view usage,
                            std::ostream& err) const {
    // A command line that names no file can come here without a fault; the usage then stands
    // alone.
    if (!fault_.empty())
        err << tool << ": " << fault_ << '\n';
    err << usage;
    return kExitUsage;
}

bool outputWritten(std::ostream& out, std::string_view tool, std::string_view what,
                   std::ostream& err) {
    // A write that failed before left the stream failed and errno as that write set it.
    if (out) {
        errno = 0;
        out.flush();
        if (out)
            return true;
    }
    err << tool << ": cannot write " << what;
    if (errno != 0)
        err << ": " << std::strerror(errno);
    err << '\n';
    return false;
}

} // namespace bina::tools
