#pragma once

// What the tools' tests share: a folder of their own, a tool run on string streams, the lines
// of its output, and a stream whose every write fails as on a full disk.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <unistd.h>
#include <vector>

namespace bina::tools::test {

using Tool = std::function<int(const std::vector<std::string>&, std::ostream&, std::ostream&)>;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

inline ToolRun runTool(const Tool& tool, const std::vector<std::string>& args) {
    std::ostringstream o, e;
    ToolRun r;
    r.status = tool(args, o, e);
    r.out = o.str();
    r.err = e.str();
    return r;
}

// The lines of `s` that contain `part`.
inline std::vector<std::string> linesWith(const std::string& s, const std::string& part) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (l.find(part) != std::string::npos)
            v.push_back(l);
    return v;
}

class FullDisk : public std::streambuf {
protected:
    int_type overflow(int_type) override {
        errno = ENOSPC;
        return traits_type::eof();
    }
    std::streamsize xsputn(const char*, std::streamsize) override {
        errno = ENOSPC;
        return 0;
    }
};

// A folder for one test, removed after it.
class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "-" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '-';
        dir_ = std::filesystem::temp_directory_path() /
               ("bina-tools-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

} // namespace bina::tools::test
