// The search for the module while it is absent: it looks at once, then only
// when the watch says a device may have come, or its interval passed.
#include "usb/DeviceWatch.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "usb/ConnHIDCOM.h"

namespace varnex {
namespace {

using namespace std::chrono_literals;

// A clock the test moves: each Advance ends one wait of the watch.
class FakeClock {
public:
    void Sleep(std::chrono::milliseconds interval, const std::function<bool()>& woken) {
        std::unique_lock<std::mutex> lock(mutex);
        asked = interval;
        const long until = ticks + 1;
        ++waiting;
        changed.notify_all();
        // The wake comes through the watch, not this clock: look for it often.
        while (!changed.wait_for(lock, 1ms, [&] { return ticks >= until || woken(); })) {
        }
        --waiting;
    }
    void Advance() {
        std::lock_guard<std::mutex> lock(mutex);
        ++ticks;
        changed.notify_all();
    }
    // Blocks until the watch sits in a wait.
    bool WaitUntilWaiting() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 2s, [&] { return waiting > 0; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    long ticks = 0;
    int waiting = 0;
    std::chrono::milliseconds asked{0};
};

// The module, when present; every search is counted.
class CountingBackend : public HidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override {
        ++searches;
        if (!present) return {};
        return {{"/dev/hidraw3", "HID\\VID_04D8&PID_0054&REV_0100"}};
    }
    int OpenPath(const std::string&, bool) override { return present ? 1 : kInvalidHandle; }
    bool WriteReport(int, const std::uint8_t*, std::size_t) override { return present; }
    int ReadReport(int, std::uint8_t*, std::size_t, int timeoutMs) override {
        if (!present) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return 0;
    }
    void CloseHandle(int) override {}
    std::unique_ptr<DeviceWatch> Watch() override { return makeWatch(); }

    std::function<std::unique_ptr<DeviceWatch>()> makeWatch;
    std::atomic<int> searches{0};
    std::atomic<bool> present{false};
};

// The slow poll of a machine without udev: one search at once, then one per
// interval on the fake clock and none between, and a stop ends a wait at once.
TEST(DeviceWatch, TheSlowPollSearchesOncePerInterval) {
    FakeClock clock;
    CountingBackend backend;
    backend.makeWatch = [&] {
        return std::make_unique<PollWatch>(1000ms, [&](auto interval, const auto& woken) { clock.Sleep(interval, woken); });
    };
    ConnHIDCOM connection(backend);
    connection.Open();
    ASSERT_TRUE(clock.WaitUntilWaiting());
    EXPECT_EQ(backend.searches, 1);
    EXPECT_EQ(clock.asked, 1000ms);
    for (int tick = 1; tick <= 3; ++tick) {
        clock.Advance();
        std::this_thread::sleep_for(20ms);  // time enough for a busy search loop to show
        ASSERT_TRUE(clock.WaitUntilWaiting());
        EXPECT_EQ(backend.searches, 1 + tick);
    }
    backend.present = true;
    clock.Advance();
    for (int i = 0; i < 200 && !connection.IsConnected(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(connection.IsConnected());
    backend.present = false;  // gone: the reads fail and the search goes on
    ASSERT_TRUE(clock.WaitUntilWaiting());
    const auto before = std::chrono::steady_clock::now();
    connection.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms) << "the stop woke the wait";
}

// A watch that hears of devices (as udev's does) wakes the search at once:
// the module is attached well within 100 ms of coming, with no search before.
TEST(DeviceWatch, AnEventWakesTheSearchAtOnce) {
    CountingBackend backend;
    PollWatch* events = nullptr;
    backend.makeWatch = [&] {
        auto watch = std::make_unique<PollWatch>(std::chrono::hours(1));
        events = watch.get();
        return watch;
    };
    ConnHIDCOM connection(backend);
    connection.Open();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(backend.searches, 1) << "no event, no search";
    backend.present = true;
    const auto plugged = std::chrono::steady_clock::now();
    events->Wake();
    while (!connection.IsConnected() && std::chrono::steady_clock::now() - plugged < 2s)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_LT(std::chrono::steady_clock::now() - plugged, 100ms);
    connection.Close();
}

// udev's watch with a pipe for its monitor socket: an event ends the wait at
// once and is taken in, so the next wait sleeps again; a wake ends a wait,
// also one asked for before it; a source that hung up does not turn the
// search into a busy loop; the safety ends a wait nothing ended. The long
// safety stands for "not ended": a wait that reaches it fails the bound of
// ten seconds, while the short lower bounds hold on any machine.
TEST(EventWatchTest, EventsAndWakesEndAWaitAndAreTakenIn) {
    using Clock = std::chrono::steady_clock;
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    std::atomic<int> drained{0};
    bool released = false;
    const auto timed = [](DeviceWatch& watch, std::chrono::milliseconds wakeAfter = 0ms) {
        std::thread waker([&] {
            if (wakeAfter == 0ms) return;
            std::this_thread::sleep_for(wakeAfter);
            watch.Wake();
        });
        const auto start = Clock::now();
        watch.Wait();
        const auto took = Clock::now() - start;
        waker.join();
        return took;
    };
    {
        EventWatch watch(
            pipeFds[0],
            [&] {
                char buffer[16];
                while (read(pipeFds[0], buffer, sizeof buffer) > 0) ++drained;
            },
            60s, [&] { released = true; });
        ASSERT_TRUE(watch.Usable());

        ASSERT_EQ(write(pipeFds[1], "ab", 2), 2);
        EXPECT_LT(timed(watch), 10s) << "an event ends the wait";
        EXPECT_EQ(drained, 1) << "and is taken in";
        EXPECT_GE(timed(watch, 200ms), 150ms) << "taken in: the next wait sleeps until woken";

        watch.Wake();
        EXPECT_LT(timed(watch), 10s) << "a wake before the wait ends it";
        EXPECT_GE(timed(watch, 200ms), 150ms) << "one wake ends one wait";

        close(pipeFds[1]);  // the source hangs up: at its end for good
        EXPECT_GE(timed(watch, 200ms), 150ms) << "a hung-up source does not end every wait";
        watch.Wake();
        EXPECT_LT(timed(watch), 10s) << "and a wake, as a stop sends it, still ends the wait";
        EXPECT_EQ(drained, 1);
    }
    EXPECT_TRUE(released) << "the source is freed with the watch";

    close(pipeFds[0]);

    ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
    EventWatch quiet(pipeFds[0], nullptr, 100ms);
    EXPECT_GE(timed(quiet), 80ms) << "nothing came: the safety ends the wait";
    EXPECT_LT(timed(quiet), 10s);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// Where no udev daemon runs, the system's watch is the poll about once a second.
TEST(DeviceWatch, WithoutUdevTheSystemWatchPollsEverySecond) {
    if (access("/run/udev/control", F_OK) == 0) GTEST_SKIP() << "udev runs here";
    const auto watch = MakeSystemWatch();
    const auto* poll = dynamic_cast<const PollWatch*>(watch.get());
    ASSERT_NE(poll, nullptr);
    EXPECT_EQ(poll->interval(), 1000ms);
}

}  // namespace
}  // namespace varnex
