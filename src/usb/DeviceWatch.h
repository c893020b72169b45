#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace varnex {

// How the USB reader waits, while the module is absent, for a reason to look
// for it again: a device came or went, or the longest wait passed. Wake ends
// a wait at once (to stop). Wait and Wake may be called from any thread.
class DeviceWatch {
public:
    virtual ~DeviceWatch() = default;
    // Returns once a device may have come or gone, `Interval()` passed, or
    // Wake was called (also before the wait began).
    virtual void Wait() = 0;
    virtual void Wake() = 0;
};

// Looks again every `interval`: where nothing tells of devices coming.
class PollWatch : public DeviceWatch {
public:
    using Sleep = std::function<void(std::chrono::milliseconds, const std::function<bool()>& woken)>;
    // `sleep` waits up to the interval or until `woken` holds; tests give
    // one of their own to try the timing without the real clock.
    explicit PollWatch(std::chrono::milliseconds interval, Sleep sleep = nullptr);
    void Wait() override;
    void Wake() override;
    std::chrono::milliseconds interval() const { return m_interval; }

private:
    std::chrono::milliseconds m_interval;
    Sleep m_sleep;
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_woken = false;
};

// Waits on a descriptor that turns readable when a device comes or goes
// (udev's monitor socket), for at most `safety` a wait. `drain` takes in
// what came, so that the next wait sleeps again; `release` frees the source
// when the watch goes. Without its wake descriptor (none could be made) the
// watch is not `Usable()`.
class EventWatch : public DeviceWatch {
public:
    EventWatch(int eventFd, std::function<void()> drain, std::chrono::milliseconds safety,
               std::function<void()> release = nullptr);
    ~EventWatch() override;
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;
    bool Usable() const { return m_wake >= 0; }
    void Wait() override;
    void Wake() override;

private:
    void TakeWake();  // reads the wake descriptor empty

    int m_events;
    std::function<void()> m_drain;
    std::chrono::milliseconds m_safety;
    std::function<void()> m_release;
    int m_wake;
};

// The Linux way: a udev monitor on the hidraw subsystem wakes the wait when
// a device appears or goes; a long timeout stays as a safety net. Returns
// nullptr where udev cannot be used (no monitor socket, as in some
// containers), and the caller falls back to a slow poll.
std::unique_ptr<DeviceWatch> MakeUdevWatch();

// The watch for real hardware: udev's, or a poll about once a second.
std::unique_ptr<DeviceWatch> MakeSystemWatch();

}  // namespace varnex
