/*
 * Stands in for a HID device whose far end is the ModuleSimulator. Well-formed reports written
 * through a handle pass their payload into a FramedLoopback to the module. Bytes the module sends
 * come back through the Tap listener and are cut into fixed-size input reports, which are queued
 * for ReadReport. One mutex guards the plug state, handle table, queues, counters and failure
 * knobs, and the condition variable wakes readers when a report arrives, a read failure is armed
 * or the cable is pulled. Each Unplug bumps a generation number, so handles opened earlier stop
 * working without being closed.
 */
#include "sim/SimulatedHidBackend.h"

#include <algorithm>
#include <thread>

namespace varnex::sim {

// The tap listens on the link's receive side; a backend built unplugged pulls the link's cable as
// well, so the two states match.
SimulatedHidBackend::SimulatedHidBackend(ModuleSimulator& module, bool plugged)
    : module(module), link(module), tap(this), plugged(plugged) {
    link.receiveListeners.Add(&tap);
    if (!plugged) link.Unplug();
}

// Tears down in the reverse order of the constructor: the link is stopped, then the tap is removed
// from its listeners.
SimulatedHidBackend::~SimulatedHidBackend() {
    link.Stop();
    link.receiveListeners.Remove(&tap);
}

std::vector<HidDeviceInfo> SimulatedHidBackend::Enumerate() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<HidDeviceInfo> list = foreign;
    // The module is listed only while plugged with the link open, after any foreign devices.
    if (plugged && link.IsOpen()) list.push_back({kModulePath, kModuleHardwareId});
    return list;
}

int SimulatedHidBackend::OpenPath(const std::string& path, bool forWrite) {
    std::lock_guard<std::mutex> lock(mutex);
    // Only the module's path opens; the write-open knob is used up by one write-mode open and
    // leaves read opens alone.
    if (!plugged || !link.IsOpen() || path != kModulePath) return kInvalidHandle;
    if (forWrite && failWriteOpen) {
        failWriteOpen = false;
        return kInvalidHandle;
    }
    const int handle = nextHandle++;
    // A handle records the generation it was opened in and its direction; numbers keep rising and
    // are not reused.
    handles[handle] = {generation, forWrite};
    return handle;
}

void SimulatedHidBackend::Pace(std::chrono::steady_clock::time_point& last) {
    // Called with the lock not held: a paced write must not hold up reads.
    std::chrono::microseconds interval;
    {
        std::lock_guard<std::mutex> lock(mutex);
        interval = reportInterval;
    }
    // With an interval of 1000 µs and a last time well in the past, due has already passed, so
    // there is no sleep and last becomes now; the next report then waits until 1 ms after that.
    if (interval.count() <= 0) return;
    const auto due = last + interval;
    const auto now = std::chrono::steady_clock::now();
    if (due > now) std::this_thread::sleep_until(due);
    last = std::max(due, now);
}

bool SimulatedHidBackend::WriteReport(int handle, const std::uint8_t* report, std::size_t size) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = handles.find(handle);
        if (!plugged || it == handles.end() || it->second.generation != generation || !it->second.forWrite)
            return false;
        if (failWrite) {
            failWrite = false;
            return false;
        }
        // Even reports the module will ignore are recorded and counted; dropping the oldest keeps
        // the deque at kRecordedReports at most.
        if (written.size() == kRecordedReports) written.pop_front();
        written.emplace_back(report, report + size);
        ++reportsOut;
    }
    Pace(lastOut);
    // The module takes only well-formed output reports.
    if (size != kReportSize || report[0] != 0 || report[1] != 0x01 || report[2] < 1 || report[2] > 60 ||
        report[3] != 0 || report[4] != 0)
        return true;
    // Byte 2 gives the payload length, so only 1 to 60 bytes after the five-byte prefix reach the
    // link; malformed reports were still reported as written.
    link.Write(report + 5, report[2]);
    if (!link.IsOpen()) Unplug();  // the unplug knob pulled the cable
    return true;
}

void SimulatedHidBackend::FromModule(const std::uint8_t* data, std::size_t length) {
    // The module packs what it sends into reports of at most 60 bytes.
    std::lock_guard<std::mutex> lock(mutex);
    // Bytes the module sends while unplugged are dropped.
    if (!plugged) return;
    for (std::size_t offset = 0; offset < length; offset += 60) {
        // 130 bytes become three reports carrying 60, 60 and 10 bytes, each zero-padded, with 0x01
        // in byte 1 and the length in byte 2, the layout WriteReport accepts.
        const std::size_t n = std::min<std::size_t>(60, length - offset);
        std::vector<std::uint8_t> report(kReportSize, 0);
        report[1] = 0x01;
        report[2] = static_cast<std::uint8_t>(n);
        std::copy(data + offset, data + offset + n, report.begin() + 5);
        inputReports.push_back(std::move(report));
    }
    arrived.notify_all();
}

int SimulatedHidBackend::ReadReport(int handle, std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    std::vector<std::uint8_t> report;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A read needs a read-mode handle from the current generation while plugged; the same
        // check also ends the wait, so an Unplug turns a blocked read into -1.
        auto valid = [&] {
            auto it = handles.find(handle);
            return plugged && it != handles.end() && it->second.generation == generation && !it->second.forWrite;
        };
        if (!valid()) return -1;
        arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return !valid() || failRead || !inputReports.empty(); });
        if (!valid()) return -1;
        if (failRead) {
            failRead = false;
            return -1;
        }
        // The wait timed out with nothing queued; an armed failure takes precedence over a queued
        // report.
        if (inputReports.empty()) return 0;
        report = std::move(inputReports.front());
        inputReports.pop_front();
        ++reportsIn;
    }
    Pace(lastIn);
    // A buffer shorter than the report gets a truncated copy and the rest of that report is lost;
    // an injected short report comes back at its own length.
    const std::size_t n = std::min(size, report.size());
    std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    return static_cast<int>(n);
}

void SimulatedHidBackend::CloseHandle(int handle) {
    std::lock_guard<std::mutex> lock(mutex);
    handles.erase(handle);
}

void SimulatedHidBackend::Plug() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        plugged = true;
        // Input queued before the plug is discarded; the generation is not touched here, since
        // Unplug already bumped it.
        inputReports.clear();
    }
    module.SetLevel(0);  // a module that was off the cable starts logged out
    link.Plug();
}

void SimulatedHidBackend::Unplug() {
    // std::mutex is not recursive, so callers must not hold the lock; WriteReport calls this only
    // after releasing it.
    link.Unplug();
    {
        std::lock_guard<std::mutex> lock(mutex);
        plugged = false;
        ++generation;
        inputReports.clear();
    }
    // Woken readers see the new generation and return -1 instead of waiting out their timeout.
    arrived.notify_all();
}

bool SimulatedHidBackend::Plugged() {
    std::lock_guard<std::mutex> lock(mutex);
    return plugged;
}

void SimulatedHidBackend::AddForeignDevice(const std::string& path, const std::string& hardwareId) {
    std::lock_guard<std::mutex> lock(mutex);
    foreign.push_back({path, hardwareId});
}

void SimulatedHidBackend::FailNextRead() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        failRead = true;
    }
    // A read already waiting fails at once rather than at its timeout.
    arrived.notify_all();
}

void SimulatedHidBackend::FailNextWrite() {
    std::lock_guard<std::mutex> lock(mutex);
    failWrite = true;
}

void SimulatedHidBackend::FailNextWriteOpen() {
    std::lock_guard<std::mutex> lock(mutex);
    failWriteOpen = true;
}

void SimulatedHidBackend::InjectInputReport(const std::vector<std::uint8_t>& report) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Queued even while unplugged, unlike module output in FromModule, though the next Plug
        // clears it.
        inputReports.push_back(report);
    }
    arrived.notify_all();
}

void SimulatedHidBackend::SetReportInterval(std::chrono::microseconds interval) {
    std::lock_guard<std::mutex> lock(mutex);
    reportInterval = interval;
}

std::vector<std::vector<std::uint8_t>> SimulatedHidBackend::WrittenReports() {
    std::lock_guard<std::mutex> lock(mutex);
    // The deque is copied under the lock, so callers get a snapshot, oldest first.
    return {written.begin(), written.end()};
}

std::uint64_t SimulatedHidBackend::ReportsOut() {
    std::lock_guard<std::mutex> lock(mutex);
    return reportsOut;
}

std::uint64_t SimulatedHidBackend::ReportsIn() {
    std::lock_guard<std::mutex> lock(mutex);
    return reportsIn;
}

int SimulatedHidBackend::OpenHandles() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(handles.size());
}

}  // namespace varnex::sim
