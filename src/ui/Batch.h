#pragma once
#include <ostream>

#include "ui/BatchArguments.h"

#include "usb/HidBackend.h"

namespace varnex {

class MainController;

// Runs the steps in order on the window's own code paths, the window never
// shown and no modal window opened. Progress and one line per step go to
// `err`, the status values of a status step to `out`.
int RunBatch(MainController& controller, const BatchOptions& options, std::ostream& out, std::ostream& err,
             int moduleWaitMs = 5000);

// Whether the runner has a function for every step of the table, and for
// no other.
bool EveryBatchStepRuns();

// A value printed on one line: control characters escaped as \n, \r, \t or
// \xNN, the line and paragraph separators as \x{2028} and \x{2029}, and a
// backslash doubled, so a script can read back exactly what the module holds.
QString OneLine(const QString& value);
// The same in double quotes, its quotes escaped too, so a script can tell
// where it ends.
QString Quoted(const QString& value);

// A system without HID devices: what a run that needs no module uses.
class NoHidBackend : public HidBackend {
public:
    std::vector<HidDeviceInfo> Enumerate() override { return {}; }
    int OpenPath(const std::string&, bool) override { return kInvalidHandle; }
    bool WriteReport(int, const std::uint8_t*, std::size_t) override { return false; }
    int ReadReport(int, std::uint8_t*, std::size_t, int) override { return -1; }
    void CloseHandle(int) override {}
};

}  // namespace varnex
