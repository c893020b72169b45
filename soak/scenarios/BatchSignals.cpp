#include "Soak.h"

// A signal (a closed terminal, Ctrl+C, the quit key, kill) in the middle
// of batch mode over a call: the run ends with 128 and its number, and the
// call is hung up first.
namespace varnex::soak {

void Soak::SignalCycle() {
    static const int stopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};
    const int signal = stopSignals[Pick(0, 3)];
    what = std::string("batch read over a call, ") + FaultName(Fault::BatchSignal);
    ++faultsInjected;
    bool ok = true;
    BatchOptions options;
    QString error;
    ParseBatchArguments({"--modem", QString::fromStdString(modem.PortName()), "--phone", "+36301234567", "read"},
                        &options, &error);
    NoHidBackend none;
    MainController batch(none, MainController::Run::Unattended);
    batch.modemPage->clock = &fastClock;
    // A signal that comes after the run's own handlers are gone must not
    // end the soak: ours, doing nothing, stand behind them.
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    struct sigaction before {};
    sigaction(signal, &quiet, &before);
    const std::uint64_t at = modem.CallBytesToModule() + static_cast<std::uint64_t>(Pick(30, 5500));
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        while (!stop && modem.CallBytesToModule() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!stop) std::raise(signal);
    });
    std::ostringstream out, err;
    const int status = RunBatch(batch, options, out, err, 300);
    stop = true;
    sender.join();
    sigaction(signal, &before, nullptr);
    const bool complete = status == kBatchOk;
    if (!complete && status != 128 + signal) ok = Fail(what, "ended with status " + std::to_string(status) + ": " + err.str());
    if (modem.InCall()) ok = Fail(what, "the modem is still in the call");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
