#include "Soak.h"

// Batch mode reading or writing over a call that drops at a random
// moment: the run ends by itself, soon, with the link lost when the drop
// cut the transfer, and the modem is hung up.
namespace varnex::soak {

void Soak::BatchCycle() {
    const bool write = Pick(0, 1) == 1;
    configs.Put(remote, Pick(0, 1) == 1);
    what = std::string("batch ") + (write ? "write" : "read") + " over a call, " + FaultName(Fault::BatchCallDrop);
    ++faultsInjected;
    bool ok = true;
    BatchOptions options;
    QString error;
    ParseBatchArguments({"--modem", QString::fromStdString(modem.PortName()), "--phone", "+36301234567",
                         write ? "write" : "read"},
                        &options, &error);
    NoHidBackend none;
    MainController batch(none, MainController::Run::Unattended);
    batch.modemPage->clock = &fastClock;
    // Somewhere between the login and the end of such a transfer.
    const std::uint64_t at = modem.CallBytesToModule() + static_cast<std::uint64_t>(Pick(30, 5500));
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        while (!stop && modem.CallBytesToModule() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!stop) modem.DropCall();
    });
    std::ostringstream out, err;
    QElapsedTimer timer;
    timer.start();
    const int status = RunBatch(batch, options, out, err, 300);
    const qint64 took = timer.elapsed();
    stop = true;
    dropper.join();
    const std::string said = err.str();
    if (took > 30000) ok = Fail(what, "took " + std::to_string(took) + " ms");
    const bool lost = said.find("the link was lost.") != std::string::npos;
    const bool complete = status == kBatchOk;
    const bool droppedAtLogin = said.find("the call dropped during the login") != std::string::npos;
    if (!complete && !(status == kBatchStepFailed && lost) && !(status == kBatchNoLink && droppedAtLogin))
        ok = Fail(what, "ended with status " + std::to_string(status) + ": " + said);
    if (modem.InCall()) ok = Fail(what, "the modem is still in the call");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
