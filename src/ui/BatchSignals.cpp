/*
 * Installs the stop-signal handlers for as long as a StopSignals object lives, and lets waits pump
 * Qt events until a condition holds. The handler only stores the signal's number and cancels the
 * registered transfer, both through atomics. The main thread learns of the signal from
 * StopSignalNumber or from PumpUntil's checks. The constructor saves the earlier handlers and
 * SIGPIPE's disposition, and the destructor restores them and unregisters the transfer.
 */
#include "ui/BatchSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>

#include "params/Transfer.h"

namespace varnex {

namespace {

// The signal that ends the run, once one came; the transfer it stops.
std::atomic<int> signalled{0};
std::atomic<ConfigurationTransfer*> interruptible{nullptr};

extern "C" void OnStopSignal(int number) {
    signalled = number;
    // Stops the read or write at once, the exchange in flight given up.
    if (ConfigurationTransfer* transfer = interruptible.load()) transfer->Cancel();
}

}  // namespace

StopSignals::StopSignals(ConfigurationTransfer& transfer) {
    // Reset so that a signal from an earlier run does not end this one at once.
    signalled = 0;
    interruptible = &transfer;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipe);
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);
    interruptible = nullptr;
}

int StopSignalNumber() { return signalled.load(); }

const char* SignalName(int number) {
    switch (number) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

bool PumpUntil(const std::function<bool()>& done, int ms, bool endOnSignal) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer lookAgain;
    lookAgain.start(kLookAgainMs);
    while (!done()) {
        // The deadline and the signal are looked at before each blocking processEvents, and the 20
        // ms timer wakes that call so they are looked at again.
        if (elapsed.elapsed() > ms || (endOnSignal && signalled)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace varnex
