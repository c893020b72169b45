#include "usb/DeviceWatch.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace varnex {

PollWatch::PollWatch(std::chrono::milliseconds interval, Sleep sleep)
    : m_interval(interval), m_sleep(std::move(sleep)) {}

void PollWatch::Wait() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_sleep) {
        lock.unlock();
        m_sleep(m_interval, [this] {
            std::lock_guard<std::mutex> guard(m_mutex);
            return m_woken;
        });
        lock.lock();
    } else {
        m_signal.wait_for(lock, m_interval, [this] { return m_woken; });
    }
    m_woken = false;
}

void PollWatch::Wake() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_woken = true;
    }
    m_signal.notify_all();
}

EventWatch::EventWatch(int eventFd, std::function<void()> drain, std::chrono::milliseconds safety,
                       std::function<void()> release)
    : m_events(eventFd),
      m_drain(std::move(drain)),
      m_safety(safety),
      m_release(std::move(release)),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventWatch::~EventWatch() {
    if (m_release) m_release();
    if (m_wake >= 0) close(m_wake);
}

void EventWatch::Wait() {
    pollfd fds[2] = {{m_events, POLLIN, 0}, {m_wake, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(m_safety.count())) <= 0) return;
    // Every event that came is taken in, so the next wait sleeps again.
    if ((fds[0].revents & POLLIN) && m_drain) m_drain();
    if (fds[1].revents & POLLIN) return TakeWake();
    // A source that failed (hung up, in error) would wake every wait at
    // once: the safety's pace is then the search's, and a wake still ends it.
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        pollfd wake{m_wake, POLLIN, 0};
        if (poll(&wake, 1, static_cast<int>(m_safety.count())) > 0) TakeWake();
    }
}

void EventWatch::TakeWake() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = read(m_wake, &count, sizeof count);
}

void EventWatch::Wake() {
    if (m_wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
}

namespace {

// A device that comes between two events would still be found by the next
// event, or at the latest after this long.
constexpr std::chrono::milliseconds kUdevSafety{10000};

}  // namespace

std::unique_ptr<DeviceWatch> MakeUdevWatch() {
    // Without a udev daemon the monitor would open and stay silent: its
    // control socket tells whether one runs.
    if (access("/run/udev/control", F_OK) != 0) return nullptr;
    udev* context = udev_new();
    if (!context) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    // The monitor's socket does not block: the drain ends when it is empty.
    const int fd = udev_monitor_get_fd(monitor);
    if (fd < 0) {
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    auto watch = std::make_unique<EventWatch>(
        fd,
        [monitor] {
            while (udev_device* device = udev_monitor_receive_device(monitor)) udev_device_unref(device);
        },
        kUdevSafety,
        [context, monitor] {
            udev_monitor_unref(monitor);
            udev_unref(context);
        });
    if (!watch->Usable()) return nullptr;
    return watch;
}

std::unique_ptr<DeviceWatch> MakeSystemWatch() {
    if (auto watch = MakeUdevWatch()) return watch;
    return std::make_unique<PollWatch>(std::chrono::milliseconds(1000));
}

}  // namespace varnex
