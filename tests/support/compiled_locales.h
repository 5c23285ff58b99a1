#pragma once

#include <QTemporaryDir>
#include <string>
#include <vector>

// A locale compiled by localedef from a source of the test's own that defines one category
// (-c lets the others be missing).
struct LocaleSource {
    std::string name;
    std::string category; // "LC_TIME", "LC_CTYPE", ...
    std::string text;
    std::string charmap = "UTF-8";
};

// Compiles locales into a temporary folder that LOCPATH points at while the object lives, so
// the code under test finds them by name as it would on a configured machine.
class CompiledLocales {
public:
    explicit CompiledLocales(const std::vector<LocaleSource>& sources);
    ~CompiledLocales();
    CompiledLocales(const CompiledLocales&) = delete;
    CompiledLocales& operator=(const CompiledLocales&) = delete;

    // Empty when every locale compiled; otherwise what went wrong.
    const std::string& error() const { return error_; }

private:
    QTemporaryDir folder_;
    std::string error_;
    std::string previousLocPath_;
    bool hadLocPath_ = false;
};

// A character set category for `charmap`, from the system's general definition.
LocaleSource characterSetLocale(const std::string& name, const std::string& charmap);
