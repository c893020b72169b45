/*
 * Tests HidApiBackend against the fake hidapi. The HidApi fixture resets the fake, lists one
 * module interface, and after each test checks that no handle was closed wrongly and no
 * enumeration was left unfreed. Table-driven cases cover how reads put report ID 0 in front, how
 * empty or failed reads are reported, when a write counts as sent, which interfaces enumeration
 * yields and which is taken, and a module that goes between listing and opening. Two further tests
 * drive ConnHIDCOM through the backend and check that handles are closed once, never reused, and
 * closed with the backend.
 */
#include "usb/HidApiBackend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeHidApi.h"
#include "support/ReceivedPieces.h"
#include "usb/ConnHIDCOM.h"
#include "usb/HID.h"

namespace varnex {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Fields follow Device order: path, vendor, product, release, interface 0. This vendor and product
// pair is the filter the enumeration test expects on every call.
const fakehid::Device kModule{"/dev/hidraw4", 0x04D8, 0x0054, 0x0100, 0};

// Bytes first, first+1, … wrapping modulo 256. Example: n=3 and first 0x80 give 0x80, 0x81, 0x82.
Bytes Counting(std::size_t n, std::uint8_t first = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    return b;
}

template <typename Pred>
bool WaitFor(Pred done, std::chrono::milliseconds timeout = 3000ms) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class StateLog : public ChangeStateEvent {
public:
    // Appends under the mutex, so the test thread can call States while another thread reports a
    // change.
    void OnChangeState(const char* state) override {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(state);
    }
    std::vector<std::string> States() {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }

private:
    std::mutex mutex;
    std::vector<std::string> states;
};

// The stand-in starts clean before the backend under test calls into it.
struct FreshFake {
    FreshFake() { fakehid::Reset(); }
};

class HidApi : public ::testing::Test {
protected:
    HidApi() { fakehid::SetDevices({kModule}); }
    // Runs after each test body but before the backend member is destroyed, so these checks see
    // the handles as the test left them.
    ~HidApi() override {
        EXPECT_EQ(fakehid::BadCloses(), 0);
        EXPECT_EQ(fakehid::ListsNotFreed(), 0);
    }

    // Declared before backend, so Reset runs before the backend is built; the constructor body's
    // SetDevices runs after both.
    FreshFake fresh;
    HidApiBackend backend;
};

TEST_F(HidApi, ReadsPutReportIdZeroBackInFront) {
    struct Case {
        const char* name;
        std::size_t handedOver;  // bytes hidraw has for us, without the report ID
        int expected;
    };
    // Expected is handedOver plus one for the ID, capped by the buffer. For 70 bytes, the backend
    // asks hidapi for sizeof buffer - 1 = 64 bytes at buffer+1, the fake copies 64, and 64 + 1 =
    // 65 is returned.
    const Case cases[] = {
        {"a whole report", 64, 65},
        {"a short report", 7, 8},
        {"a single byte", 1, 2},
        {"more than a report is cut to the buffer", 70, 65},
    };
    const int handle = backend.OpenPath(kModule.path, false);
    ASSERT_NE(handle, HidBackend::kInvalidHandle);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 0x80 keeps report bytes apart from the 0xEE fill and from the ID 0.
        const Bytes report = Counting(c.handedOver, 0x80);
        fakehid::QueueRead(kModule.path, report);
        std::uint8_t buffer[HidBackend::kReportSize];
        std::memset(buffer, 0xEE, sizeof buffer);
        ASSERT_EQ(backend.ReadReport(handle, buffer, sizeof buffer, 20), c.expected);
        EXPECT_EQ(buffer[0], 0);
        for (int i = 1; i < c.expected; ++i) EXPECT_EQ(buffer[i], report[i - 1]) << "byte " << i;
        // Nothing past what was read is made up.
        for (std::size_t i = static_cast<std::size_t>(c.expected); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
        // The report goes in behind the ID, never past the buffer's end.
        const auto calls = fakehid::ReadCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back().length, sizeof buffer - 1);
        EXPECT_EQ(calls.back().timeoutMs, 20);
    }
    backend.CloseHandle(handle);
}

TEST_F(HidApi, ReadsWithoutAReport) {
    struct Case {
        const char* name;
        std::function<void(HidApiBackend&, int& handle)> arrange;
        std::size_t size;
        int expected;
        bool reachesHidapi;
    };
    // Only the timeout and a signal read as 0. Buffer size 1, a closed handle and an unknown
    // handle are refused before hidapi is called. The pulled device fails with errno still holding
    // the stale EINTR, so a backend that trusted errno would wrongly return 0.
    const Case cases[] = {
        {"nothing within the time-out", [](HidApiBackend&, int&) {}, 65, 0, true},
        {"the read fails", [](HidApiBackend&, int&) { fakehid::QueueReadError(kModule.path); }, 65, -1, true},
        {"a signal cut the wait short", [](HidApiBackend&, int&) { fakehid::QueueReadInterrupted(kModule.path); },
         65, 0, true},
        {"the device was pulled", [](HidApiBackend&, int&) { fakehid::Remove(kModule.path); }, 65, -1, true},
        {"no room beside the report ID", [](HidApiBackend&, int&) {}, 1, -1, false},
        {"a closed handle", [](HidApiBackend& b, int& h) { b.CloseHandle(h); }, 65, -1, false},
        {"a handle never given", [](HidApiBackend&, int& h) { h += 1000; }, 65, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the module after the pulled-device case removed it.
        fakehid::SetDevices({kModule});
        int handle = backend.OpenPath(kModule.path, false);
        ASSERT_NE(handle, HidBackend::kInvalidHandle);
        const int opened = handle;
        c.arrange(backend, handle);
        const std::size_t callsBefore = fakehid::ReadCalls().size();
        std::uint8_t buffer[HidBackend::kReportSize];
        std::memset(buffer, 0xEE, sizeof buffer);
        // Left over from some earlier call: it must not be taken for this read's.
        errno = EINTR;
        EXPECT_EQ(backend.ReadReport(handle, buffer, c.size, 10), c.expected);
        EXPECT_EQ(buffer[0], 0xEE) << "no report ID without a report";
        EXPECT_EQ(fakehid::ReadCalls().size() - callsBefore, c.reachesHidapi ? 1u : 0u);
        // Closing the same handle twice in the closed-handle case must not reach hid_close twice,
        // or the fixture's BadCloses check fails.
        backend.CloseHandle(opened);
    }
    EXPECT_EQ(fakehid::OpenDevices(), 0);
}

TEST_F(HidApi, WritesSendTheWholeReportAndFailUnlessAllOfItWent) {
    struct Case {
        const char* name;
        std::function<void(HidApiBackend&, int& handle)> arrange;
        bool expected;
        bool recorded;
    };
    // A short count of 64 out of kReportSize is recorded by the fake, yet the backend must report
    // failure because not all of it went.
    const Case cases[] = {
        {"all of it goes", [](HidApiBackend&, int&) {}, true, true},
        {"the write fails", [](HidApiBackend&, int&) { fakehid::SetNextWriteResult(-1); }, false, false},
        {"only part of it goes", [](HidApiBackend&, int&) { fakehid::SetNextWriteResult(64); }, false, true},
        {"the device was pulled", [](HidApiBackend&, int&) { fakehid::Remove(kModule.path); }, false, false},
        {"a closed handle", [](HidApiBackend& b, int& h) { b.CloseHandle(h); }, false, false},
    };
    Bytes report(HidBackend::kReportSize, 0);
    report[1] = 0x01;
    report[2] = 3;
    report[5] = 'a', report[6] = 'b', report[7] = 'c';
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakehid::SetDevices({kModule});
        int handle = backend.OpenPath(kModule.path, true);
        ASSERT_NE(handle, HidBackend::kInvalidHandle);
        const int opened = handle;
        c.arrange(backend, handle);
        const std::size_t before = fakehid::Writes().size();
        EXPECT_EQ(backend.WriteReport(handle, report.data(), report.size()), c.expected);
        const auto writes = fakehid::Writes();
        ASSERT_EQ(writes.size() - before, c.recorded ? 1u : 0u);
        // Report ID 0 goes out in front: hidraw takes the report as it stands.
        if (c.recorded) {
            EXPECT_EQ(writes.back().bytes, report);
        }
        backend.CloseHandle(opened);
    }
}

TEST_F(HidApi, EveryInterfaceIsListedAndTheModulesFirstInterfaceIsTaken) {
    const fakehid::Device mouse{"/dev/hidraw0", 0x046D, 0xC52B, 0x1201, 2};
    const fakehid::Device otherProduct{"/dev/hidraw1", 0x04D8, 0x0055, 0x0100, 0};
    const fakehid::Device otherVendor{"/dev/hidraw2", 0x1234, 0x0054, 0x0100, 0};
    const fakehid::Device swapped{"/dev/hidraw3", 0x0054, 0x04D8, 0x0100, 0};
    const fakehid::Device first{"/dev/hidraw5", 0x04D8, 0x0054, 0x0100, 0};
    const fakehid::Device second{"/dev/hidraw6", 0x04D8, 0x0054, 0x0100, 1};
    struct Case {
        const char* name;
        std::vector<fakehid::Device> devices;
        std::string expectedPath;  // empty: none is the module
    };
    // The first interface listed is taken, whatever its number: in the reversed case it is
    // interface 1. The swapped device has vendor and product exchanged and must not match.
    const Case cases[] = {
        {"the module among others", {mouse, otherProduct, first, otherVendor}, first.path},
        {"two interfaces: the first listed", {mouse, first, second}, first.path},
        {"two interfaces listed the other way round", {second, first}, second.path},
        {"near misses only", {mouse, otherProduct, otherVendor, swapped}, ""},
        {"nothing plugged in", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakehid::SetDevices(c.devices);
        const auto listed = backend.Enumerate();
        // hidapi is asked for the module's vendor and product only.
        std::vector<fakehid::Device> modules;
        // Because the backend passes the filter, the fake already drops the others, and this local
        // filter predicts its result.
        for (const auto& d : c.devices)
            if (d.vendor == 0x04D8 && d.product == 0x0054) modules.push_back(d);
        ASSERT_EQ(listed.size(), modules.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            char id[64];
            // Example: vendor 0x04D8, product 0x0054 and release 0x0100 give
            // HID\VID_04D8&PID_0054&REV_0100.
            std::snprintf(id, sizeof id, "HID\\VID_%04X&PID_%04X&REV_%04X", modules[i].vendor, modules[i].product,
                          modules[i].release);
            EXPECT_EQ(listed[i].path, modules[i].path);
            EXPECT_EQ(listed[i].hardwareId, id);
        }
        HID hid(backend);
        EXPECT_EQ(hid.FindDevicePath(), !c.expectedPath.empty());
        if (!c.expectedPath.empty()) {
            EXPECT_EQ(hid.devicePath, c.expectedPath);
        }
    }
    // Covers the calls from both Enumerate and FindDevicePath.
    for (const auto& filter : fakehid::EnumerateFilters()) {
        EXPECT_EQ(filter.first, 0x04D8);
        EXPECT_EQ(filter.second, 0x0054);
    }
}

TEST_F(HidApi, TheModuleListedThenGoneIsNotAttachedAndIsTakenWhenBack) {
    struct Case {
        const char* name;
        int opensFirst;
    };
    // With 0, the module goes during enumeration and the read open fails. With 1, the read open
    // succeeds and removes it, so the write open fails and the read handle must be closed again.
    const Case cases[] = {
        {"gone before the read handle opens", 0},
        {"gone between the read and the write handle", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakehid::SetDevices({kModule});
        fakehid::VanishAfterEnumerate(kModule.path, c.opensFirst);
        StateLog log;
        HID hid(backend);
        hid.stateListeners.Add(&log);
        hid.OpenDevice();
        EXPECT_FALSE(hid.attached);
        EXPECT_EQ(hid.readHandle, HidBackend::kInvalidHandle);
        EXPECT_EQ(hid.writeHandle, HidBackend::kInvalidHandle);
        EXPECT_EQ(fakehid::OpenDevices(), 0) << "a handle opened before it went is closed";
        EXPECT_TRUE(log.States().empty());

        // The earlier enumeration already consumed the vanish request, so this listing stays and
        // both handles open.
        fakehid::SetDevices({kModule});  // plugged back in
        hid.OpenDevice();
        EXPECT_TRUE(hid.attached);
        EXPECT_EQ(log.States(), std::vector<std::string>{"Attached"});
        EXPECT_EQ(fakehid::OpenDevices(), 2);
        hid.CloseHandles();
        EXPECT_EQ(fakehid::OpenDevices(), 0);
    }
}

TEST_F(HidApi, ModuleReportsReachTheConnectionAndAFailedReadDetaches) {
    StateLog log;
    testing::ReceivedPieces received;
    ConnHIDCOM connection(backend);
    connection.stateListeners.Add(&log);
    connection.receiveListeners.Add(&received);
    connection.Open();
    // The first state change shows the connection attached before reports are queued.
    ASSERT_TRUE(WaitFor([&] { return log.States().size() == 1; }));

    // As hidraw hands them over: no report ID, padded to 64 or cut short. A
    // wait cut short by a signal comes first and must not detach.
    fakehid::QueueReadInterrupted(kModule.path);
    Bytes whole(64, 0);
    const Bytes head = {0x01, 3, 0, 0, 'a', 'b', 'c'};
    std::copy(head.begin(), head.end(), whole.begin());
    fakehid::QueueRead(kModule.path, whole);
    fakehid::QueueRead(kModule.path, {0x01, 2, 0, 0, 'd', 'e'});
    // The two reports carry abc and de, which must arrive joined in order.
    EXPECT_TRUE(WaitFor([&] { return received.All() == "abcde"; })) << received.All();
    EXPECT_EQ(log.States(), std::vector<std::string>{"Attached"});

    connection.WriteString("xyz");
    // Checked right after WriteString without waiting, so the write must have happened within that
    // call.
    const auto writes = fakehid::Writes();
    ASSERT_EQ(writes.size(), 1u);
    Bytes expected(HidBackend::kReportSize, 0);
    // The same layout as the reports read, with ID 0 at byte 0 and zero padding up to kReportSize.
    expected[1] = 0x01, expected[2] = 3, expected[5] = 'x', expected[6] = 'y', expected[7] = 'z';
    EXPECT_EQ(writes[0].bytes, expected);

    fakehid::QueueReadError(kModule.path);
    // The module is still listed after the failed read, so the connection reattaches, giving three
    // states.
    EXPECT_TRUE(WaitFor([&] { return log.States().size() == 3; }));
    EXPECT_EQ(log.States(), (std::vector<std::string>{"Attached", "Detached", "Attached"}));
    connection.Close();
    EXPECT_EQ(fakehid::OpenDevices(), 0);
}

TEST(HidApiLifetime, HandlesAreClosedOnceNeverReusedAndAllGoWithTheBackend) {
    // Not under the fixture, so the fake is reset here before the backend calls hid_init.
    fakehid::Reset();
    fakehid::SetDevices({kModule});
    {
        HidApiBackend backend;
        EXPECT_EQ(fakehid::InitCalls(), 1);
        EXPECT_EQ(backend.OpenPath("/dev/hidraw9", false), HidBackend::kInvalidHandle);
        const int reader = backend.OpenPath(kModule.path, false);
        const int writer = backend.OpenPath(kModule.path, true);
        ASSERT_NE(reader, HidBackend::kInvalidHandle);
        ASSERT_NE(writer, HidBackend::kInvalidHandle);
        EXPECT_NE(reader, writer);
        EXPECT_EQ(fakehid::OpenDevices(), 2);

        backend.CloseHandle(reader);
        // The second close must do nothing, so one handle stays open and BadCloses stays 0.
        backend.CloseHandle(reader);
        EXPECT_EQ(fakehid::OpenDevices(), 1);
        // A fresh handle number differs from the closed one and the live one.
        const int again = backend.OpenPath(kModule.path, false);
        EXPECT_NE(again, reader);
        EXPECT_NE(again, writer);
        EXPECT_EQ(fakehid::ExitCalls(), 0);
    }
    // Destroying the backend closes the two handles still open and calls hid_exit once.
    EXPECT_EQ(fakehid::OpenDevices(), 0);
    EXPECT_EQ(fakehid::BadCloses(), 0);
    EXPECT_EQ(fakehid::ExitCalls(), 1);
}

}  // namespace
}  // namespace varnex
