#pragma once

// What bina-decode and bina-encode share of their command lines: options read in turn, each
// value checked as it is taken (a number must be finite and within its range), the first
// fault kept for a usage error, and the check that the output was written in full.

#include "quirofone/dsp/tones.h"

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bina::tools {

// Exit statuses of both tools.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1; // input unreadable, output not written
inline constexpr int kExitUsage = 2;

class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> args)
        : args_(std::move(args)) {}

    // The next argument; false at the end and after a fault.
    bool next(std::string& arg);

    // The value of the option just read: a finite number within [low, high]; an integer within
    // them; one of `choices` (its index); any text.
    std::optional<double> number(double low, double high);
    std::optional<int> integer(int low, int high);
    std::optional<std::size_t> choice(std::initializer_list<std::string_view> choices);
    std::optional<std::string> text();
    // "--mf-set r2|r1".
    std::optional<quirofone::dsp::MfFrequencies> mfSet();

    // An argument that is none of the tool's options: an unknown option, the one file named
    // (into `path`), or one file too many.
    void file(const std::string& arg, std::string& path);

    // A fault the tool found itself; the first one is kept.
    void fail(std::string message);
    bool failed() const { return !fault_.empty(); }
    // Writes "<tool>: <fault>" and the usage to `err`; returns kExitUsage.
    int usageError(std::string_view tool, std::string_view usage, std::ostream& err) const;

private:
    std::optional<std::string> value();

    std::vector<std::string> args_;
    std::size_t next_ = 0;
    std::string option_;
    std::string fault_;
};

// Flushes `out` and tells whether everything written to it got out; when not, says so on
// `err` as "<tool>: cannot write <what>: <reason>".
bool outputWritten(std::ostream& out, std::string_view tool, std::string_view what,
                   std::ostream& err);

} // namespace bina::tools
