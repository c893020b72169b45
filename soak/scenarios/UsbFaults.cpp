/*
 * Runs one USB cycle: it draws a fault, arms it on the simulated desk module or the backend, then
 * reads or writes with it active. A transfer under a fault that cannot lose a setting must still
 * come out complete. Afterwards every desk fault is switched off, and the module is replugged or
 * just waited for before Count records the cycle.
 */
#include "Soak.h"

namespace varnex::soak {

void Soak::UsbCycle() {
    // Unplug appears twice, so it is drawn in two of the ten picks; each other fault is drawn in
    // one.
    static const Fault faults[] = {Fault::None,        Fault::Unplug,   Fault::Unplug,    Fault::LevelZero,
                                   Fault::Silence,     Fault::Corruption, Fault::Chunking, Fault::ReplyForKey,
                                   Fault::FailRead,    Fault::FailWrite};
    const Fault fault = faults[Pick(0, static_cast<int>(std::size(faults)) - 1)];
    const bool write = Pick(0, 1) == 1;
    configs.Put(desk, Pick(0, 1) == 1);
    what = std::string("usb ") + (write ? "write" : "read") + ", " + FaultName(fault);
    if (fault != Fault::None) ++faultsInjected;

    switch (fault) {
        case Fault::None: break;
        case Fault::Unplug: desk.SetUnplugAfterReports(Pick(1, 6 * 205)); break;
        case Fault::LevelZero: desk.SetDropToLevelZeroAfter(Pick(1, 205)); break;
        case Fault::Silence: {
            // Quiet for up to half a second, starting at a random moment.
            const int start = Pick(0, 8), length = Pick(10, 500);
            // The silence begins start ms after arming and ends length ms after it began. For
            // example, start 5 and length 200 give a quiet module from 5 ms to 205 ms.
            After(start, [this, length] {
                desk.SetSilent(true);
                After(length, [this] { desk.SetSilent(false); });
            });
            break;
        }
        case Fault::Corruption: desk.SetCorruptEveryNthFrame(Pick(100, 400)); break;
        case Fault::Chunking: desk.SetChunking(static_cast<std::size_t>(Pick(1, 64)), Pick(0, 1) == 1); break;
        case Fault::ReplyForKey:
            // One catalogue key is drawn from indices 0 to 204.
            desk.SetReplyForKey(ParameterCatalogue()[static_cast<std::size_t>(Pick(0, 204))].key);
            break;
        case Fault::FailRead:
            // The read failure is delayed 0 to 8 ms, so it can hit a later read. The write failure
            // below is armed at once and hits the first write.
            After(Pick(0, 8), [this] { backend.FailNextRead(); });
            break;
        case Fault::FailWrite: backend.FailNextWrite(); break;
        default: break;
    }
    bool ok = Transfer(write, desk, 30000);
    const bool complete = controller->operations.Transfer().complete;
    // Faults that cannot cost a setting must not.
    // (A corrupted first frame leaves a reply without its key: a read then
    // says that setting got no usable reply.)
    const bool harmless = fault == Fault::None || fault == Fault::Silence || fault == Fault::Chunking ||
                          fault == Fault::FailWrite || ((fault == Fault::Corruption || fault == Fault::ReplyForKey) && write);
    // Corruption and ReplyForKey count as harmless only on a write. On a read they may
    // legitimately leave a setting unread.
    if (harmless && !complete) ok = Fail(what, "incomplete");

    // Back to a clean module and a fresh login.
    EndOfCycle();
    // Each desk fault is reset with the value this cycle uses to switch it off, whichever fault
    // was drawn.
    desk.SetSilent(false);
    desk.SetUnplugAfterReports(0);
    desk.SetDropToLevelZeroAfter(0);
    desk.SetCorruptEveryNthFrame(0);
    desk.SetChunking(0, false);
    desk.SetReplyForKey("");
    // LevelZero and Unplug always go through Replug, and so does any fault that left the backend
    // unplugged. Every other cycle only waits for the window to be ready.
    const bool replug = fault == Fault::LevelZero || fault == Fault::Unplug || !backend.Plugged();
    if (!(replug ? Replug() : WaitReady())) ok = Fail(what, "the window did not come back to a logged-in module");
    Count(what, complete, ok);
}

}  // namespace varnex::soak
