#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/ModuleSimulator.h"

namespace varnex::sim {

// A GSM data modem on a real pseudo-terminal: the tool opens PortName() as
// its serial port. In command mode it answers the AT dialogue (echo until
// ATE0, OK, +CPIN:, dialling); after "CONNECT" it carries the call to the
// module simulator, unframed, until the escape "+++" or a dropped call. Both
// directions of the line run at the line rate (9600 bit/s, ten bits a byte),
// so a data call takes as long as it would on the air.
//
// Simplifications: "+++" in a call escapes without guard times (the tool
// sends it only when it hangs up), and module output during the escape is
// dropped. All methods may be called from any thread.
//
// Made with a module, the modem reaches that module whatever number is
// dialled. A router, once set, decides each dial by its number instead, so
// several modems can share a network of modules (see SimNetwork).
class ModemSimulator {
public:
    enum class SimCard { Ready, PinRequired, Missing };
    enum class DialResult { Connect, Busy, NoCarrier, NoAnswer };

    // What a dial comes to. A routed call has its module to itself: the
    // module's output comes to this modem from the CONNECT until the call
    // ends (hang-up, drop, unplug), when the module is let go, its login and
    // any half line with it. A module already in another modem's call is
    // busy. The hooks run on the modem's thread, in order, with none of the
    // modem's locks held.
    struct Route {
        DialResult result = DialResult::NoCarrier;
        ModuleSimulator* module = nullptr;  // for Connect; without one the dial is NO CARRIER
        // For Connect: the far end goes away (NO CARRIER) once this many
        // bytes of the call have reached the module; 0 = never.
        std::uint64_t dropAfterBytes = 0;
        // What the dial came to: the route's result, or Busy for a module in
        // another call, or NoCarrier for a Connect without a module.
        std::function<void(DialResult outcome)> answered;
        // A connected call is over; called before its module is let go.
        std::function<void()> ended;
    };
    using Router = std::function<Route(const std::string& number)>;

    explicit ModemSimulator(ModuleSimulator& module);
    // A modem with no module of its own: without a router every dial is NO CARRIER.
    ModemSimulator();
    ~ModemSimulator();
    ModemSimulator(const ModemSimulator&) = delete;
    ModemSimulator& operator=(const ModemSimulator&) = delete;

    // The pseudo-terminal's slave device; empty if none could be made. After
    // Unplug it still names the port that went (which no longer opens).
    std::string PortName() const;

    // Knobs.
    void SetSilent(bool silent);             // a dead modem: hears everything, says nothing
    void SetSimCard(SimCard card);           // the answer to AT+CPIN?
    void SetDialResult(DialResult result);   // the answer to ATD while no router is set
    // Takes over every later dial; an empty router gives it back to the
    // modem's own module and SetDialResult. A call already up stays up.
    void SetRouter(Router router);
    void SetConnectSpeed(int bitsPerSecond); // the speed CONNECT names (the call works whatever it says)
    void SetLineRate(int bitsPerSecond);     // pace of both directions; 0 = as fast as the pty goes
    void DropCall();                         // the far end goes away: NO CARRIER, back to command mode
    void SendToTool(const std::string& bytes);  // raw bytes to the tool at once: line noise, far-end data
    // The modem's cable. Unplug makes its port vanish: the pseudo-terminal is
    // closed, so a port the tool holds open hangs up and the name no longer
    // opens, and a call in progress ends. Replug brings a fresh port (a new
    // pseudo-terminal, which PortName() then names; the system may hand out
    // the same name again) on a modem just powered up: idle, echo on. Both
    // return once done, a routed call's module let go; not to be called from
    // the module's output.
    void Unplug();
    void Replug();
    bool Plugged() const;

    // What happened.
    std::string Received() const;             // every byte the tool wrote, in order
    std::vector<std::string> Commands() const; // every AT command line taken, from "AT", without CR
    bool InCall() const;
    bool DataMode() const;
    bool Echo() const;
    std::string DialledNumber() const;
    std::uint64_t CallBytesToModule() const;   // data bytes carried, each way
    std::uint64_t CallBytesFromModule() const;
    // How long the modem has had nothing to do: no input unread or unhandled,
    // no output queued, no answer being made. Zero while busy.
    std::chrono::steady_clock::duration QuietFor() const;

private:
    using Clock = std::chrono::steady_clock;
    enum class Mode { Idle, Data, OnlineCommand };
    struct Chunk {
        std::string bytes;
        std::size_t pos = 0;
        Clock::time_point notBefore;
        bool paced = true;
    };

    enum class PortChange { Unplug, Replug };

    void Start();
    void Run();
    // On the simulator's thread, without the lock: the parts of a routed
    // call that reach into the module or the router.
    void FinishRelease();
    void FinishDial();
    // With the lock held: a routed call ends; `say` follows once the module
    // is let go ("OK" for a hang-up, "NO CARRIER" for a drop, nothing when
    // the port went).
    void EndRoutedCall(const std::string& say);
    bool Holding() const { return dialDue_ || releaseDue_; }
    void ChangePort(PortChange change);
    // On the simulator's thread (the only one that uses the descriptors
    // outside the lock), with the lock held.
    void ApplyPortChanges();
    void OpenPty();  // with the lock held, or before the thread starts
    void ClosePty();
    void Step(Clock::time_point now);        // with the lock held
    void HandleByte(std::uint8_t b);         // with the lock held
    void ExecuteLine(const std::string& line);
    void Respond(const std::string& text);
    void Emit(const std::string& bytes);
    void Wake();
    Clock::duration ByteTime() const;
    Clock::time_point Due(const Chunk& chunk, Clock::time_point lineFree) const;

    ModuleSimulator* const module_;  // the modem's own; null for a routed-only modem
    int wakeRead_ = -1, wakeWrite_ = -1;

    mutable std::mutex mutex_;
    // Changed by the simulator's thread only, under the lock.
    std::string portName_;
    int master_ = -1;
    int slave_ = -1;  // held so the terminal lives between the tool's opens
    // An unplugged port's terminal, held until the next port is open so its
    // number cannot be handed out again at once: a test running beside this
    // one would otherwise be given the name this modem's tool still reopens.
    int unpluggedSlave_ = -1;
    std::deque<PortChange> portChanges_;
    std::uint64_t portChangesAsked_ = 0, portChangesDone_ = 0;
    std::condition_variable portChanged_;
    bool silent_ = false;
    SimCard sim_ = SimCard::Ready;
    DialResult dialResult_ = DialResult::Connect;
    int connectSpeed_ = 9600;
    int lineRate_ = 9600;
    bool echo_ = true;
    Mode mode_ = Mode::Idle;
    std::string line_;
    int plusHeld_ = 0;
    bool swallowLf_ = false;
    std::string received_;
    std::vector<std::string> commands_;
    std::string dialled_;
    std::uint64_t toModule_ = 0, fromModule_ = 0;
    std::deque<Chunk> in_, out_;
    Clock::time_point inLineFree_{}, outLineFree_{};
    std::string unwritten_;
    std::string forModule_;
    bool busy_ = false;
    // Routing. While a dial is being routed or a call's module let go, the
    // input waits: what the tool sends next belongs after the answer.
    Router router_;
    bool dialDue_ = false;
    std::string dialNumber_;
    ModuleSimulator* callModule_ = nullptr;  // claimed from the CONNECT until let go
    Route callRoute_;
    std::uint64_t callSerial_ = 0;  // tells a call's module output from an earlier call's
    std::uint64_t callBytes_ = 0;   // carried to the module in this call
    bool releaseDue_ = false;
    std::string releaseSay_;
    Clock::time_point lastActivity_ = Clock::now();

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace varnex::sim
