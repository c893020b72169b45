#include "Soak.h"

// Slower than a try: each set goes twice and both copies are answered.
// The second answer belongs to its copy and never confirms the next set;
// a set the module never got (one of them, now and then) stops the write.
// Whatever the record says the module holds, it holds.
namespace varnex::soak {

void Soak::LateCycle() {
    const bool lost = Pick(0, 2) == 0;
    what = std::string("usb write changes, ") + FaultName(Fault::LateAnswers) + (lost ? ", one set lost" : "");
    ++faultsInjected;
    bool ok = true;
    W().btnRead->click();
    if (!controller->operations.Record().Known()) {
        Fail(what, "the read before it was not complete");
        Count(what, false, false);
        return;
    }
    // Three phone numbers, in catalogue order.
    std::vector<int> phones, rows;
    for (int i = 0; i < Rows().Count(); ++i) {
        const ParamDef* def = FindParameter(Rows().At(i).key.toStdString());
        if (def && Varies(*def) && def->key.find(".PN") != std::string::npos) phones.push_back(i);
    }
    std::shuffle(phones.begin(), phones.end(), random);
    rows.assign(phones.begin(), phones.begin() + std::min<std::ptrdiff_t>(3, static_cast<std::ptrdiff_t>(phones.size())));
    std::sort(rows.begin(), rows.end());
    for (int i : rows) SetControlValue(Rows().At(i).control, QStringLiteral("+367077%1").arg(Pick(10000, 99999)));
    std::string deaf;
    if (lost && !rows.empty()) deaf = Rows().At(rows[static_cast<std::size_t>(Pick(0, static_cast<int>(rows.size()) - 1))]).key.toStdString();
    desk.SetDeafTo(deaf);
    desk.SetLatency(std::chrono::milliseconds(2200));
    QElapsedTimer timer;
    timer.start();
    W().btnWriteChanges->click();
    const qint64 took = timer.elapsed();
    desk.SetLatency(std::chrono::milliseconds(0));
    desk.SetDeafTo("");
    if (took > 40000) ok = Fail(what, "took " + std::to_string(took) + " ms");
    const bool complete = controller->operations.Transfer().complete;
    if (deaf.empty() != complete) ok = Fail(what, complete ? "a lost set was confirmed" : "incomplete");
    for (int i : rows) {
        const std::string key = Rows().At(i).key.toStdString();
        const std::wstring* held = controller->operations.Record().Value(Rows().At(i).key.toStdWString());
        const QString window = GetControlValue(Rows().At(i).control);
        const QString module = QString::fromStdWString(DecodeAnsi(desk.Parameter(key)));
        if (held && QString::fromStdWString(*held) != module)
            ok = Fail(what, key + ": the record says the module holds what it does not");
        if (key == deaf && module == window) ok = Fail(what, key + ": the lost set reached the module");
    }
    // The late answers still on their way are the module's business: a
    // fresh login after them.
    PumpFor(2500);
    if (!WaitReady()) ok = Fail(what, "the window did not come back to a logged-in module");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
