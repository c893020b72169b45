/*
 * Holds the simulated module's parameters, status values, password and login level, and turns the
 * tool's command lines into replies. ReceiveCommandBytes splits input at LF, records each line and
 * passes it to HandleLine. HandleLine acts only on exact query, set, login and password-change
 * forms and answers through Answer, which hands the bytes and a snapshot of the output knobs to
 * the installed sink. Every public method shown takes the one mutex, so the sink and every knob
 * field are read and changed under it. The one-shot knobs are counted down in CountAnswered and
 * take effect on later answers.
 */
#include "sim/ModuleSimulator.h"

#include <algorithm>
#include <utility>

#include "params/Catalogue.h"

// The parameter store, the command handling and the knobs. The log and status
// streams live in ModuleStreams.cpp, the links in Loopbacks.cpp.

namespace varnex::sim {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

// The keys the status page queries over a data call, with values that agree
// with the status records below.
const std::pair<const char*, const char*> kStatusPageValues[] = {
    {"GSMState:RFP", "23"},         {"GSMState:RFPE", "17"},    {"GSMState:UTM", "3d 04:12"},
    {"Version:FW_Version", "1.31"}, {"IO:VBAT", "12345"},       {"SysState:VBATE", "11870"},
    {"IO:DIN1", "1"},               {"IO:DIN2", "0"},           {"IO:REL1", "1"},
    {"IO:REL2", "0"},               {"SysState:TempMain", "23.5"},
};

// Replaces the zero of each status catalogue key named here; the constructor skips names the
// catalogue lacks instead of adding them.
const std::pair<const char*, const char*> kStatusValues[] = {
    {"TPv", "GSM-2"}, {"HWv", "2.0"},   {"FWv", "1.31"},  {"SUTM", "5d 07:41"}, {"RFP", "23"},
    {"RFE", "17"},    {"GUTM", "3d 04:12"}, {"VSU", "12345"}, {"VSE", "11870"}, {"TPS", "21.5"},
    {"TPM", "23.5"},  {"IN1V", "1"},    {"IN2V", "0"},    {"RE1", "1"},     {"RE2", "0"},
};

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}
bool EndsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Order matters: the status-page values overwrite any catalogue default of the same key. The fixed
// status values only overwrite keys the catalogue already has, so statusKeys_ keeps catalogue
// order.
ModuleSimulator::ModuleSimulator() {
    for (const auto& row : ParameterCatalogue()) values_[row.key] = row.defaultValue;
    for (const auto& [key, value] : kStatusPageValues) values_[key] = value;
    values_["Slots:Mainlog"] = "0";
    values_["EVM:New"] = "0";
    for (const auto& row : StatusCatalogue()) {
        statusKeys_.push_back(row.key);
        status_[row.key] = "0";
    }
    for (const auto& [key, value] : kStatusValues)
        if (status_.count(key)) status_[key] = value;
}

// Taking the lock means the sink is never swapped while Answer is calling it; once
// SetSink(nullptr) returns, the old sink gets nothing more.
void ModuleSimulator::SetSink(Sink sink) {
    std::lock_guard<std::mutex> lock(mutex_);
    sink_ = std::move(sink);
}

// Lines are recorded before they are handled, so a line that gets no answer still shows in
// Commands. Several lines in one call are handled in order. Bytes after the last LF wait in
// pending_: "sc A?#\r\nsc B" handles the first line and keeps "sc B".
void ModuleSimulator::ReceiveCommandBytes(const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < length; ++i) {
        pending_.push_back(static_cast<char>(data[i]));
        if (data[i] != static_cast<std::uint8_t>(kLf)) continue;
        std::string line;
        line.swap(pending_);
        // With a limit of 3 and three lines kept, the oldest goes before the new one is added; a
        // limit of 0 keeps everything.
        if (keepCommands_ && commands_.size() == keepCommands_) commands_.pop_front();
        commands_.push_back(line);
        HandleLine(line);
    }
}

void ModuleSimulator::ReceiveStatusBytes(const std::uint8_t* data, std::size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Anything but the single byte 'R' is ignored and not counted.
    if (length != 1 || data[0] != 'R') return;
    ++statusRequests_;
    // The lively state is caught up first so the report carries current values.
    CatchUp(std::chrono::steady_clock::now());
    Answer(Channel::Status, StatusReport());
}

bool ModuleSimulator::KnownKey(const std::string& key) const { return values_.count(key) != 0; }

// Level 0 always shows ":L0 >". The level-nine knob replaces any other level, so a logged-in level
// 2 shows ":L9 >".
std::string ModuleSimulator::Prompt() const {
    if (level_ == 0) return ":L0 >";
    if (levelNine_) return ":L9 >";
    return ":L" + std::to_string(level_) + " >";
}

// Silence or a missing sink swallows the answer, though the caller has already counted it. The
// options are copied from the knobs now, so a later knob change does not alter output already
// made.
void ModuleSimulator::Answer(Channel channel, const std::string& bytes) {
    if (silent_ || !sink_) return;
    OutputOptions options;
    options.latency = latency_;
    options.chunkSize = chunkSize_;
    options.randomChunks = randomChunks_;
    options.corruptEvery = corruptEvery_;
    sink_(channel, bytes, options);
    // The one-shot silence starts only after a command reply goes out, so the reply that used up
    // the count still reaches the tool.
    if (channel == Channel::Command && silenceDue_) {
        silenceDue_ = false;
        silent_ = true;
    }
}

// Both countdowns stop at zero and stay off. Callers build the reply first: with
// SetDropToLevelZeroAfter(2) at level 2, the second answered command still ends ":L2 >", and the
// third gets only ":L0 >".
void ModuleSimulator::CountAnswered() {
    if (dropAfter_ > 0 && --dropAfter_ == 0) level_ = 0;
    if (silentAfter_ > 0 && --silentAfter_ == 0) silenceDue_ = true;
}

// Acts on exactly four forms: sc KEY?# CRLF to query, sc "KEY=VALUE#" CRLF to set, and the
// LF-ended login and password change. Every other line, and any query or set for a key not in
// values_, gets no answer.
void ModuleSimulator::HandleLine(const std::string& line) {
    static const std::string kSc = "sc ";
    static const std::string kCrLf = "\r\n";
    static const std::string kLogin = "set REM:UPW P,";
    static const std::string kChange = "set REM:UPW C,";

    if (StartsWith(line, kSc)) {
        if (!EndsWith(line, kCrLf)) return;
        const std::string body = line.substr(kSc.size(), line.size() - kSc.size() - kCrLf.size());
        // The deaf key loses both its query and its set before anything is counted or changed.
        if (!deafTo_.empty() && (StartsWith(body, deafTo_ + "?") || StartsWith(body, "\"" + deafTo_ + "="))) return;
        // Example, while not lively: "sc IO:DIN1?#\r\n" at level 2 gives key "IO:DIN1" and the
        // reply "IO:DIN1=1\r\n->PASS\r\n:L2 >".
        if (body.size() > 2 && EndsWith(body, "?#") && body.front() != '"') {
            const std::string key = body.substr(0, body.size() - 2);
            if (!KnownKey(key)) return;
            // When not logged in, a known key gets the prompt alone, and that answer is not
            // counted by the knobs.
            if (level_ == 0) {
                Answer(Channel::Command, Prompt());
                return;
            }
            CatchUp(std::chrono::steady_clock::now());
            std::string replyKey = key;
            // The knob swaps both the key named in the reply and the value read; a key that is
            // missing gives an empty value.
            if (!replyForKey_.empty() && replyForKey_ != key) replyKey = replyForKey_;
            auto it = values_.find(replyKey);
            const std::string value = it == values_.end() ? std::string() : it->second;
            const std::string reply = replyKey + "=" + value + "\r\n->PASS\r\n" + Prompt();
            CountAnswered();
            Answer(Channel::Command, reply);
            return;
        }
        // Set: DQ KEY "=" VALUE "#" DQ; the value is taken as it stands.
        if (body.size() < 4 || body.front() != '"' || !EndsWith(body, "#\"")) return;
        // Strips the leading quote and the trailing #": "\"IO:REL1=0#\"" gives "IO:REL1=0". Only
        // the first '=' splits, so a value may itself hold '='.
        const std::string inner = body.substr(1, body.size() - 3);
        const std::size_t eq = inner.find('=');
        if (eq == std::string::npos) return;
        const std::string key = inner.substr(0, eq);
        const std::string value = inner.substr(eq + 1);
        // A set never adds a key; an unknown key gets no answer.
        if (!KnownKey(key)) return;
        if (level_ == 0) {
            Answer(Channel::Command, Prompt());
            return;
        }
        values_[key] = value;
        const std::string reply = "OK\r\n->PASS\r\n" + Prompt();
        CountAnswered();
        Answer(Channel::Command, reply);
        // The log line follows the OK reply; any other EVM:New value is only stored.
        if (key == "EVM:New" && value == "10") Answer(Channel::Log, LogStamp() + "<EVM> (test report sent)" + kCr);
        return;
    }

    // The set commands end in LF alone; a CR before it is a different command.
    if (line.size() >= 2 && line[line.size() - 2] == kCr) return;
    const std::string body = line.substr(0, line.size() - 1);
    if (StartsWith(body, kLogin)) {
        const std::string given = body.substr(kLogin.size());
        // A wrong or empty password logs out rather than keeping the old level, and an empty
        // stored password can never log in.
        level_ = (!given.empty() && given == password_) ? 2 : 0;
        const std::string reply = Prompt();
        CountAnswered();
        Answer(Channel::Command, reply);
        return;
    }
    if (StartsWith(body, kChange)) {
        const std::string rest = body.substr(kChange.size());
        // Only the first comma splits, so the new password may hold commas. A line with no comma
        // gets no answer and leaves the level as it was.
        const std::size_t comma = rest.find(',');
        if (comma == std::string::npos) return;
        const std::string oldPassword = rest.substr(0, comma);
        const std::string newPassword = rest.substr(comma + 1);
        // Any failure, an empty new password included, logs out.
        if (!oldPassword.empty() && oldPassword == password_ && !newPassword.empty()) {
            password_ = newPassword;
            level_ = 2;
        } else {
            level_ = 0;
        }
        const std::string reply = Prompt();
        CountAnswered();
        Answer(Channel::Command, reply);
    }
}

std::string ModuleSimulator::Parameter(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}
bool ModuleSimulator::HasParameter(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.count(key) != 0;
}
void ModuleSimulator::SetParameterValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_[key] = value;
}
std::string ModuleSimulator::StatusValue(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = status_.find(key);
    return it == status_.end() ? std::string() : it->second;
}
void ModuleSimulator::SetStatusValue(const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A new key goes after the catalogue keys, so the key order stays fixed.
    if (!status_.count(key)) statusKeys_.push_back(key);
    status_[key] = value;
}
std::string ModuleSimulator::Password() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return password_;
}
void ModuleSimulator::SetPassword(const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    password_ = password;
}
// The password, the recorded lines and the knobs all stay.
void ModuleSimulator::CallEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    level_ = 0;
}
int ModuleSimulator::Level() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return level_;
}
void ModuleSimulator::SetLevel(int level) {
    std::lock_guard<std::mutex> lock(mutex_);
    level_ = level;
}
std::vector<std::string> ModuleSimulator::Commands() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {commands_.begin(), commands_.end()};
}
// Trims at once to the latest lines; 0 drops nothing from now on.
void ModuleSimulator::KeepCommands(std::size_t latest) {
    std::lock_guard<std::mutex> lock(mutex_);
    keepCommands_ = latest;
    while (latest && commands_.size() > latest) commands_.pop_front();
}
int ModuleSimulator::StatusRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusRequests_;
}

void ModuleSimulator::SetLatency(std::chrono::milliseconds latency) {
    std::lock_guard<std::mutex> lock(mutex_);
    latency_ = latency;
}
std::chrono::milliseconds ModuleSimulator::Latency() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return latency_;
}
// Cancels a silence already due from an earlier count, but does not end a silence already in
// force.
void ModuleSimulator::SetSilentAfter(int answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfter_ = answers;
    silenceDue_ = false;
}

void ModuleSimulator::SetDeafTo(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    deafTo_ = key;
}

void ModuleSimulator::SetSilent(bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}
void ModuleSimulator::SetDropToLevelZeroAfter(int commands) {
    std::lock_guard<std::mutex> lock(mutex_);
    dropAfter_ = commands;
}
void ModuleSimulator::SetLevelNinePrompt(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    levelNine_ = on;
}
void ModuleSimulator::SetReplyForKey(const std::string& otherKey) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyForKey_ = otherKey;
}
void ModuleSimulator::SetChunking(std::size_t size, bool random) {
    std::lock_guard<std::mutex> lock(mutex_);
    chunkSize_ = size;
    randomChunks_ = random;
}
std::size_t ModuleSimulator::ChunkSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return chunkSize_;
}
bool ModuleSimulator::RandomChunks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return randomChunks_;
}
void ModuleSimulator::SetCorruptEveryNthFrame(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    corruptEvery_ = n;
}
int ModuleSimulator::CorruptEveryNthFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return corruptEvery_;
}
void ModuleSimulator::SetUnplugAfterReports(int reports) {
    std::lock_guard<std::mutex> lock(mutex_);
    unplugAfter_ = reports;
}
// With 3, the third call returns true; later calls return false until the knob is set again.
bool ModuleSimulator::TakeReport() {
    std::lock_guard<std::mutex> lock(mutex_);
    return unplugAfter_ > 0 && --unplugAfter_ == 0;
}
// The first routine line is due one interval after this call, not at once.
void ModuleSimulator::SetLogInterval(std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    logInterval_ = interval;
    nextLog_ = std::chrono::steady_clock::now() + interval;
}
std::chrono::milliseconds ModuleSimulator::LogInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logInterval_;
}
void ModuleSimulator::SetStatusReportInterval(std::chrono::milliseconds interval) {
    std::lock_guard<std::mutex> lock(mutex_);
    // As with the log interval, the schedule restarts from now.
    statusInterval_ = interval;
    nextStatus_ = std::chrono::steady_clock::now() + interval;
}
std::chrono::milliseconds ModuleSimulator::StatusReportInterval() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusInterval_;
}

}  // namespace varnex::sim
