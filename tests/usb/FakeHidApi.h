#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A stand-in for the few hidapi calls HidApiBackend makes, linked in place of
// the library. It behaves as hidapi's hidraw backend does where that matters:
// reads hand over the report without report ID 0, cut to the buffer given;
// enumeration lists every interface of every device. The test scripts it
// through these functions; every one is safe from any thread.
namespace fakehid {

struct Device {
    std::string path;
    unsigned short vendor;
    unsigned short product;
    unsigned short release;
    int interfaceNumber;
};

struct Write {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

struct ReadCall {
    std::string path;
    std::size_t length;
    int timeoutMs;
};

// Back to no devices, nothing queued, nothing recorded.
void Reset();

// The interfaces hid_enumerate lists, in this order.
void SetDevices(std::vector<Device> devices);
// The device at `path` is listed by the next enumeration, and gone once
// `opensFirst` more opens of it have succeeded (0: gone before any open).
void VanishAfterEnumerate(const std::string& path, int opensFirst = 0);
// Pulls the device out now: it is no longer listed nor opened, and reads on
// its open handles fail as they do on hidraw after an unplug.
void Remove(const std::string& path);

// What the next reads on `path` get: a report as hidraw hands it over
// (without the report ID), a failed read (-1, errno EIO), or a wait cut short
// by a signal (-1, errno EINTR, as poll leaves it). A read on a device that is
// gone fails without touching errno, as hidapi's does.
void QueueRead(const std::string& path, std::vector<std::uint8_t> report);
void QueueReadError(const std::string& path);
void QueueReadInterrupted(const std::string& path);
// The next hid_write returns this instead of the length written (-1: failure).
void SetNextWriteResult(int result);

std::vector<Write> Writes();
std::vector<ReadCall> ReadCalls();
int InitCalls();
int ExitCalls();
int OpenDevices();        // opened and not yet closed
int BadCloses();          // hid_close on something not open (twice, or never opened)
int ListsNotFreed();      // enumerations not yet handed back
std::vector<std::pair<unsigned short, unsigned short>> EnumerateFilters();  // (vendor, product) per call

}  // namespace fakehid
