#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ModuleSimulator.h"
#include "sim/modem/ModemSimulator.h"

namespace varnex::sim {

// A GSM network in a box: a bank of modems, each on a pseudo-terminal of its
// own, and the sites they can dial, each a module of its own behind its phone
// number. Any modem reaches any site; a site is one line, so while one modem
// is in a call to it another modem dialling it hears BUSY. Every dial is
// logged (which modem, which number, what it came to, when it started and
// ended), so a test can tell how a caller spread its calls over the modems.
// All methods may be called from any thread.
class SimNetwork {
public:
    using DialResult = ModemSimulator::DialResult;
    using Clock = std::chrono::steady_clock;

    struct SiteCalls {
        int dials = 0;      // every dial of the number, whatever it came to
        int connected = 0;  // the calls that reached the module
    };

    struct Call {
        std::size_t modem = 0;  // index of the modem that placed it
        std::string number;
        bool known = false;                           // the number is a site's
        DialResult scripted = DialResult::NoCarrier;  // what the site was set to answer
        DialResult outcome = DialResult::NoCarrier;   // what the caller heard
        bool lineBusy = false;  // BUSY because the site was in another call
        bool up = false;        // connected and not yet over
        Clock::time_point dialled;    // the ATD
        // The CONNECT, or the answer of a call that never connected.
        Clock::time_point connected;
        // Hang-up or drop; == connected for a call that never connected,
        // max() while up (or while the dial is still being answered).
        Clock::time_point ended = Clock::time_point::max();
    };

    // `modems` modems at `lineRate` bit/s (0 = as fast as the pty goes).
    explicit SimNetwork(std::size_t modems, int lineRate = 9600);
    ~SimNetwork();
    SimNetwork(const SimNetwork&) = delete;
    SimNetwork& operator=(const SimNetwork&) = delete;

    // The modems, in order; a port name is empty where no pseudo-terminal
    // could be made.
    std::size_t ModemCount() const { return modems_.size(); }
    std::vector<std::string> PortNames() const;
    ModemSimulator& Modem(std::size_t index) { return *modems_.at(index); }
    void SetLineRate(int bitsPerSecond);  // every modem's

    // A site behind `number` (replacing none: a number added twice keeps its
    // first module), answering as `answer` says. Its module starts with the
    // catalogue's defaults and the password "7402".
    ModuleSimulator& AddSite(const std::string& number, DialResult answer = DialResult::Connect);
    bool HasSite(const std::string& number) const;
    // The site's module, to set up or to look at; throws std::out_of_range
    // for a number that is no site's.
    ModuleSimulator& Site(const std::string& number);

    // Scripted behaviour, each from the next dial on.
    void SetAnswer(const std::string& number, DialResult answer);
    // Every connected call to the site is lost once this many bytes of it
    // have reached the module (a call lost mid-verify); 0 = never.
    void SetDropAfterBytes(const std::string& number, std::uint64_t bytes);
    // The module's password, so a caller with another one is refused.
    void SetPassword(const std::string& number, const std::string& password);
    // A setting changed on site, behind the caller's back.
    void ChangeSetting(const std::string& number, const std::string& key, const std::string& value);

    // What happened.
    SiteCalls CallsTo(const std::string& number) const;
    std::vector<Call> CallLog() const;  // in the order dialled
    // True when a site was ever dialled while in a call, or two calls to it
    // were ever up at once.
    bool AnySiteInTwoCallsAtOnce() const;
    int CallsUp() const;  // connected calls not yet over

private:
    struct SiteEntry {
        ModuleSimulator module;
        DialResult answer = DialResult::Connect;
        std::uint64_t dropAfterBytes = 0;
        SiteCalls calls;
    };

    ModemSimulator::Route RouteDial(std::size_t modem, const std::string& number);
    void Answered(std::size_t call, DialResult outcome);
    void Ended(std::size_t call);
    SiteEntry& EntryLocked(const std::string& number);

    mutable std::mutex mutex_;
    std::map<std::string, std::unique_ptr<SiteEntry>> sites_;  // entries never move nor go
    std::vector<Call> log_;  // a call's hooks find their record by its index
    // Made last, gone first: their calls' hooks reach into the above.
    std::vector<std::unique_ptr<ModemSimulator>> modems_;
};

}  // namespace varnex::sim
