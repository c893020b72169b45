/*
 * Runs one modem call cycle against the remote module. It connects, reads or writes over the call,
 * and may cut the call or remove the modem's port at a random moment during the transfer. It then
 * hangs up and checks that the page went back to Idle and the window back to USB, re-listing the
 * serial port when the modem had vanished. Count records the cycle at the end, or at the early
 * return when the call never connected.
 */
#include "Soak.h"

namespace varnex::soak {

void Soak::RemoteCycle() {
    const int pick = Pick(0, 5);
    // Pick(0, 5) has six outcomes: 0 gives None, 1 to 3 give CallDrop and 4 or 5 give
    // PortVanishes, so a clean call comes one time in six.
    const Fault fault = pick == 0 ? Fault::None : pick <= 3 ? Fault::CallDrop : Fault::PortVanishes;
    const bool drop = fault != Fault::None;
    const bool write = Pick(0, 1) == 1;
    configs.Put(remote, Pick(0, 1) == 1);
    what = std::string("call ") + (write ? "write" : "read") + ", " + FaultName(fault);
    boxes.clear();
    bool ok = true;
    W().btCSDConnect->click();
    ModemPage& page = *controller->modemPage;
    if (page.CurrentPhase() != ModemPage::Phase::Connected || controller->session.Protocol().CommandChannel() == nullptr ||
        OnUsb()) {
        Fail(what, "the call did not connect");
        Count(what, false, false);
        W().btCSDDisconnect->click();
        return;
    }
    if (drop) {
        ++faultsInjected;
        // Somewhere within the time such a transfer takes.
        After(Pick(0, static_cast<int>(remoteTransferMs)), [this, fault] {
            if (fault == Fault::CallDrop) modem.DropCall();
            else modem.Unplug();
        });
    }
    QElapsedTimer timer;
    timer.start();
    // Transfer comes first in the expression so it always runs, even when ok is already false.
    ok = Transfer(write, remote, 30000) && ok;
    // Only a clean transfer sets remoteTransferMs, so a later fault is timed to land within the
    // length of an undisturbed transfer.
    if (!drop) remoteTransferMs = timer.elapsed();
    const bool complete = controller->operations.Transfer().complete;
    if (!drop && !complete) ok = Fail(what, "incomplete");
    if (drop) {
        // The drop shows as a message; the page then waits for Disconnect.
        if (!PumpUntil([&] { return !boxes.empty(); }, 10000)) ok = Fail(what, "no message for the drop");
    }
    EndOfCycle();
    QElapsedTimer hangUp;
    hangUp.start();
    W().btCSDDisconnect->click();
    // Only the Disconnect click is timed; over 15 seconds counts as a failure even when the
    // hang-up succeeds.
    if (hangUp.elapsed() > 15000) ok = Fail(what, "the hang-up took " + std::to_string(hangUp.elapsed()) + " ms");
    if (page.CurrentPhase() != ModemPage::Phase::Idle || !OnUsb()) ok = Fail(what, "did not hang up");
    if (modem.InCall()) ok = Fail(what, "the modem is still in the call");
    if (!modem.Plugged()) {
        // The modem comes back on another port, as a replugged adapter does.
        modem.Replug();
        // The port list is replaced with the modem's new port name, so the refresh finds the
        // adapter where it came back.
        controller->serialPorts = [port = modem.PortName()] { return std::vector<std::string>{port}; };
        controller->RefreshSerialPortList();
    }
    if (!WaitReady()) ok = Fail(what, "the window did not come back to the USB module");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
