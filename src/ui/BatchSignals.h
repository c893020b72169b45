#pragma once
#include <csignal>
#include <functional>
#include <iterator>

namespace varnex {

class ConfigurationTransfer;

// The signals that end a batch run: a closed terminal (HUP), Ctrl+C (INT),
// the quit key (QUIT), kill (TERM). Each stops the run cleanly: a call is
// hung up first.
inline constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// While it lives, the stop signals end the run cleanly (the transfer given
// stops at once, the exchange in flight given up), and a reader that went
// away (SIGPIPE) is a failed write, not the end of the program; the previous
// handlers come back after it.
class StopSignals {
public:
    explicit StopSignals(ConfigurationTransfer& transfer);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previous[std::size(kStopSignals)] {};
    struct sigaction previousPipe {};
};

// The signal that ended the run, once one came; 0 before.
int StopSignalNumber();
const char* SignalName(int number);

// How often a wait looks at its condition again without an event: what it
// waits for may change on another thread with none (the USB connection, a
// signal), and a signal must end the wait soon.
inline constexpr int kLookAgainMs = 20;

// Sleeps until an event or the next look, never spinning: a wait of seconds
// for a module that is not there costs next to no processor time. False when
// `ms` went by first. A signal ends the wait too, unless the wait is the one
// that follows it (the hang-up).
bool PumpUntil(const std::function<bool()>& done, int ms, bool endOnSignal = true);

}  // namespace varnex
