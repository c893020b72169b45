/*
 * Implements the hidapi entry points the backend calls on top of one process-wide State, guarded
 * by a single mutex, and exports fakehid functions that script that state and read back what
 * happened. Tests seed devices and queue read results. hid_enumerate builds a linked list from the
 * devices and counts lists not yet freed. hid_open_path registers a new handle in the open set,
 * and hid_write and hid_read_timeout check that set and the device's presence before acting. The
 * condition variable wakes a blocked read when a report is queued or the device goes. A removal
 * scheduled with VanishAfterEnumerate takes effect only inside the next hid_enumerate or the opens
 * after it.
 */
#include "FakeHidApi.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>

// hidapi leaves this type opaque; the stand-in's handle remembers its path.
struct hid_device_ {
    // Copied from hid_open_path's argument. Writes and reads look up presence and the read queue
    // by this path, so a handle follows whatever device is listed under that path later.
    std::string path;
};

namespace fakehid {
namespace {

// A nonzero error makes hid_read_timeout return -1 with errno set to it, and the report is
// ignored.
struct ReadResult {
    int error;  // 0 for a report
    std::vector<std::uint8_t> report;
};

// Every field is read or changed only with mutex held. Each change that can end a pending read
// (new devices, a removal, a queued read) notifies changed.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Device> devices;
    // Filled by VanishAfterEnumerate and emptied by the next hid_enumerate, which turns each entry
    // into an immediate removal or an entry in armed.
    std::map<std::string, int> vanishing;       // path -> opens left once listed
    std::map<std::string, int> armed;           // path -> opens left before it goes
    std::map<std::string, std::deque<ReadResult>> reads;
    // One-shot: the next hid_write that reaches it consumes it.
    std::optional<int> nextWriteResult;
    // Holds the live handle pointers; membership is checked before a handle is dereferenced, so
    // closed or foreign pointers are refused.
    std::set<hid_device*> open;
    std::vector<Write> writes;
    std::vector<ReadCall> readCalls;
    std::vector<std::pair<unsigned short, unsigned short>> filters;
    int initCalls = 0;
    int exitCalls = 0;
    int badCloses = 0;
    // Counts only non-empty lists, because an empty enumeration returns nullptr and
    // hid_free_enumeration ignores nullptr.
    int listsOut = 0;
};

// A function-local static, so every thread and every call shares one State, built on first use.
State& S() {
    static State state;
    return state;
}

bool Present(State& s, const std::string& path) {
    return std::any_of(s.devices.begin(), s.devices.end(), [&](const Device& d) { return d.path == path; });
}

// Caller holds the mutex. Dropping the armed entry stops later opens from counting down. The
// notify lets a waiting read see the device gone and return -1.
void RemoveLocked(State& s, const std::string& path) {
    s.devices.erase(std::remove_if(s.devices.begin(), s.devices.end(),
                                   [&](const Device& d) { return d.path == path; }),
                    s.devices.end());
    s.armed.erase(path);
    s.changed.notify_all();
}

}  // namespace

void Reset() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Handles a test left open are not freed: the code under test may still
    // hold them, and a leak report names the test that forgot to close.
    s.devices.clear();
    s.vanishing.clear();
    s.armed.clear();
    s.reads.clear();
    s.nextWriteResult.reset();
    s.open.clear();
    s.writes.clear();
    s.readCalls.clear();
    s.filters.clear();
    // Reset also empties the open set, so a hid_close on a handle from before the reset counts as
    // a bad close.
    s.initCalls = s.exitCalls = s.badCloses = s.listsOut = 0;
}

void SetDevices(std::vector<Device> devices) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.devices = std::move(devices);
    s.changed.notify_all();
}

// Only records the request; a second call for the same path replaces the count.
void VanishAfterEnumerate(const std::string& path, int opensFirst) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.vanishing[path] = opensFirst;
}

void Remove(const std::string& path) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    RemoveLocked(s, path);
}

// Queued per path, not per handle, so reports queued before an open are read by the handle opened
// later.
void QueueRead(const std::string& path, std::vector<std::uint8_t> report) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reads[path].push_back({0, std::move(report)});
    s.changed.notify_all();
}

void QueueReadError(const std::string& path) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reads[path].push_back({EIO, {}});
    s.changed.notify_all();
}

void QueueReadInterrupted(const std::string& path) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.reads[path].push_back({EINTR, {}});
    s.changed.notify_all();
}

void SetNextWriteResult(int result) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.nextWriteResult = result;
}

std::vector<Write> Writes() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().writes;
}
std::vector<ReadCall> ReadCalls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().readCalls;
}
int InitCalls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().initCalls;
}
int ExitCalls() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().exitCalls;
}
int OpenDevices() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return static_cast<int>(S().open.size());
}
int BadCloses() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().badCloses;
}
int ListsNotFreed() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().listsOut;
}
std::vector<std::pair<unsigned short, unsigned short>> EnumerateFilters() {
    std::lock_guard<std::mutex> lock(S().mutex);
    return S().filters;
}

}  // namespace fakehid

using fakehid::S;

int HID_API_EXPORT hid_init(void) {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().initCalls;
    return 0;
}

int HID_API_EXPORT hid_exit(void) {
    std::lock_guard<std::mutex> lock(S().mutex);
    ++S().exitCalls;
    return 0;
}

// Appends through the tail pointer link, so the list keeps device order. Example: devices {mouse
// 0x046D, module 0x04D8/0x0054} with filter (0x04D8, 0x0054) give a one-node list holding only the
// module.
struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.filters.emplace_back(vendor_id, product_id);
    hid_device_info* first = nullptr;
    hid_device_info** link = &first;
    for (const auto& d : s.devices) {
        // As hidapi: 0 matches any vendor or product.
        if ((vendor_id && d.vendor != vendor_id) || (product_id && d.product != product_id)) continue;
        auto* info = new hid_device_info{};
        info->path = new char[d.path.size() + 1];
        std::memcpy(info->path, d.path.c_str(), d.path.size() + 1);
        info->vendor_id = d.vendor;
        info->product_id = d.product;
        info->release_number = d.release;
        info->interface_number = d.interfaceNumber;
        *link = info;
        link = &info->next;
    }
    if (first) ++s.listsOut;
    // What was to vanish has been seen once; it goes now or after its opens.
    for (const auto& [path, opens] : s.vanishing) {
        if (opens == 0) RemoveLocked(s, path);
        else s.armed[path] = opens;
    }
    s.vanishing.clear();
    return first;
}

// Lowers listsOut once per list, however many nodes it has.
void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    if (!devs) return;
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        --S().listsOut;
    }
    while (devs) {
        hid_device_info* next = devs->next;
        delete[] devs->path;
        delete devs;
        devs = next;
    }
}

// Returns nullptr for a null or absent path. For an armed count n, the nth successful open removes
// the device. Example with count 1: the first open succeeds and removes it, so a second open
// returns nullptr, and the first handle stays open while its reads and writes fail.
HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!path || !fakehid::Present(s, path)) return nullptr;
    auto* device = new hid_device{path};
    s.open.insert(device);
    auto it = s.armed.find(path);
    if (it != s.armed.end() && --it->second <= 0) fakehid::RemoveLocked(s, path);
    return device;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    auto& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns before reading nextWriteResult, so a refused write leaves the scripted result for
    // the next one.
    if (!s.open.count(dev) || !fakehid::Present(s, dev->path)) return -1;
    const int result = s.nextWriteResult.value_or(static_cast<int>(length));
    s.nextWriteResult.reset();
    // Any non-negative result records the whole buffer, even a short count such as 64, while -1
    // records nothing.
    if (result >= 0) s.writes.push_back({dev->path, std::vector<std::uint8_t>(data, data + length)});
    return result;
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length,
                                                 int milliseconds) {
    auto& s = S();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.open.count(dev)) return -1;
    // Recorded before the wait, so calls that time out or fail are also counted, but calls on
    // handles not open are not.
    s.readCalls.push_back({dev->path, length, milliseconds});
    auto& queue = s.reads[dev->path];
    auto ready = [&] { return !fakehid::Present(s, dev->path) || !queue.empty(); };
    // A negative timeout waits zero milliseconds.
    s.changed.wait_for(lock, std::chrono::milliseconds(std::max(milliseconds, 0)), ready);
    // A device that is gone fails without setting errno, even if reads are still queued for it.
    if (!fakehid::Present(s, dev->path)) return -1;
    if (queue.empty()) return 0;
    fakehid::ReadResult result = std::move(queue.front());
    queue.pop_front();
    if (result.error) {
        lock.unlock();  // set last, so nothing after it can change it
        errno = result.error;
        return -1;
    }
    // hidraw cuts a report to the buffer it is given.
    const std::size_t n = std::min(length, result.report.size());
    std::copy(result.report.begin(), result.report.begin() + static_cast<std::ptrdiff_t>(n), data);
    return static_cast<int>(n);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
    {
        std::lock_guard<std::mutex> lock(S().mutex);
        // A pointer not in the set is counted and not deleted. A real handle is deleted outside
        // the lock.
        if (!S().open.erase(dev)) {
            ++S().badCloses;
            return;
        }
    }
    delete dev;
}
