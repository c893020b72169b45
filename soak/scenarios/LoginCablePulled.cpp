#include "Soak.h"

// The cable pulled while the password window waits, OK pressed, and the
// module plugged in again, before or after OK: the module that came back
// is logged in, and a read of it is complete.
namespace varnex::soak {

void Soak::LoginCycle() {
    const bool backBeforeOk = Pick(0, 1) == 1;
    configs.Put(desk, Pick(0, 1) == 1);
    what = std::string("usb login, ") + FaultName(Fault::LoginPull) +
           (backBeforeOk ? ", back before OK" : ", back after OK");
    ++faultsInjected;
    bool ok = true;
    backend.Unplug();
    PumpUntil([&] { return !controller->session.LoggedIn(); }, 3000);
    int shows = 0;
    controller->execPasswordWindow = [&](QDialog& d) {
        if (++shows == 1) {
            backend.Unplug();
            // As in a modal window, the window hears of it meanwhile.
            if (!PumpUntil([&] { return !W().btnRead->isEnabled(); }, 3000))
                ok = Fail(what, "the window did not see the cable go");
            if (backBeforeOk) {
                backend.Plug();
                PumpUntil([&] { return W().btnRead->isEnabled(); }, 3000);
            }
        }
        ConfirmPassword(d);
    };
    backend.Plug();
    QElapsedTimer timer;
    timer.start();
    if (!PumpUntil([&] { return shows >= 1 && !controller->session.LoginSeries(); }, 15000))
        ok = Fail(what, "the login did not end");
    if (timer.elapsed() > 3000) ok = Fail(what, "the login took " + std::to_string(timer.elapsed()) + " ms");
    if (!backBeforeOk) backend.Plug();
    if (!WaitReady()) ok = Fail(what, "the module that came back was not logged in");
    controller->execPasswordWindow = ConfirmPassword;
    if (desk.Level() != 2) ok = Fail(what, "the module is at level " + std::to_string(desk.Level()));
    ok = Transfer(false, desk, 30000) && ok;
    const bool complete = controller->operations.Transfer().complete;
    if (!complete) ok = Fail(what, "the read after the login was incomplete");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
