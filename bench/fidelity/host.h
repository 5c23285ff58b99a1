#pragma once

// What the comparison needs of the system: a private folder for the files the peer programs
// read, and a way to run those programs.

#include <optional>
#include <string>
#include <vector>

namespace fidelity {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction unless
// kept. Two runs never share one.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// Runs argv[0] (looked up in PATH) with the arguments, without a shell, and returns what it
// wrote to its standard output; its standard error is discarded. Nothing when it cannot be
// started or does not exit with status 0.
std::optional<std::string> runProgram(const std::vector<std::string>& argv);

// True when the program can be found in PATH.
bool haveProgram(const std::string& name);

} // namespace fidelity
