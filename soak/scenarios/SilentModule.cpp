#include "Soak.h"

// A module that stops answering in the middle of a read: the read stops
// after three unanswered exchanges and says so, what it read is shown and
// the rest keeps its values.
namespace varnex::soak {

void Soak::SilenceCycle() {
    what = std::string("usb read, ") + FaultName(Fault::SilentMidRead);
    ++faultsInjected;
    bool ok = true;
    configs.Put(desk, Pick(0, 1) == 1);
    desk.SetSilentAfter(Pick(1, 205));
    const auto controls = Controls();
    QElapsedTimer timer;
    timer.start();
    W().btnRead->click();
    const qint64 took = timer.elapsed();
    const bool complete = controller->operations.Transfer().complete;
    if (took > 30000) ok = Fail(what, "took " + std::to_string(took) + " ms");
    if (complete) ok = Fail(what, "a silent module's read was complete");
    else if (!controller->Outcome().endsWith(QStringLiteral("the module stopped answering.")))
        ok = Fail(what, "the line does not say the module stopped answering");
    ok = CheckControls(controls, desk, false) && ok;
    desk.SetSilent(false);
    desk.SetSilentAfter(0);
    if (!Replug()) ok = Fail(what, "the window did not come back to a logged-in module");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
