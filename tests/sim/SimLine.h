#pragma once
// The caller's end of a simulated modem's pseudo-terminal, spoken to the way
// a terminal program would: raw bytes out, a stream of answers in.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <initializer_list>
#include <string>

namespace varnex::simtest {

class Line {
public:
    explicit Line(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Send(const std::string& bytes) const { (void)!::write(fd_, bytes.data(), bytes.size()); }

    // Reads until one of `texts` has come; returns it and drops everything
    // heard up to its end. Empty when none came in time.
    std::string WaitFor(std::initializer_list<const char*> texts,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            std::size_t best = std::string::npos;
            std::string found;
            for (const char* text : texts) {
                const std::size_t at = heard_.find(text);
                if (at < best) {
                    best = at;
                    found = text;
                }
            }
            if (best != std::string::npos) {
                heard_.erase(0, best + found.size());
                return found;
            }
            if (std::chrono::steady_clock::now() >= deadline) return {};
            ReadSome(std::chrono::milliseconds(5));
        }
    }
    bool WaitFor(const char* text) { return !WaitFor({text}).empty(); }

    // What the modem says to a dial: its result code.
    std::string Dial(const std::string& number) {
        Send("ATD" + number + "\r");
        return WaitFor({"CONNECT 9600\r\n", "BUSY\r\n", "NO CARRIER\r\n", "NO ANSWER\r\n", "ERROR\r\n"});
    }
    // Escape and hang up; true once the modem has said OK to both.
    bool HangUp() {
        Send("+++");
        if (!WaitFor("OK\r\n")) return false;
        Send("ATH\r");
        return WaitFor("OK\r\n");
    }
    // Whatever comes within `quiet` more, kept for the next wait too.
    std::string Heard(std::chrono::milliseconds quiet = std::chrono::milliseconds(50)) {
        const auto deadline = std::chrono::steady_clock::now() + quiet;
        while (std::chrono::steady_clock::now() < deadline) ReadSome(std::chrono::milliseconds(5));
        return heard_;
    }

private:
    void ReadSome(std::chrono::milliseconds wait) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return;
        char buffer[512];
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) heard_.append(buffer, static_cast<std::size_t>(n));
    }

    int fd_ = -1;
    std::string heard_;
};

}  // namespace varnex::simtest
