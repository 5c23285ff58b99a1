#pragma once

// A caller-ID modem on a pseudo-terminal, for tests of what reads one. It answers AT commands as
// a modem does, on a thread of its own: each command is echoed until ATE0, and answered OK, or
// ERROR when it does not know it or was told to refuse it. The test writes the modem's reports
// with send(), and can unplug it (the pseudo-terminal closes and its path goes away) and plug it
// in again (a new one behind the same path), as a USB modem is.

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace bina::testing {

class FakeModem {
public:
    // `folder` holds the path the modem is reached by; `refused` are answered ERROR.
    explicit FakeModem(const std::string& folder, std::set<std::string> refused = {});
    ~FakeModem();
    FakeModem(const FakeModem&) = delete;
    FakeModem& operator=(const FakeModem&) = delete;

    // A link to the pseudo-terminal's device, the same across unplug() and plug().
    const std::string& path() const { return path_; }

    // Writes what the modem says to the line, and returns once it can be read at the other end.
    void send(const std::string& bytes);
    void unplug();
    void plug();

    // The commands it received since it was last plugged in, as sent (without the carriage
    // return).
    std::vector<std::string> commands() const;
    // Waits, up to a few seconds, until it has received `count` commands and its answer to the
    // last can be read at the other end.
    bool waitForCommands(std::size_t count);

private:
    void run();
    std::string answer(const std::string& command);
    void write(const std::string& bytes);
    void open();
    void close();

    std::string path_;
    std::set<std::string> refused_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int master_ = -1;
    int slave_ = -1; // kept open, so that the other end closing does not hang the line up
    int wake_[2] = {-1, -1};
    bool stop_ = false;
    bool unplugging_ = false;
    bool echo_ = true;
    std::string received_;
    std::vector<std::string> commands_;
    std::thread thread_;
};

} // namespace bina::testing
