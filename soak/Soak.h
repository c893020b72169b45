#pragma once
// The fault soak: the whole program, window included, reads and writes the
// configuration over the simulated USB module and over a call through the
// simulated modem, while one fault at a time is thrown in: a cable pulled at
// a random report, a module that logs out, goes quiet, corrupts frames, cuts
// its output into odd pieces or answers for another key, a failing read or
// write of the device, a call that drops, the modem's port that vanishes, and
// a settings file save killed half-way. Between them: a cable pulled while the
// password window waits, a module already plugged in when the program starts,
// and a call dropped under batch mode. After every cycle it checks that nothing hung, the window is
// usable again, no control and no module setting holds a value that was never
// there, and the settings file is whole.
//
// The rig lives here; each fault scenario stands in soak/scenarios/, the
// program's start in SoakMain.cpp.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <csignal>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "link/Codepage.h"
#include "modem/ModemTestSupport.h"
#include "params/Catalogue.h"
#include "params/ControlCodec.h"
#include "params/ProfileFile.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "sim/modem/ModemSimulator.h"
#include "support/AgreeingPerson.h"
#include "support/ModalPerson.h"
#include "support/Pump.h"
#include "ui/Batch.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"
#include "ui/RemoteConnection.h"
#include "ui/UsbConnectForm.h"

namespace varnex::soak {

using Clock = std::chrono::steady_clock;

using testing::PumpFor;
using testing::PumpUntil;

// The rows the soak gives a second value: free-text edits with no rule of
// their own (phone numbers, message texts), so that a value can only have
// come from the module or from before.
inline bool Varies(const ParamDef& row) {
    if (row.kind != ControlKind::Edit || row.control.empty() || row.control[0] == '_') return false;
    const bool phone = row.key.size() > 3 && row.key.compare(row.key.size() - 3, 3, ".PN") == 0;
    return phone || row.key.rfind("SMS:", 0) == 0;
}

// Two configurations, A (the catalogue's defaults) and B, as the module holds
// them (Windows-1250 bytes).
struct Configurations {
    std::map<std::string, std::string> a, b;
    Configurations() {
        int n = 0;
        for (const auto& row : ParameterCatalogue()) {
            if (!Varies(row)) continue;
            ++n;
            a[row.key] = row.defaultValue;
            const std::wstring other = row.key.rfind("SMS:", 0) == 0
                                           ? L"Soak " + std::to_wstring(n) + L" \u0151\u017e"
                                           : L"+367055" + std::to_wstring(10000 + n);
            b[row.key] = EncodeAnsi(other);
        }
    }
    void Put(sim::ModuleSimulator& module, bool second) const {
        for (const auto& [key, value] : second ? b : a) module.SetParameterValue(key, value);
    }
};

// ---- The save child: saves settings files until it is killed. ----

// A settings file of configuration A or B, as a save writes it over `path`.
std::string SettingsBytes(const std::string& path, bool second, const Configurations& configs);
// Saves settings files over `path` until it is killed.
int SaveChild(const std::string& path);
std::string ReadAll(const std::string& path);

// ---- The soak ----

enum class Fault {
    None,
    Unplug,        // the cable goes at a random output report
    LevelZero,     // the module logs out after a random number of answers
    Silence,       // the module answers nothing for a while
    Corruption,    // every n-th frame from the module has a bit flipped
    Chunking,      // the module's output arrives in pieces of random size
    ReplyForKey,   // every query is answered for one other key
    FailRead,      // one read of the device fails
    FailWrite,     // one write to the device fails
    CallDrop,      // the call drops at a random moment
    PortVanishes,  // the modem's port goes (a USB-serial modem pulled out) at a random moment
    KilledSave,    // a save is killed at a random moment
    LoginPull,     // the cable goes while the password window waits
    PresentAtStart,  // the module is plugged in before the program starts
    BatchCallDrop,   // the call drops under batch mode
    LateAnswers,     // the module answers slower than a try, so every set goes twice
    SilentMidRead,   // the module stops answering in the middle of a read
    BatchSignal,     // a signal ends batch mode in the middle of a call
};

const char* FaultName(Fault f);

struct Tally {
    int cycles = 0;
    int complete = 0;  // the operation still did all its work
    int failures = 0;
};

class Soak {
public:
    Soak(unsigned seed, bool quiet, bool verbose) : random(seed), quiet(quiet), verbose(verbose) {
        modem.SetLineRate(0);  // the faults are the subject, not the line's pace
        controller = std::make_unique<MainController>(backend);
        controller->execPasswordWindow = ConfirmPassword;
        controller->execUsbConnectWindow = [](QDialog&) {};
        testing::AgreeToEverything(*controller);
        controller->serialPorts = [port = modem.PortName()] { return std::vector<std::string>{port}; };
        controller->RefreshSerialPortList();
        controller->modemPage->clock = &fastClock;
        controller->modemPage->execMessageBox = [this](QMessageBox& box) { boxes.push_back(box.text().toStdString()); };
        W().edCSDPhnr->setText(QStringLiteral("+36301234567"));
        // The longest time the window's events waited, measured by a timer that
        // wants to run every 5 ms.
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (lastTick != Clock::time_point{} && measuring)
                longestStall = std::max(longestStall, now - lastTick);
            lastTick = now;
        });
        ticker.start(5);
    }
    ~Soak() { controller.reset(); }

    bool Prepare() {
        backend.Plug();
        if (!WaitReady()) return Fail("setup", "no login over USB");
        // What a complete read of either configuration shows in each control.
        for (bool second : {false, true}) {
            configs.Put(desk, second);
            W().btnRead->click();
            if (!controller->operations.Transfer().complete) return Fail("setup", "a clean read was not complete");
            auto& shown = second ? shownB : shownA;
            for (int i = 0; i < Rows().Count(); ++i) shown.push_back(GetControlValue(Rows().At(i).control));
        }
        // The model the checks rest on: a varying row shows the module's text
        // as it is, every other row the same whichever configuration was read.
        for (int i = 0; i < Rows().Count(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            const std::string key = Rows().At(i).key.toStdString();
            const ParamDef* def = FindParameter(key);
            const bool varies = def && Varies(*def);
            const bool holds =
                varies ? shownA[k] == QString::fromStdWString(DecodeAnsi(configs.a.at(key))) &&
                             shownB[k] == QString::fromStdWString(DecodeAnsi(configs.b.at(key)))
                       : shownA[k] == shownB[k];
            if (!holds) return Fail("setup", "the control of " + key + " does not show what the module holds");
        }
        configs.Put(remote, false);
        return true;
    }

    void Cycle(int number) {
        cycle = number;
        cycleStart.store(Clock::now().time_since_epoch().count());
        const int kind = Pick(0, 99);
        if (kind < 47) UsbCycle();
        else if (kind < 49) LateCycle();
        else if (kind < 50) SilenceCycle();
        else if (kind < 56) LoginCycle();
        else if (kind < 76) RemoteCycle();
        else if (kind < 80) StartCycle();
        else if (kind < 83) BatchCycle();
        else if (kind < 85) SignalCycle();
        else SaveCycle();
    }

    int Report(double seconds, int cycles, unsigned seed) const {
        int failures = 0;
        std::printf("\nsoak: %d cycles, seed %u, %.0f s; longest wait of the window's events %.0f ms\n", cycles,
                    seed, seconds,
                    std::chrono::duration<double, std::milli>(longestStall).count());
        std::printf("%-44s %7s %9s %9s\n", "cycle", "cycles", "complete", "failures");
        for (const auto& [name, t] : tallies) {
            std::printf("%-44s %7d %9d %9d\n", name.c_str(), t.cycles, t.complete, t.failures);
            failures += t.failures;
        }
        std::printf("faults injected: %d; temporary files left by killed saves: %d; "
                    "half-saved files put back at the next open: %d\n",
                    faultsInjected, leftovers, restoredSaves);
        std::printf("%s\n", failures == 0 ? "every check held" : "CHECKS FAILED");
        return failures;
    }

    std::atomic<Clock::rep> cycleStart{0};
    std::atomic<int> cycle{0};
    std::string what = "setup";

private:
    static void ConfirmPassword(QDialog& d) { static_cast<TPwdForm&>(d).btPasswAction->click(); }
    TFormMain& W() { return controller->window; }
    const ControlDescList& Rows() { return W().parameterList; }
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }
    bool ButtonsEnabled() { return W().btnRead->isEnabled() && W().btnWrite->isEnabled(); }
    // Runs `action` from the event pump after `ms`, unless the cycle is over by then.
    void After(int ms, std::function<void()> action) {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, std::move(action));
        timer->start(ms);
        timers.push_back(std::move(timer));
    }
    void EndOfCycle() { timers.clear(); }
    bool OnUsb() { return controller->session.Protocol().CommandChannel() == controller->session.UsbCommandSlot(); }

    bool Fail(const std::string& where, const std::string& why) {
        std::fprintf(stderr, "soak: cycle %d (%s): %s: %s\n", cycle.load(), where.c_str(), why.c_str(),
                     controller->Outcome().toStdString().c_str());
        return false;
    }

    // Pulls the cable and plugs it in again once the window has seen the
    // module go, so a fresh login follows; true when it came back.
    bool Replug() {
        backend.Unplug();
        PumpUntil([&] { return !controller->session.LoggedIn(); }, 3000);
        backend.Plug();
        return WaitReady();
    }

    bool WaitReady() {
        return PumpUntil([&] { return controller->session.LoggedIn() && ButtonsEnabled() && OnUsb(); }, 15000);
    }

    std::vector<QString> Controls() {
        std::vector<QString> values;
        for (int i = 0; i < Rows().Count(); ++i) values.push_back(GetControlValue(Rows().At(i).control));
        return values;
    }
    std::map<std::string, std::string> Settings(const sim::ModuleSimulator& module) {
        std::map<std::string, std::string> values;
        for (const auto& row : ParameterCatalogue()) values[row.key] = module.Parameter(row.key);
        return values;
    }

    // What a read of the module's value shows in row i's control.
    QString Shown(int i, const sim::ModuleSimulator& module) {
        const ParamDef* def = FindParameter(Rows().At(i).key.toStdString());
        if (def && Varies(*def)) return QString::fromStdWString(DecodeAnsi(module.Parameter(def->key)));
        return shownA[static_cast<std::size_t>(i)];
    }

    // Every control holds what it held before or what the module holds for
    // its own key; after a complete read, only the latter.
    bool CheckControls(const std::vector<QString>& before, const sim::ModuleSimulator& module, bool complete) {
        const auto now = Controls();
        for (int i = 0; i < Rows().Count(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            const QString fromModule = Shown(i, module);
            if (now[k] == fromModule || (!complete && now[k] == before[k])) continue;
            return Fail(what, "control of " + Rows().At(i).key.toStdString() + " holds \"" +
                                  now[k].toStdString() + "\", neither \"" + before[k].toStdString() +
                                  "\" nor the module's \"" + fromModule.toStdString() + "\"");
        }
        return true;
    }

    // Every module setting holds what it held before or what the window sent.
    bool CheckModule(const std::map<std::string, std::string>& before, const sim::ModuleSimulator& module,
                     bool complete) {
        for (int i = 0; i < Rows().Count(); ++i) {
            const std::string key = Rows().At(i).key.toStdString();
            const std::string sent = EncodeAnsi(GetControlValue(Rows().At(i).control).toStdWString());
            const std::string now = module.Parameter(key);
            if (now == sent || (!complete && now == before.at(key))) continue;
            return Fail(what, "module's " + key + " holds \"" + now + "\", neither \"" + before.at(key) +
                                  "\" nor the window's \"" + sent + "\"");
        }
        return true;
    }

    // The window after an operation: nothing busy, the pages usable, the
    // buttons as the link is.
    bool CheckWindow(qint64 took, qint64 budget) {
        bool ok = true;
        if (took > budget) ok = Fail(what, "took " + std::to_string(took) + " ms");
        if (controller->operations.Transfer().busy) ok = Fail(what, "still busy");
        if (!W().PageControl1->isEnabled()) ok = Fail(what, "the pages stay disabled");
        // Read and Write are on exactly while a link is up: the USB module, or
        // the call. A change of the link reaches the window shortly after.
        const auto linkUp = [this] {
            return (controller->session.Usb() && controller->session.Usb()->IsConnected()) || controller->session.CallUp();
        };
        if (!PumpUntil([&] { return ButtonsEnabled() == linkUp(); }, 2000))
            ok = Fail(what, std::string("buttons ") + (ButtonsEnabled() ? "enabled" : "disabled") +
                                " with the link " + (linkUp() ? "up" : "down"));
        return ok;
    }

    // Runs the read or write as the user does and checks what it left.
    bool Transfer(bool write, sim::ModuleSimulator& module, qint64 budget) {
        const auto controls = Controls();
        const auto settings = Settings(module);
        QElapsedTimer timer;
        timer.start();
        (write ? W().btnWrite : W().btnRead)->click();
        const qint64 took = timer.elapsed();
        bool ok = CheckWindow(took, budget);
        const bool complete = controller->operations.Transfer().complete;
        if (write) ok = CheckModule(settings, module, complete) && ok;
        else ok = CheckControls(controls, module, complete) && ok;
        if (write && complete && Controls() != controls) ok = Fail(what, "a write changed the window");
        return ok;
    }

    void Count(const std::string& name, bool complete, bool ok) {
        Tally& t = tallies[name];
        ++t.cycles;
        if (complete) ++t.complete;
        if (!ok) ++t.failures;
        if (verbose || (!quiet && (cycle % 50 == 0 || !ok)))
            std::printf("cycle %5d  %-44s %s  %s\n", cycle.load(), name.c_str(), ok ? "ok  " : "FAIL",
                        controller->Outcome().toStdString().c_str());
        std::fflush(stdout);
    }

    // The scenarios, each in a file of its own under scenarios/.
    void UsbCycle();

    void LateCycle();

    void SilenceCycle();

    void RemoteCycle();

    void LoginCycle();

    void StartCycle();

    void BatchCycle();

    void SignalCycle();

    void SaveCycle();

    std::mt19937 random;
    bool quiet, verbose;
    const Configurations configs;
    std::vector<QString> shownA, shownB;

    sim::ModuleSimulator desk;
    sim::SimulatedHidBackend backend{desk, false};
    sim::ModuleSimulator remote;
    sim::ModemSimulator modem{remote};
    modemtest::FastClock fastClock{modem};
    std::unique_ptr<MainController> controller;
    std::vector<std::string> boxes;
    std::vector<std::unique_ptr<QTimer>> timers;  // the faults' timers of this cycle

    QTemporaryDir dir;
    std::string self = QCoreApplication::applicationFilePath().toStdString();
    std::map<std::string, Tally> tallies;
    int faultsInjected = 0;
    int leftovers = 0;
    int restoredSaves = 0;  // killed rewrites in place put back at the next open
    qint64 remoteTransferMs = 300;

    QTimer ticker;
    Clock::time_point lastTick{};
    Clock::duration longestStall{};
    bool measuring = true;
};

}  // namespace varnex::soak
