#include "fake_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace bina::testing {

namespace {

const std::set<std::string> kKnown{"AT",       "ATZ",       "ATE0",      "ATE1",      "ATH0",
                                   "ATH1",     "AT+VCID=0", "AT+VCID=1", "AT+VCID=2", "AT#CID=0",
                                   "AT#CID=1", "AT#CID=2",  "AT%CCID=1", "AT+CID=1"};

} // namespace

FakeModem::FakeModem(const std::string& folder, std::set<std::string> refused)
    : refused_(std::move(refused)) {
    // A name of its own: the serial port's lock file is named after it, in a folder all share.
    path_ = folder + "/modem-" + std::to_string(std::random_device{}()) + "-" +
            std::to_string(::getpid());
    if (::pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    open();
    thread_ = std::thread([this] { run(); });
}

FakeModem::~FakeModem() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    (void)!::write(wake_[1], "x", 1);
    thread_.join();
    {
        std::lock_guard lock(mutex_);
        close();
    }
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FakeModem::open() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty");
    // Raw on both sides from the start: the terminal layer must echo nothing itself.
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    const std::string device = ::ttyname(slave);
    ::unlink(path_.c_str());
    if (::symlink(device.c_str(), path_.c_str()) != 0)
        throw std::runtime_error("symlink");
    std::lock_guard lock(mutex_);
    master_ = master;
    slave_ = slave;
    echo_ = true;
    received_.clear();
    commands_.clear();
}

void FakeModem::close() {
    // Called with the mutex held.
    ::unlink(path_.c_str());
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0) {
        // The hang-up reaches the other end a little later: wait until it can be seen there.
        pollfd p{slave_, POLLIN, 0};
        for (int i = 0; i < 200 && !(p.revents & (POLLHUP | POLLERR)); ++i)
            ::poll(&p, 1, 10);
        ::close(slave_);
    }
    master_ = slave_ = -1;
}

void FakeModem::unplug() {
    // Closed by the modem's thread: while it polls the pseudo-terminal, closing it here would
    // not release it, and the other end would never see the hang-up.
    std::unique_lock lock(mutex_);
    unplugging_ = true;
    (void)!::write(wake_[1], "x", 1);
    changed_.wait(lock, [&] { return !unplugging_; });
}

void FakeModem::plug() {
    open();
    (void)!::write(wake_[1], "x", 1);
}

void FakeModem::write(const std::string& bytes) {
    // Called with the mutex held.
    std::size_t done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

void FakeModem::send(const std::string& bytes) {
    int slave = -1;
    {
        std::lock_guard lock(mutex_);
        write(bytes);
        slave = slave_;
    }
    // The terminal layer hands bytes over a little later: wait until the other end has them.
    pollfd p{slave, POLLIN, 0};
    if (slave >= 0)
        ::poll(&p, 1, 2000);
}

std::vector<std::string> FakeModem::commands() const {
    std::lock_guard lock(mutex_);
    return commands_;
}

bool FakeModem::waitForCommands(std::size_t count) {
    int slave = -1;
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_for(lock, std::chrono::seconds(5),
                               [&] { return commands_.size() >= count; }))
            return false;
        slave = slave_;
    }
    // And until the answer can be read at the other end.
    pollfd p{slave, POLLIN, 0};
    if (slave >= 0)
        ::poll(&p, 1, 2000);
    return true;
}

std::string FakeModem::answer(const std::string& raw) {
    // Called with the mutex held.
    std::string command = raw;
    command.erase(std::remove_if(command.begin(), command.end(),
                                 [](unsigned char c) { return std::isspace(c); }),
                  command.end());
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (command.empty())
        return {};
    commands_.push_back(raw);
    changed_.notify_all();
    const bool ok = kKnown.count(command) > 0 && refused_.count(command) == 0;
    if (ok && command == "ATE0")
        echo_ = false;
    if (ok && command == "ATE1")
        echo_ = true;
    return ok ? "\r\nOK\r\n" : "\r\nERROR\r\n";
}

void FakeModem::run() {
    for (;;) {
        int master = -1;
        {
            std::lock_guard lock(mutex_);
            if (stop_)
                return;
            master = master_;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master, POLLIN, 0}};
        ::poll(fds, master >= 0 ? 2 : 1, -1);
        if (fds[0].revents & POLLIN) {
            char drain[16];
            (void)!::read(wake_[0], drain, sizeof drain);
            std::lock_guard lock(mutex_);
            if (unplugging_) {
                close();
                unplugging_ = false;
                changed_.notify_all();
            }
            continue;
        }
        if (master < 0 || !(fds[1].revents & POLLIN))
            continue;
        char buffer[256];
        std::lock_guard lock(mutex_);
        if (master_ != master)
            continue; // unplugged meanwhile
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        // The echo and the answers in one write, so that the other end finds them together.
        std::string out;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (echo_)
                out += c;
            if (c == '\r') {
                out += answer(received_);
                received_.clear();
            } else if (c != '\n') {
                received_ += c;
            }
        }
        write(out);
    }
}

} // namespace bina::testing
