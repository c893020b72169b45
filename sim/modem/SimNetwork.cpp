/*
 * Builds modems with no module of their own, all routed through this network, and a table of sites
 * keyed by dialled number, each owning a module and its scripted answer. A dial runs RouteDial on
 * a modem's thread; it logs the call and returns a Route whose hooks, Answered and Ended, stamp
 * that log entry later. mutex_ guards sites_ and log_, and the hooks take it themselves, since
 * modems call them after RouteDial has returned. The log lets tests check whether a site was ever
 * in two calls at once.
 */
#include "sim/modem/SimNetwork.h"

#include <stdexcept>
#include <utility>

namespace varnex::sim {

SimNetwork::SimNetwork(std::size_t modems, int lineRate) {
    for (std::size_t i = 0; i < modems; ++i) {
        auto modem = std::make_unique<ModemSimulator>();
        modem->SetLineRate(lineRate);
        // The router captures this, so the network must outlive its modems, which the destructor
        // ensures by clearing them first.
        modem->SetRouter([this, i](const std::string& number) { return RouteDial(i, number); });
        modems_.push_back(std::move(modem));
    }
}

SimNetwork::~SimNetwork() {
    // A modem going down ends its call through the hooks, which need the log
    // and the sites still there.
    modems_.clear();
}

std::vector<std::string> SimNetwork::PortNames() const {
    std::vector<std::string> names;
    for (const auto& modem : modems_) names.push_back(modem->PortName());
    return names;
}

void SimNetwork::SetLineRate(int bitsPerSecond) {
    for (const auto& modem : modems_) modem->SetLineRate(bitsPerSecond);
}

ModuleSimulator& SimNetwork::AddSite(const std::string& number, DialResult answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& entry = sites_[number];
    // A number added twice keeps its first entry and answer; the later call only returns the same
    // module.
    if (!entry) {
        // Held by pointer so the module's address, handed to routes and callers, stays put as
        // sites_ grows.
        entry = std::make_unique<SiteEntry>();
        entry->answer = answer;
    }
    return entry->module;
}

bool SimNetwork::HasSite(const std::string& number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sites_.count(number) != 0;
}

SimNetwork::SiteEntry& SimNetwork::EntryLocked(const std::string& number) {
    auto it = sites_.find(number);
    // An unknown number throws std::out_of_range.
    if (it == sites_.end()) throw std::out_of_range("no site has the number " + number);
    return *it->second;
}

ModuleSimulator& SimNetwork::Site(const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return EntryLocked(number).module;
}

void SimNetwork::SetAnswer(const std::string& number, DialResult answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    EntryLocked(number).answer = answer;
}

void SimNetwork::SetDropAfterBytes(const std::string& number, std::uint64_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    EntryLocked(number).dropAfterBytes = bytes;
}

void SimNetwork::SetPassword(const std::string& number, const std::string& password) {
    // Site releases the lock before returning, so the module's own setter runs outside the network
    // lock.
    Site(number).SetPassword(password);
}

void SimNetwork::ChangeSetting(const std::string& number, const std::string& key, const std::string& value) {
    Site(number).SetParameterValue(key, value);
}

ModemSimulator::Route SimNetwork::RouteDial(std::size_t modem, const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The entry's index is its position in log_, which only grows, so the hooks can find it later.
    const std::size_t index = log_.size();
    Call call;
    call.modem = modem;
    call.number = number;
    call.dialled = Clock::now();
    ModemSimulator::Route route;
    route.answered = [this, index](DialResult outcome) { Answered(index, outcome); };
    // A number nobody has: the network cannot put the call through.
    auto it = sites_.find(number);
    if (it != sites_.end()) {
        SiteEntry& site = *it->second;
        ++site.calls.dials;
        call.known = true;
        call.scripted = site.answer;
        route.result = site.answer;
        route.module = &site.module;
        route.dropAfterBytes = site.dropAfterBytes;
        // Only a known number gets a module and an ended hook; an unknown one keeps the default
        // route, NO CARRIER.
        route.ended = [this, index] { Ended(index); };
    }
    log_.push_back(std::move(call));
    return route;
}

void SimNetwork::Answered(std::size_t index, DialResult outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call& call = log_.at(index);
    call.outcome = outcome;
    call.connected = Clock::now();
    if (outcome == DialResult::Connect) {
        call.up = true;
        // Reached only for known numbers: Connect needs a module, which only a known number
        // supplies.
        ++sites_.at(call.number)->calls.connected;
        return;
    }
    call.ended = call.connected;
    // Marks a dial the site would have taken but whose module was already in another call.
    call.lineBusy = call.known && call.scripted == DialResult::Connect && outcome == DialResult::Busy;
}

void SimNetwork::Ended(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call& call = log_.at(index);
    call.up = false;
    call.ended = Clock::now();
}

SimNetwork::SiteCalls SimNetwork::CallsTo(const std::string& number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sites_.find(number);
    return it == sites_.end() ? SiteCalls{} : it->second->calls;
}

std::vector<SimNetwork::Call> SimNetwork::CallLog() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

// Example: call A to a site connects at 10 and ends at 20; call B to the same number dialled at
// 15, or connecting at 12, makes this true.
bool SimNetwork::AnySiteInTwoCallsAtOnce() const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < log_.size(); ++i) {
        const Call& a = log_[i];
        if (!a.known) continue;
        if (a.lineBusy) return true;
        if (a.outcome != DialResult::Connect) continue;
        // Both ends are stamped under the one lock, the end before the
        // module is let go and the start after it is taken, so calls that
        // merely follow each other never look as if they met.
        for (std::size_t j = 0; j < log_.size(); ++j) {
            const Call& b = log_[j];
            if (j == i || b.number != a.number) continue;
            if (b.dialled > a.connected && b.dialled < a.ended) return true;  // dialled while a was up
            if (b.outcome == DialResult::Connect && b.connected > a.connected && b.connected < a.ended) return true;
        }
    }
    return false;
}

int SimNetwork::CallsUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int up = 0;
    // Counts calls that connected and have not yet ended.
    for (const Call& call : log_) up += call.up ? 1 : 0;
    return up;
}

}  // namespace varnex::sim
