#include "usb/DeviceWatch.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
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

namespace {

// A device that comes between two events would still be found by the next
// event, or at the latest after this long.
constexpr int kUdevSafetyMs = 10000;

class UdevWatch : public DeviceWatch {
public:
    UdevWatch(udev* context, udev_monitor* monitor, int wakeFd)
        : m_udev(context), m_monitor(monitor), m_wake(wakeFd) {}
    ~UdevWatch() override {
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
        close(m_wake);
    }

    void Wait() override {
        pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, kUdevSafetyMs) <= 0) return;
        // Every event that came is read, so the next wait sleeps again.
        if (fds[0].revents & POLLIN)
            while (udev_device* device = udev_monitor_receive_device(m_monitor)) udev_device_unref(device);
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(m_wake, &count, sizeof count);
        }
    }

    void Wake() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wake, &one, sizeof one);
    }

private:
    udev* m_udev;
    udev_monitor* m_monitor;
    int m_wake;
};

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
    // The monitor's socket must not block the drain after a poll.
    const int fd = udev_monitor_get_fd(monitor);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0 || wake < 0) {
        if (wake >= 0) close(wake);
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevWatch>(context, monitor, wake);
}

std::unique_ptr<DeviceWatch> MakeSystemWatch() {
    if (auto watch = MakeUdevWatch()) return watch;
    return std::make_unique<PollWatch>(std::chrono::milliseconds(1000));
}

}  // namespace varnex
