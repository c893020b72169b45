/*
 * Simulates a dial-up modem on a pseudo-terminal, with one background thread per modem doing the
 * work. Public calls and module output only queue bytes or requests under mutex_ and wake the
 * thread through a self-pipe. Run reads the pty into in_, Step paces in_ and out_ byte by byte at
 * the line rate, HandleByte splits command-mode lines from data-mode bytes, and ExecuteLine
 * answers AT commands. Work that reaches into a router or another module (FinishDial,
 * FinishRelease) runs on the thread without the lock, while Holding() stalls input until it
 * completes. A process-wide claim set keeps each module in at most one routed call across all
 * modems.
 */
#include "sim/modem/ModemSimulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

namespace varnex::sim {
namespace {

constexpr std::size_t kLineLimit = 256;  // a modem's command buffer; the rest of a longer line is dropped

// The modules in a routed call, whichever modem holds them: one line each.
std::mutex& ClaimsMutex() {
    // Function-local statics are built on first use, thread-safely since C++11, so every modem in
    // the process shares this one mutex and set.
    static std::mutex mutex;
    return mutex;
}
std::set<const ModuleSimulator*>& Claims() {
    static std::set<const ModuleSimulator*> claims;
    return claims;
}
// False when the module is already in the set, that is, in some modem's call; FinishDial turns
// that into Busy. Each successful Claim is matched by one Unclaim in FinishRelease.
bool Claim(const ModuleSimulator* module) {
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    return Claims().insert(module).second;
}
void Unclaim(const ModuleSimulator* module) {
    std::lock_guard<std::mutex> lock(ClaimsMutex());
    Claims().erase(module);
}

}  // namespace

ModemSimulator::ModemSimulator(ModuleSimulator& module) : module_(&module) {
    // The sink may run on any thread the module produces output on, hence the lock; output is
    // dropped outside data mode, while silent, and while a routed call owns the line, since then
    // the routed module's own sink feeds out_.
    module_->SetSink([this](Channel channel, const std::string& bytes, const OutputOptions& options) {
        // A data call has no status or log channel.
        if (channel != Channel::Command) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (mode_ != Mode::Data || silent_ || callModule_) return;
        fromModule_ += bytes.size();
        // The module's latency goes into notBefore, so Due holds the chunk back that long before
        // pacing starts.
        out_.push_back({bytes, 0, Clock::now() + options.latency, true});
        Wake();
    });
    // Started only after the sink is set; the thread runs Run at once.
    Start();
}

ModemSimulator::ModemSimulator() : module_(nullptr) { Start(); }

void ModemSimulator::Start() {
    // Called before the thread exists, so no lock is needed yet.
    OpenPty();
    int pipeFds[2];
    // If pipe2 fails both ends stay -1: Wake then does nothing and Run relies on its 5 ms poll
    // timeout.
    if (pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = pipeFds[0];
        wakeWrite_ = pipeFds[1];
    }
    // Started even without a port: a later Replug may bring one.
    thread_ = std::thread([this] { Run(); });
}

void ModemSimulator::OpenPty() {
    portName_.clear();
    // Non-blocking, so the reads in Run and writes in Step never stall the thread.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    char name[128] = {};
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0 && ptsname_r(master_, name, sizeof name) == 0) {
        // Our own open of the slave keeps the terminal alive between the tool's opens and lets us
        // set its mode.
        slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave_ >= 0) {
            // Raw until the tool sets the line up itself: a cooked terminal
            // would echo the modem's answers back to it.
            termios t{};
            tcgetattr(slave_, &t);
            cfmakeraw(&t);
            tcsetattr(slave_, TCSANOW, &t);
            portName_ = name;
        }
    }
    // On any failure the half-made port is torn down, leaving master_ at -1 and portName_ empty;
    // only once a new port is open is the previous unplugged slave let go.
    if (portName_.empty()) ClosePty();
    else if (unpluggedSlave_ >= 0) {
        ::close(unpluggedSlave_);
        unpluggedSlave_ = -1;
    }
}

void ModemSimulator::ClosePty() {
    // Closing the master hangs up every open handle of the slave and removes
    // its name; the slave kept open keeps its number from being reused.
    if (master_ >= 0) ::close(master_);
    master_ = -1;
    if (slave_ >= 0) {
        // Only the latest unplugged slave is kept; an older one is closed here.
        if (unpluggedSlave_ >= 0) ::close(unpluggedSlave_);
        unpluggedSlave_ = slave_;
        slave_ = -1;
    }
    // A modem without power: no call, nothing half heard or half sent.
    if (callModule_ && !releaseDue_) EndRoutedCall("");
    releaseSay_.clear();
    mode_ = Mode::Idle;
    plusHeld_ = 0;
    swallowLf_ = false;
    line_.clear();
    in_.clear();
    out_.clear();
    unwritten_.clear();
    forModule_.clear();
    // With the line-free times at the epoch, the next byte is due one byte time after its own
    // notBefore, not after traffic from the old port.
    inLineFree_ = outLineFree_ = Clock::time_point{};
    lastActivity_ = Clock::now();
}

void ModemSimulator::ApplyPortChanges() {
    if (portChanges_.empty()) return;
    // Queued changes are applied in order, so Unplug then Replug ends with a fresh port; each one
    // bumps portChangesDone_, so every ChangePort waiter can tell its ticket is through even when
    // several are applied in one batch.
    while (!portChanges_.empty()) {
        const PortChange change = portChanges_.front();
        portChanges_.pop_front();
        ClosePty();
        if (change == PortChange::Replug) {
            OpenPty();
            echo_ = true;
        }
        ++portChangesDone_;
    }
    portChanged_.notify_all();
}

void ModemSimulator::ChangePort(PortChange change) {
    std::unique_lock<std::mutex> lock(mutex_);
    portChanges_.push_back(change);
    // Tickets are handed out in order under the lock: a caller holding ticket 3 returns once
    // portChangesDone_ reaches 3.
    const std::uint64_t ticket = ++portChangesAsked_;
    // On the modem's own thread waiting would never end, since that thread is the one that applies
    // changes; it applies them directly and returns without waiting for a release.
    if (std::this_thread::get_id() == thread_.get_id()) {
        ApplyPortChanges();
        return;
    }
    // Woken so Run applies the change now; FinishRelease notifies portChanged_ too, so the wait
    // also ends when the module is let go.
    Wake();
    // A call the change ended is over once its module is let go.
    portChanged_.wait(lock, [&] { return portChangesDone_ >= ticket && !releaseDue_; });
}

void ModemSimulator::Unplug() { ChangePort(PortChange::Unplug); }
void ModemSimulator::Replug() { ChangePort(PortChange::Replug); }

bool ModemSimulator::Plugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A port exists exactly while master_ is open; after a Replug whose pty could not be made this
    // is false.
    return master_ >= 0;
}

std::string ModemSimulator::PortName() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return portName_;
}

ModemSimulator::~ModemSimulator() {
    // Detaching the sink first stops the module calling into a modem being torn down; stop_ is
    // atomic, so Run sees it without the lock.
    if (module_) module_->SetSink(nullptr);
    stop_ = true;
    Wake();
    if (thread_.joinable()) thread_.join();
    // The thread is gone, so the lock guards nothing the release needs.
    if (callModule_) {
        // A release not yet begun is started with nothing to say, so FinishRelease runs the ended
        // hook and unclaims the module here on this thread.
        if (!releaseDue_) {
            std::lock_guard<std::mutex> lock(mutex_);
            EndRoutedCall("");
        }
        FinishRelease();
    }
    for (int fd : {slave_, master_, unpluggedSlave_, wakeRead_, wakeWrite_})
        if (fd >= 0) ::close(fd);
}

void ModemSimulator::Wake() {
    // The pipe is non-blocking: a write that finds it full fails, but a full pipe already means
    // the thread will wake.
    if (wakeWrite_ < 0) return;
    const char c = 1;
    (void)!::write(wakeWrite_, &c, 1);
}

ModemSimulator::Clock::duration ModemSimulator::ByteTime() const {
    // A rate of zero or below means no pacing at all.
    if (lineRate_ <= 0) return Clock::duration::zero();
    // Start bit, eight data bits, stop bit.
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(10'000'000'000LL / lineRate_));
}

// One pass: apply port changes and work out the sleep, poll the port and the wake pipe, read what
// the tool wrote, let Step move due bytes, then deliver data to the module and finish any release
// or dial outside the lock.
void ModemSimulator::Run() {
    char buffer[4096];
    while (!stop_) {
        // At most 5 ms between passes, even with nothing due.
        Clock::duration wait = std::chrono::milliseconds(5);
        int master;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ApplyPortChanges();
            master = master_;
            const auto now = Clock::now();
            auto next = now + wait;
            if (!in_.empty()) next = std::min(next, Due(in_.front(), inLineFree_));
            if (!out_.empty()) next = std::min(next, Due(out_.front(), outLineFree_));
            // Output the pty would not take is retried every millisecond.
            if (!unwritten_.empty()) next = std::min(next, now + std::chrono::milliseconds(1));
            // Due times already past give a zero wait, so ppoll returns at once.
            wait = std::max(next - now, Clock::duration::zero());
        }
        // Without a port the descriptor is -1, which poll passes over.
        pollfd fds[2] = {{master, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // tv_sec stays 0 because wait never exceeds 5 ms.
        const timespec ts{0, static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count())};
        (void)::ppoll(fds, wakeRead_ >= 0 ? 2 : 1, &ts, nullptr);
        if (fds[1].revents & POLLIN)
            while (::read(wakeRead_, buffer, sizeof buffer) > 0) {}
        if (fds[0].revents & POLLIN) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Set before the read so QuietFor never reports quiet between the poll and the
                // queuing of what was read.
                busy_ = true;
            }
            // Read outside the lock through a copy of master_; only this thread closes it, in
            // ApplyPortChanges, so the copy stays valid here.
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            std::lock_guard<std::mutex> lock(mutex_);
            if (n > 0) {
                received_.append(buffer, static_cast<std::size_t>(n));
                // Due from now and paced, so the modem hears the tool at the line rate rather than
                // as fast as it wrote.
                in_.push_back({std::string(buffer, static_cast<std::size_t>(n)), 0, Clock::now(), true});
            }
            busy_ = false;
            lastActivity_ = Clock::now();
        }
        std::string forModule;
        ModuleSimulator* target = nullptr;
        bool release = false, dial = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            Step(Clock::now());
            // During a routed call the data goes to the call's module, otherwise to the modem's
            // own, which may be null.
            target = callModule_ ? callModule_ : module_;
            if (!forModule_.empty()) {
                forModule.swap(forModule_);
                busy_ = true;
            }
            release = releaseDue_;
            dial = dialDue_;
        }
        if (!forModule.empty()) {
            // Not under our lock: the module answers through the sink, which takes it.
            if (target)
                target->ReceiveCommandBytes(reinterpret_cast<const std::uint8_t*>(forModule.data()), forModule.size());
            std::lock_guard<std::mutex> lock(mutex_);
            busy_ = false;
            lastActivity_ = Clock::now();
        }
        // After the bytes above: a call dropped after N bytes still carries those N.
        if (release) FinishRelease();
        // A release comes before a dial in the same pass.
        if (dial) FinishDial();
    }
}

void ModemSimulator::EndRoutedCall(const std::string& say) {
    // Only marks the call for release; going Idle at once makes both sinks drop any further module
    // output.
    mode_ = Mode::Idle;
    plusHeld_ = 0;
    releaseDue_ = true;
    releaseSay_ = say;
    Wake();
}

void ModemSimulator::FinishRelease() {
    ModuleSimulator* module;
    std::function<void()> ended;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        module = callModule_;
        // The route is moved out and reset under the lock, so the ended hook runs once per call.
        ended = std::move(callRoute_.ended);
        callRoute_ = Route{};
    }
    if (ended) ended();
    if (module) {
        // The sink is cleared before the module is unclaimed, so once another modem may claim it,
        // its output can no longer reach this one.
        module->SetSink(nullptr);
        module->CallEnded();
        Unclaim(module);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    callModule_ = nullptr;
    releaseDue_ = false;
    // Said only now, so that whoever hears it may dial the module at once.
    if (!releaseSay_.empty() && !silent_) Respond(releaseSay_);
    releaseSay_.clear();
    lastActivity_ = Clock::now();
    // Wakes ChangePort callers waiting for releaseDue_ to clear.
    portChanged_.notify_all();
}

void ModemSimulator::FinishDial() {
    Router router;
    std::string number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        router = router_;
        number = dialNumber_;
    }
    // An empty router, cleared since the dial, gives the default Route, which is NO CARRIER.
    Route route = router ? router(number) : Route{};
    DialResult outcome = route.result;
    if (outcome == DialResult::Connect) {
        if (!route.module) outcome = DialResult::NoCarrier;
        else if (!Claim(route.module)) outcome = DialResult::Busy;
    }
    std::uint64_t serial = 0;
    if (outcome == DialResult::Connect) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Each connected call gets a new serial; a sink holding an older one drops its output,
            // so it cannot leak into a later call.
            serial = ++callSerial_;
        }
        route.module->SetSink([this, serial](Channel channel, const std::string& bytes, const OutputOptions& options) {
            if (channel != Channel::Command) return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (mode_ != Mode::Data || silent_ || serial != callSerial_) return;
            fromModule_ += bytes.size();
            out_.push_back({bytes, 0, Clock::now() + options.latency, true});
            Wake();
        });
    }
    // Told before the tool hears it, so the call's record starts before anything it does.
    if (route.answered) route.answered(outcome);
    std::lock_guard<std::mutex> lock(mutex_);
    dialDue_ = false;
    lastActivity_ = Clock::now();
    // The mode change and the answer happen under one lock, so the tool cannot send data before
    // the modem is in data mode.
    switch (outcome) {
        case DialResult::Connect:
            callModule_ = route.module;
            callRoute_ = std::move(route);
            callBytes_ = 0;
            Respond("CONNECT " + std::to_string(connectSpeed_));
            mode_ = Mode::Data;
            swallowLf_ = true;
            break;
        case DialResult::Busy: Respond("BUSY"); break;
        case DialResult::NoCarrier: Respond("NO CARRIER"); break;
        case DialResult::NoAnswer: Respond("NO ANSWER"); break;
    }
}

// A byte is across once its ten bits have been sent, one after the other.
ModemSimulator::Clock::time_point ModemSimulator::Due(const Chunk& chunk, Clock::time_point lineFree) const {
    // Example: notBefore at t and the line last free at t+2 ms give a paced byte at 9600 bit/s due
    // at about t+3.04 ms; an unpaced chunk is due at the later of the two.
    return std::max(chunk.notBefore, lineFree) + (chunk.paced ? ByteTime() : Clock::duration::zero());
}

void ModemSimulator::Step(Clock::time_point now) {
    // Input stops while Holding, so bytes sent after an ATD wait until its answer is out.
    while (!in_.empty() && !Holding()) {
        Chunk& chunk = in_.front();
        const auto due = Due(chunk, inLineFree_);
        if (due > now) break;
        const auto b = static_cast<std::uint8_t>(chunk.bytes[chunk.pos++]);
        // The line is busy up to this byte's due time, so the next byte is due one ByteTime later.
        inLineFree_ = due;
        if (chunk.pos == chunk.bytes.size()) in_.pop_front();
        HandleByte(b);
    }
    while (!out_.empty()) {
        Chunk& chunk = out_.front();
        const auto due = Due(chunk, outLineFree_);
        if (due > now) break;
        unwritten_.push_back(chunk.bytes[chunk.pos++]);
        outLineFree_ = due;
        if (chunk.pos == chunk.bytes.size()) out_.pop_front();
    }
    if (master_ < 0) unwritten_.clear();  // no cable: what the modem says goes nowhere
    if (!unwritten_.empty()) {
        // Non-blocking: whatever the pty does not accept stays in unwritten_ for a later pass.
        const ssize_t n = ::write(master_, unwritten_.data(), unwritten_.size());
        if (n > 0) {
            unwritten_.erase(0, static_cast<std::size_t>(n));
            lastActivity_ = Clock::now();
        }
    }
}

void ModemSimulator::Emit(const std::string& bytes) {
    out_.push_back({bytes, 0, Clock::now(), true});
}

// Framed with CR LF on both sides: "OK" goes out as six bytes.
void ModemSimulator::Respond(const std::string& text) { Emit("\r\n" + text + "\r\n"); }

void ModemSimulator::HandleByte(std::uint8_t b) {
    if (mode_ == Mode::Data) {
        // The LF that ends the tool's ATD line is the dial command's, not data.
        if (swallowLf_) {
            swallowLf_ = false;
            if (b == '\n') return;
        }
        // Pluses are counted here too and taken back when they form the escape.
        ++toModule_;
        // Hold back pluses until it is clear whether they are the escape.
        if (b == '+') {
            // Only three in a row escape: "++x" carries "++x" to the module, "+++" carries
            // nothing.
            if (++plusHeld_ == 3) {
                plusHeld_ = 0;
                toModule_ -= 3;
                mode_ = Mode::OnlineCommand;
                if (!silent_) Respond("OK");
            }
            return;
        }
        std::string carried(static_cast<std::size_t>(plusHeld_), '+');
        plusHeld_ = 0;
        carried.push_back(static_cast<char>(b));
        // With dropAfterBytes 10, callBytes_ 9 and carried "++a", one "+" is passed on, callBytes_
        // becomes 10 and the call ends with NO CARRIER.
        const std::uint64_t dropAt = callModule_ ? callRoute_.dropAfterBytes : 0;
        if (dropAt > 0 && callBytes_ + carried.size() >= dropAt) {
            carried.resize(static_cast<std::size_t>(dropAt - callBytes_));
            forModule_ += carried;
            callBytes_ = dropAt;
            EndRoutedCall("NO CARRIER");
            return;
        }
        callBytes_ += carried.size();
        forModule_ += carried;
        return;
    }
    // A silent modem still records the bytes in Received but never answers; in command mode LF is
    // ignored and CR ends the line.
    if (silent_ || b == '\n') return;
    if (echo_) Emit(std::string(1, static_cast<char>(b)));
    if (b == '\r') {
        std::string line;
        line.swap(line_);
        ExecuteLine(line);
        return;
    }
    // Bytes past the limit are dropped, but the line still runs when its CR comes.
    if (line_.size() < kLineLimit) line_.push_back(static_cast<char>(b));
}

void ModemSimulator::ExecuteLine(const std::string& line) {
    // What comes before "AT" is noise (an escape sent in command mode, say).
    const std::size_t at = line.find("AT");
    if (at == std::string::npos) return;
    // Recorded before it is recognised, so unknown commands appear in Commands too.
    commands_.push_back(line.substr(at));
    // Matched exactly: "AT E1" leaves " E1" and gets ERROR, while "ate1" holds no "AT" and gets no
    // answer at all.
    const std::string command = line.substr(at + 2);
    // True in data and online command mode; an ATD then falls through to ERROR.
    const bool callUp = mode_ != Mode::Idle;
    if (command.empty() || command == "&D0" || command == "+IFC=0,0") {
        Respond("OK");
    } else if (command == "E0" || command == "E1") {
        echo_ = command == "E1";
        Respond("OK");
    } else if (command == "H" || command == "H0") {
        // A routed hang-up answers OK only after the module is let go.
        if (callModule_) {
            EndRoutedCall("OK");
            return;
        }
        mode_ = Mode::Idle;
        plusHeld_ = 0;
        Respond("OK");
    } else if (command == "+CPIN?") {
        switch (sim_) {
            case SimCard::Ready: Respond("+CPIN: READY"); Respond("OK"); break;
            case SimCard::PinRequired: Respond("+CPIN: SIM PIN"); Respond("ERROR"); break;
            case SimCard::Missing: Respond("+CME ERROR: SIM not inserted"); break;
        }
    } else if (command.size() > 1 && command[0] == 'D' && !callUp) {
        dialled_ = command.substr(1);
        // The answer waits for FinishDial; Holding stops further input meanwhile.
        if (router_) {
            // Routed on the simulator's thread, outside the lock: the router
            // and the module have locks of their own.
            dialDue_ = true;
            dialNumber_ = dialled_;
            Wake();
            return;
        }
        if (!module_) {
            Respond("NO CARRIER");
            return;
        }
        // Unrouted: the modem's own module is reached whatever number was dialled, with the answer
        // from SetDialResult.
        switch (dialResult_) {
            case DialResult::Connect:
                Respond("CONNECT " + std::to_string(connectSpeed_));
                mode_ = Mode::Data;
                swallowLf_ = true;
                break;
            case DialResult::Busy: Respond("BUSY"); break;
            case DialResult::NoCarrier: Respond("NO CARRIER"); break;
            case DialResult::NoAnswer: Respond("NO ANSWER"); break;
        }
    } else if (command == "O" && mode_ == Mode::OnlineCommand) {
        Respond("CONNECT " + std::to_string(connectSpeed_));
        mode_ = Mode::Data;
        swallowLf_ = true;
    } else {
        Respond("ERROR");
    }
}

void ModemSimulator::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}
void ModemSimulator::SetSimCard(SimCard card) {
    std::lock_guard<std::mutex> lock(mutex_);
    sim_ = card;
}
void ModemSimulator::SetDialResult(DialResult result) {
    std::lock_guard<std::mutex> lock(mutex_);
    dialResult_ = result;
}
void ModemSimulator::SetRouter(Router router) {
    std::lock_guard<std::mutex> lock(mutex_);
    router_ = std::move(router);
}
void ModemSimulator::SetConnectSpeed(int bitsPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    connectSpeed_ = bitsPerSecond;
}
void ModemSimulator::SetLineRate(int bitsPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read by every later Due, so it also changes the pace of bytes already queued.
    lineRate_ = bitsPerSecond;
}

void ModemSimulator::DropCall() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (mode_ == Mode::Idle) return;
    // A routed call ends through the release; an unrouted one simply returns to command mode here.
    if (callModule_) {
        EndRoutedCall("NO CARRIER");
        return;
    }
    mode_ = Mode::Idle;
    plusHeld_ = 0;
    if (!silent_) Respond("NO CARRIER");
    Wake();
}

void ModemSimulator::SendToTool(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Not paced and sent even when silent; still queued behind earlier output in out_.
    out_.push_back({bytes, 0, Clock::now(), false});
    Wake();
}

std::string ModemSimulator::Received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}
std::vector<std::string> ModemSimulator::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return commands_;
}
bool ModemSimulator::InCall() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_ != Mode::Idle;
}
bool ModemSimulator::DataMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_ == Mode::Data;
}
bool ModemSimulator::Echo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return echo_;
}
std::string ModemSimulator::DialledNumber() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialled_;
}
std::uint64_t ModemSimulator::CallBytesToModule() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return toModule_;
}
std::uint64_t ModemSimulator::CallBytesFromModule() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return fromModule_;
}

ModemSimulator::Clock::duration ModemSimulator::QuietFor() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int unread = 0;
    // FIONREAD on the master counts bytes the tool wrote that Run has not read; with no port the
    // ioctl fails and counts as none.
    if (ioctl(master_, FIONREAD, &unread) != 0) unread = 0;
    if (busy_ || Holding() || unread > 0 || !in_.empty() || !out_.empty() || !unwritten_.empty() || !forModule_.empty())
        return Clock::duration::zero();
    return Clock::now() - lastActivity_;
}

}  // namespace varnex::sim
