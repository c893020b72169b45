/*
 * Drives ModuleSimulator through the paths a tool reaches it by: a framed USB loopback with
 * command, status and log slots; an unframed loopback standing for a modem data call; direct calls
 * with Advance for lively mode; and the simulated HID device. Collector gathers what a slot or
 * link delivers under a mutex and wakes waiters through a condition variable. Tests therefore wait
 * with timeouts for what must come, and show that something does not come by a short wait that
 * stays empty. Exchange clears the command text, sends, and waits until the text ends in a prompt,
 * so each reply is compared whole.
 */
#include "sim/ModuleSimulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/Connection.h"
#include "params/Catalogue.h"
#include "params/Streams.h"
#include "sim/SimulatedHidBackend.h"

namespace varnex::sim {
namespace {

using namespace std::chrono_literals;

// Collects what a tool-side channel delivers and lets the test wait for it.
class Collector {
public:
    // Each delivery reaches Callback with this Collector as owner; Connection() gives the listener
    // to register with a slot or link.
    Collector() : connection_(this, &Collector::Callback) {}
    ResponseConnection* Connection() { return &connection_; }

    // True once the collected text satisfies `done`; false after `timeout`.
    template <typename Pred>
    bool WaitUntil(Pred done, std::chrono::milliseconds timeout = 3000ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate is checked before waiting and after each wake, so text that is already
        // there counts; at the timeout the predicate's own result is returned.
        return changed_.wait_for(lock, timeout, [&] { return done(text_); });
    }
    bool WaitFor(const std::string& needle, std::chrono::milliseconds timeout = 3000ms) {
        return WaitUntil([&](const std::string& t) { return t.find(needle) != std::string::npos; }, timeout);
    }
    // Waits briefly for anything at all; used where nothing must come.
    bool AnythingWithin(std::chrono::milliseconds timeout = 100ms) {
        // Passing this shows only that nothing arrived within the window, 100 ms by default.
        return WaitUntil([](const std::string& t) { return !t.empty(); }, timeout);
    }
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.clear();
    }

private:
    // Appends under the lock and notifies after releasing it, so a woken waiter can take the mutex
    // at once.
    static void Callback(void* owner, const std::uint8_t* data, std::size_t length) {
        auto* self = static_cast<Collector*>(owner);
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->text_.append(reinterpret_cast<const char*>(data), length);
        }
        self->changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    ResponseConnection connection_;
};

// Records the size of every piece the link hands to the tool.
class PieceCounter : public Connection {
public:
    bool IsOpen() override { return true; }
    void Write(const std::uint8_t*, std::size_t) override {}
    void WriteString(const std::string&) override {}
    bool Open() override { return true; }
    void Close() override {}
    std::string Name() override { return "count"; }
    // Only the length of each piece is kept; this listener is registered on the link only by the
    // chunking test.
    void OnReceive(const std::uint8_t*, std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.push_back(length);
    }
    std::vector<std::size_t> Sizes() {
        std::lock_guard<std::mutex> lock(mutex);
        return sizes;
    }
    std::mutex mutex;
    std::vector<std::size_t> sizes;
};

// The catalogue's first row serves as the known key and default throughout.
const std::string& FirstKey() { return ParameterCatalogue().front().key; }
const std::string& FirstDefault() { return ParameterCatalogue().front().defaultValue; }
std::string Query(const std::string& key) { return "sc " + key + "?#\r\n"; }
// Set("K", "1") gives `sc "K=1#"` followed by CR LF: key, value and # all inside the quotes.
std::string Set(const std::string& key, const std::string& value) {
    return "sc \"" + key + "=" + value + "#\"\r\n";
}
// For key K and value 5: "K=5", CR LF, "->PASS", CR LF, then the prompt.
std::string QueryReply(const std::string& key, const std::string& value, const std::string& prompt = ":L2 >") {
    return key + "=" + value + "\r\n->PASS\r\n" + prompt;
}
const std::string kSetReply = "OK\r\n->PASS\r\n:L2 >";

// The tool's USB chain, built as the main window builds it.
class SimUsb : public ::testing::Test {
protected:
    // Channel 2 carries commands, 4 status and 3 the log; each slot gets its own Collector, so a
    // test can tell which channel a reply came on.
    SimUsb() {
        link = std::make_unique<FramedLoopback>(module);
        commands.reset(link->CreateSlot(2));
        status.reset(link->CreateSlot(4));
        log.reset(link->CreateSlot(3));
        commands->receiveListeners.Add(commandText.Connection());
        status->receiveListeners.Add(statusText.Connection());
        log->receiveListeners.Add(logText.Connection());
    }
    ~SimUsb() override {
        // `pieces` is destroyed first among the members, so it is removed while the link still
        // exists.
        link->Stop();  // no delivery may run while the chain comes down
        link->receiveListeners.Remove(&pieces);
    }

    void Send(const std::string& text) { commands->WriteString(text); }
    // Sends and waits for the reply to end in a prompt; returns the reply.
    std::string Exchange(const std::string& text) {
        commandText.Clear();
        Send(text);
        // The wait ends once the last five characters start ":L" and end " >", so any
        // one-character level prompt, such as ":L0 >" or ":L9 >", finishes it. Without a reply the
        // expectation fails, but the text collected so far is still returned.
        EXPECT_TRUE(commandText.WaitUntil([](const std::string& t) {
            return t.size() >= 5 && t.compare(t.size() - 5, 2, ":L") == 0 && t.compare(t.size() - 2, 2, " >") == 0;
        })) << "no reply to " << text;
        return commandText.Text();
    }
    // The level-2 password; a successful login is answered with the prompt alone.
    void LogIn() { ASSERT_EQ(Exchange("set REM:UPW P,7402\n"), ":L2 >"); }

    ModuleSimulator module;
    std::unique_ptr<FramedLoopback> link;
    std::unique_ptr<Slot> commands, status, log;
    Collector commandText, statusText, logText;
    PieceCounter pieces;
};

TEST_F(SimUsb, NearMissCommandsGetNoAnswerAndChangeNothing) {
    const std::string k = FirstKey();
    std::string lower = k;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"query without CR", "sc " + k + "?#\n"},
        {"query with doubled CR", "sc " + k + "?#\r\r\n"},
        {"query with two blanks", "sc  " + k + "?#\r\n"},
        {"query with blank before ?", "sc " + k + " ?#\r\n"},
        {"query with trailing blank", "sc " + k + "?# \r\n"},
        {"query without #", "sc " + k + "?\r\n"},
        {"query in quotes", "sc \"" + k + "?#\"\r\n"},
        {"query for unknown key", "sc NO:SUCH.KEY?#\r\n"},
        {"query for key in lower case", "sc " + lower + "?#\r\n"},
        {"query in upper case", "SC " + k + "?#\r\n"},
        {"set without quotes", "sc " + k + "=1#\r\n"},
        {"set with # outside the quotes", "sc \"" + k + "=1\"#\r\n"},
        {"set with escaped quotes", "sc \\\"" + k + "=1#\\\"\r\n"},
        {"set without CR", "sc \"" + k + "=1#\"\n"},
        {"set without =", "sc \"" + k + "#\"\r\n"},
        {"set for unknown key", "sc \"NO:SUCH=1#\"\r\n"},
        {"set with blank before =", "sc \"" + k + " =1#\"\r\n"},
        {"login ending in CR LF", "set REM:UPW P,7402\r\n"},
        {"login with two blanks", "set  REM:UPW P,7402\n"},
        {"login in upper case", "SET REM:UPW P,7402\n"},
        {"password change ending in CR LF", "set REM:UPW C,7402,1111\r\n"},
        {"password change without new password field", "set REM:UPW C,7402\n"},
        {"empty line", "\n"},
        {"empty line with CR", "\r\n"},
    };
    // Logged in, so a near miss that the module did accept would show up as an answer.
    module.SetLevel(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        commandText.Clear();
        Send(c.bytes);
        EXPECT_FALSE(commandText.AnythingWithin()) << commandText.Text();
        // The line parser is back in step: a good command right after is answered exactly.
        EXPECT_EQ(Exchange(Query(k)), QueryReply(k, FirstDefault()));
    }
    // Neither the parameter, the password nor the level was touched by any near miss.
    EXPECT_EQ(module.Parameter(k), FirstDefault());
    EXPECT_EQ(module.Password(), "7402");
    EXPECT_EQ(module.Level(), 2);
}

TEST_F(SimUsb, ACommandWithoutLineEndIsNeverAnswered) {
    module.SetLevel(2);
    // Ends in CR without LF: never answered, and not recorded either, so a line counts only once
    // it is complete.
    Send("sc " + FirstKey() + "?#\r");
    EXPECT_FALSE(commandText.AnythingWithin());
    EXPECT_TRUE(module.Commands().empty());
}

TEST_F(SimUsb, LoggedOutQueriesAndSetsGetOnlyTheLevelZeroPrompt) {
    // At level 0 both a query and a set get the bare prompt, and the set stores nothing.
    EXPECT_EQ(Exchange(Query(FirstKey())), ":L0 >");
    EXPECT_EQ(Exchange(Set(FirstKey(), "x")), ":L0 >");
    EXPECT_EQ(module.Parameter(FirstKey()), FirstDefault());
    EXPECT_EQ(module.Level(), 0);
}

TEST_F(SimUsb, LoginSetsTheLevelByThePassword) {
    struct Case {
        const char* password;
        const char* prompt;
        int level;
    };
    // The repeated "7402" after failures shows a wrong password drops the level to 0 and a right
    // one raises it again. "74021" and "740" show the match must be exact, not a prefix.
    const Case cases[] = {{"7402", ":L2 >", 2}, {"7403", ":L0 >", 0}, {"", ":L0 >", 0},
                          {"74021", ":L0 >", 0}, {"7402", ":L2 >", 2}, {"740", ":L0 >", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        EXPECT_EQ(Exchange(std::string("set REM:UPW P,") + c.password + "\n"), c.prompt);
        EXPECT_EQ(module.Level(), c.level);
    }
}

TEST_F(SimUsb, PasswordChangeNeedsTheOldPassword) {
    // A wrong old password logs out and keeps the password; the right one sets the new password
    // and logs in at level 2, after which only the new one works.
    EXPECT_EQ(Exchange("set REM:UPW C,1111,2222\n"), ":L0 >");
    EXPECT_EQ(module.Password(), "7402");
    EXPECT_EQ(module.Level(), 0);

    EXPECT_EQ(Exchange("set REM:UPW C,7402,5555\n"), ":L2 >");
    EXPECT_EQ(module.Password(), "5555");
    EXPECT_EQ(module.Level(), 2);

    EXPECT_EQ(Exchange("set REM:UPW P,7402\n"), ":L0 >");
    EXPECT_EQ(Exchange("set REM:UPW P,5555\n"), ":L2 >");
}

TEST_F(SimUsb, QueryRepliesAreByteExact) {
    LogIn();
    for (const auto& row : {ParameterCatalogue().front(), ParameterCatalogue().back()}) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(Exchange(Query(row.key)), QueryReply(row.key, row.defaultValue));
    }
    // With the module not lively, these two data-call keys answer fixed values.
    EXPECT_EQ(Exchange(Query("GSMState:RFP")), QueryReply("GSMState:RFP", "23"));
    EXPECT_EQ(Exchange(Query("IO:VBAT")), QueryReply("IO:VBAT", "12345"));
}

TEST_F(SimUsb, EveryCatalogueKeyIsKnownWithItsDefault) {
    for (const auto& row : ParameterCatalogue()) {
        ASSERT_TRUE(module.HasParameter(row.key)) << row.key;
        EXPECT_EQ(module.Parameter(row.key), row.defaultValue) << row.key;
    }
}

TEST_F(SimUsb, SetStoresTheValueAsItStands) {
    LogIn();
    // The value is stored byte for byte, # and quote included, and an empty value is stored as
    // empty.
    EXPECT_EQ(Exchange(Set(FirstKey(), "a#\"b")), kSetReply);
    EXPECT_EQ(module.Parameter(FirstKey()), "a#\"b");
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), "a#\"b"));
    EXPECT_EQ(Exchange(Set(FirstKey(), "")), kSetReply);
    EXPECT_EQ(module.Parameter(FirstKey()), "");
    EXPECT_EQ(Exchange(Set("Slots:Mainlog", "1")), kSetReply);
    EXPECT_EQ(module.Parameter("Slots:Mainlog"), "1");
}

TEST_F(SimUsb, TestReportRequestSendsALogLine) {
    LogIn();
    // This set also makes the module put a log line on channel 3; "] <" is where the time stamp
    // meets the tag, as in the line at EmitLogLine below.
    EXPECT_EQ(Exchange(Set("EVM:New", "10")), kSetReply);
    ASSERT_TRUE(logText.WaitFor("\r"));
    EXPECT_NE(logText.Text().find("] <"), std::string::npos) << logText.Text();
}

TEST_F(SimUsb, StatusRequestGetsEveryStatusRecord) {
    status->WriteString("R");
    const std::string last = "{" + StatusCatalogue().back().key + "=";
    // The report is complete once the last catalogue key's record is closed by '}'.
    ASSERT_TRUE(statusText.WaitUntil([&](const std::string& t) {
        auto at = t.find(last);
        return at != std::string::npos && t.find('}', at) != std::string::npos;
    }));
    const std::string report = statusText.Text();
    for (const auto& row : StatusCatalogue())
        EXPECT_NE(report.find("{" + row.key + "=" + module.StatusValue(row.key) + "}"), std::string::npos)
            << row.key;
    EXPECT_NE(report.find("{RFP=23}"), std::string::npos);
    // The report goes on the status channel only, and counts as one request.
    EXPECT_TRUE(commandText.Text().empty());
    EXPECT_EQ(module.StatusRequests(), 1);
}

TEST_F(SimUsb, OnlyASingleRAsksForAReport) {
    // Each string is a separate write; none of them is a lone "R", so none starts a report.
    for (const char* text : {"RR", "r", "R\r\n", "S"}) status->WriteString(text);
    EXPECT_FALSE(statusText.AnythingWithin());
    EXPECT_EQ(module.StatusRequests(), 0);
}

TEST_F(SimUsb, LogLinesComeOnTheLogChannelOnly) {
    module.EmitLogLine("[00:00:01] <PPP> (up)");
    ASSERT_TRUE(logText.WaitFor("\r"));
    // EmitLogLine sends the line with CR appended and nothing more.
    EXPECT_EQ(logText.Text(), "[00:00:01] <PPP> (up)\r");
    EXPECT_TRUE(commandText.Text().empty());
    EXPECT_TRUE(statusText.Text().empty());
}

TEST_F(SimUsb, RoutineLogLinesArriveNowAndThen) {
    module.SetLogInterval(20ms);
    // At 20 ms the module produces routine lines by itself: at least three CRs and a stamped tag.
    ASSERT_TRUE(logText.WaitUntil([](const std::string& t) {
        std::size_t lines = 0;
        for (char ch : t) lines += ch == '\r';
        return lines >= 3 && t.find("] <") != std::string::npos;
    }));
}

// Counts the complete status reports in the collected text.
std::size_t Reports(const std::string& text) {
    // Counts openings of the last key's record that have a '}' after them; a record still arriving
    // has none and is not counted.
    const std::string last = "{" + StatusCatalogue().back().key + "=";
    std::size_t n = 0;
    for (auto at = text.find(last); at != std::string::npos; at = text.find(last, at + 1))
        n += text.find('}', at) != std::string::npos;
    return n;
}

TEST_F(SimUsb, StatusReportsComeUnaskedAtTheirInterval) {
    module.SetStatusReportInterval(30ms);
    ASSERT_TRUE(statusText.WaitUntil([](const std::string& t) { return Reports(t) >= 2; }));
    EXPECT_EQ(module.StatusRequests(), 0);
    EXPECT_NE(statusText.Text().find("{RFP=23}"), std::string::npos);
    EXPECT_TRUE(logText.Text().empty());

    // Interval 0 stops the unasked reports; the sleep lets a tick already under way finish before
    // the text is cleared and silence is checked.
    module.SetStatusReportInterval(0ms);
    std::this_thread::sleep_for(150ms);  // a tick under way may still send one
    statusText.Clear();
    EXPECT_FALSE(statusText.AnythingWithin(200ms));
}

TEST_F(SimUsb, LivelyLogLinesCarryEveryTagThePanesPickOut) {
    module.SetLively(true);
    // Emitted directly, so the count does not depend on any interval.
    for (int i = 0; i < 40; ++i) module.EmitRoutineLogLine();
    ASSERT_TRUE(logText.WaitUntil([](const std::string& t) {
        std::size_t lines = 0;
        for (char ch : t) lines += ch == '\r';
        return lines >= 40;
    }));
    std::vector<std::wstring> lines;
    LogStream stream;
    const std::string text = logText.Text();
    stream.Feed(std::wstring(text.begin(), text.end()), [&](const LogStream::Line& l) { lines.push_back(l.text); });
    ASSERT_GE(lines.size(), 40u);
    // Each tag word either pane picks out must be marked on at least one of the 40 lines.
    for (const auto* words : {&LogStream::logWords2, &LogStream::logWords3})
        for (const auto& word : *words) {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::wstring& line) {
                return !LogStream::MarkedPart(line, {word}).empty();
            });
            EXPECT_TRUE(found) << std::string(word.begin(), word.end());
        }
    // Plain lines too, and every line stamped.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::wstring& line) {
        return LogStream::MarkedPart(line, LogStream::logWords2).empty() &&
               LogStream::MarkedPart(line, LogStream::logWords3).empty();
    }));
    // Every line begins with "[", the opening of its time stamp.
    for (const auto& line : lines) EXPECT_EQ(line.rfind(L"[", 0), 0u) << std::string(line.begin(), line.end());
}

// The values of one key in every complete record of the collected text.
std::set<std::string> ValuesOf(const std::string& text, const std::string& key) {
    // Collects the distinct values of `key` from records that have a '}' after their opening.
    std::set<std::string> values;
    const std::string open = "{" + key + "=";
    for (auto at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
        const auto end = text.find('}', at);
        if (end != std::string::npos) values.insert(text.substr(at + open.size(), end - at - open.size()));
    }
    return values;
}

TEST_F(SimUsb, LivelyReportsMoveWithRealTime) {
    module.SetLively(true);
    // SUTM is shown to the second, so two distinct values need at least a second of real time; the
    // wait allows four.
    module.SetStatusReportInterval(200ms);
    // Reports a second or more apart: the uptime has counted.
    EXPECT_TRUE(statusText.WaitUntil([](const std::string& t) { return ValuesOf(t, "SUTM").size() >= 2; }, 4000ms))
        << statusText.Text();
}

// A lively module without a link: time passes only when the test says so.
class LivelyModule : public ::testing::Test {
protected:
    LivelyModule() { module.SetLively(true); }
    // Steps the module a second at a time and records each status value.
    void Run(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            module.Advance(1s);
            for (const auto& row : StatusCatalogue()) seen[row.key].insert(module.StatusValue(row.key));
        }
    }
    ModuleSimulator module;
    std::map<std::string, std::set<std::string>> seen;
};

TEST_F(LivelyModule, OffByDefaultNothingMoves) {
    ModuleSimulator still;
    std::map<std::string, std::string> before;
    for (const auto& row : StatusCatalogue()) before[row.key] = still.StatusValue(row.key);
    // An hour passes, yet a module that is not lively shows the same values.
    still.Advance(3600s);
    for (const auto& row : StatusCatalogue()) EXPECT_EQ(still.StatusValue(row.key), before[row.key]) << row.key;
    EXPECT_FALSE(still.Lively());
}

TEST_F(LivelyModule, UptimesCountTheSecondsThatPass) {
    // Three steps of 400 ms make 1.2 s, so only the third shows a second. Adding 17:18:59 to 5d
    // 07:41:01 gives 5d 25:00:00, that is 6d 01:00:00. GUTM moves by the same 17:19:00 in total,
    // from 04:12:00 to 21:31:00.
    EXPECT_EQ(module.StatusValue("SUTM"), "5d 07:41:00");
    EXPECT_EQ(module.StatusValue("GUTM"), "3d 04:12:00");
    module.Advance(400ms);
    module.Advance(400ms);
    EXPECT_EQ(module.StatusValue("SUTM"), "5d 07:41:00");
    module.Advance(400ms);  // the parts of a second add up
    EXPECT_EQ(module.StatusValue("SUTM"), "5d 07:41:01");
    module.Advance(std::chrono::hours(17) + 18min + 59s);
    EXPECT_EQ(module.StatusValue("SUTM"), "6d 01:00:00");
    EXPECT_EQ(module.StatusValue("GUTM"), "3d 21:31:00");
}

TEST_F(LivelyModule, SignalTemperaturesAndSupplyMoveWithinTheirRanges) {
    Run(600);
    // Each of these keys takes at least three distinct values in 600 seconds.
    for (const char* key : {"RFP", "TPS", "TPM", "VSU"}) EXPECT_GE(seen[key].size(), 3u) << key;
    for (const auto& value : seen["RFP"]) {
        const int n = std::stoi(value);
        EXPECT_TRUE(n >= 0 && n <= 31) << value;
        // The final RFE must not exceed any RFP seen during the run.
        EXPECT_LE(std::stoi(module.StatusValue("RFE")), n);  // the lowest is the lowest
    }
    for (const auto& value : seen["TPS"]) EXPECT_NEAR(std::stod(value), 21.5, 3.0) << value;
    EXPECT_LE(std::stoi(module.StatusValue("VSE")), std::stoi(module.StatusValue("VSU")));
}

TEST_F(LivelyModule, InputsAndRelaysChangeNowAndThen) {
    // Over 1800 seconds each input and relay shows both 0 and 1, and no other value.
    Run(1800);
    for (const char* key : {"IN1V", "IN2V", "RE1", "RE2"})
        EXPECT_EQ(seen[key], (std::set<std::string>{"0", "1"})) << key;
}

TEST_F(LivelyModule, DataCallQueriesFollowTheStatus) {
    Run(120);
    const std::pair<const char*, const char*> pairs[] = {
        {"GSMState:RFP", "RFP"}, {"GSMState:RFPE", "RFE"}, {"GSMState:UTM", "GUTM"}, {"IO:VBAT", "VSU"},
        {"SysState:VBATE", "VSE"}, {"IO:DIN1", "IN1V"}, {"IO:DIN2", "IN2V"}, {"IO:REL1", "RE1"},
        {"IO:REL2", "RE2"}, {"SysState:TempMain", "TPM"},
    };
    // After the run, each data-call key reads the same value as its status record.
    for (const auto& [key, status] : pairs) EXPECT_EQ(module.Parameter(key), module.StatusValue(status)) << key;
}

TEST_F(SimUsb, LivelyInputChangesAreLogged) {
    module.SetLively(true);
    // The link is live, so the input changes made while time passes arrive as log lines.
    module.Advance(1800s);
    ASSERT_TRUE(logText.WaitFor("<SIO> (IN1 ")) << logText.Text();
    // The relay lines travel in frames of their own and may still be on the way.
    EXPECT_TRUE(logText.WaitFor("REL")) << logText.Text();
}

TEST_F(SimUsb, LatencyHoldsTheReplyBack) {
    LogIn();
    // Set after the login, so only the query's reply is held back, and elapsed time must reach the
    // 150 ms.
    module.SetLatency(150ms);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), FirstDefault()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
}

TEST_F(SimUsb, LevelNinePromptReplacesLevelTwo) {
    LogIn();
    module.SetLevelNinePrompt(true);
    // The level-9 prompt replaces the level-2 one in both query and set replies.
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), FirstDefault(), ":L9 >"));
    EXPECT_EQ(Exchange(Set(FirstKey(), "7")), "OK\r\n->PASS\r\n:L9 >");
}

TEST_F(SimUsb, DropsToLevelZeroAfterTheGivenNumberOfCommands) {
    LogIn();
    // Two commands later the module is at level 0, so the third query gets only the bare prompt.
    // The 3 set while logged in is still stored after the next login.
    module.SetDropToLevelZeroAfter(2);
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), FirstDefault()));
    EXPECT_EQ(Exchange(Set(FirstKey(), "3")), kSetReply);
    EXPECT_EQ(Exchange(Query(FirstKey())), ":L0 >");
    EXPECT_EQ(module.Level(), 0);
    LogIn();  // the knob fires once
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), "3"));
}

TEST_F(SimUsb, SilentModuleRecordsButNeverAnswers) {
    module.SetSilent(true);
    Send("set REM:UPW P,7402\n");
    status->WriteString("R");
    EXPECT_FALSE(commandText.AnythingWithin());
    EXPECT_TRUE(statusText.Text().empty());
    // A silent module still records the line exactly as sent, while the status "R" gets nothing.
    ASSERT_EQ(module.Commands().size(), 1u);
    EXPECT_EQ(module.Commands()[0], "set REM:UPW P,7402\n");
}

TEST_F(SimUsb, ReplyForAnotherKeyNamesThatKey) {
    LogIn();
    const auto& other = ParameterCatalogue()[1];
    module.SetReplyForKey(other.key);
    // The first key was asked for, but the reply names the other key and carries its default.
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(other.key, other.defaultValue));
}

TEST_F(SimUsb, ChunkedOutputStillFramesCorrectly) {
    LogIn();
    // Registered only now, so the login's pieces are not counted.
    link->receiveListeners.Add(&pieces);
    for (bool random : {false, true}) {
        SCOPED_TRACE(random ? "random" : "fixed");
        // Fixed and then random chunking of at most 5 bytes. Every piece stays within 5, and at
        // least one shorter piece must appear over both replies.
        module.SetChunking(5, random);
        EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), FirstDefault()));
    }
    const auto sizes = pieces.Sizes();
    ASSERT_FALSE(sizes.empty());
    bool oddPiece = false;
    for (auto n : sizes) {
        EXPECT_LE(n, 5u);
        oddPiece = oddPiece || n < 5;
    }
    EXPECT_TRUE(oddPiece);
}

TEST_F(SimUsb, CorruptFramesAreSkippedByTheToolsSlot) {
    module.SetCorruptEveryNthFrame(2);
    // 16 + 16 + 15 bytes plus CR make 48, three 16-byte frames; the slot drops the second frame,
    // so the b's vanish and the rest joins up.
    const std::string line = std::string(16, 'a') + std::string(16, 'b') + std::string(15, 'c');
    module.EmitLogLine(line);  // 48 bytes with the CR: three frames, the second one spoilt
    ASSERT_TRUE(logText.WaitFor("\r"));
    EXPECT_EQ(logText.Text(), std::string(16, 'a') + std::string(15, 'c') + "\r");
}

TEST_F(SimUsb, UnplugsAfterTheGivenNumberOfReports) {
    LogIn();
    ASSERT_EQ(Query(FirstKey()).size() / Slot::kMaxPayload, 1u);  // two frames: six reports
    // The login is command one and this query command two; the second query is sent with the cable
    // out and is lost, so the count stays at two.
    module.SetUnplugAfterReports(6);
    commandText.Clear();
    Send(Query(FirstKey()));  // the module hears it, but the cable is out before it answers
    EXPECT_FALSE(link->IsOpen());
    EXPECT_FALSE(commandText.AnythingWithin());
    Send(Query(FirstKey()));
    EXPECT_EQ(module.Commands().size(), 2u);

    // Plugging back in reopens the link, and the same chain is answered normally.
    link->Plug();
    EXPECT_TRUE(link->IsOpen());
    EXPECT_EQ(Exchange(Query(FirstKey())), QueryReply(FirstKey(), FirstDefault()));
}

TEST_F(SimUsb, UnpluggedLinkDropsWritesAndDeliversNothing) {
    // Writes in either direction are dropped while unplugged: the module records no command and
    // the log slot gets nothing.
    link->Unplug();
    EXPECT_FALSE(link->IsOpen());
    Send("set REM:UPW P,7402\n");
    module.EmitLogLine("lost");
    EXPECT_FALSE(commandText.AnythingWithin());
    EXPECT_TRUE(logText.Text().empty());
    EXPECT_TRUE(module.Commands().empty());
}

// The modem data call: raw bytes both ways.
class SimCall : public ::testing::Test {
protected:
    // No slots: the collector listens to the link itself, and Stop runs before the members come
    // down.
    SimCall() : link(module) { link.receiveListeners.Add(text.Connection()); }
    ~SimCall() override { link.Stop(); }

    ModuleSimulator module;
    UnframedLoopback link;
    Collector text;
};

TEST_F(SimCall, RepliesComeUnframed) {
    link.WriteString("set REM:UPW P,7402\n");
    ASSERT_TRUE(text.WaitFor(":L2 >"));
    text.Clear();
    link.WriteString(Query("IO:VBAT"));
    ASSERT_TRUE(text.WaitFor(" >"));
    // The reply bytes arrive with no framing, exactly as over USB.
    EXPECT_EQ(text.Text(), QueryReply("IO:VBAT", "12345"));
}

TEST_F(SimCall, CommandsSplitAcrossWritesAndChunkedRepliesStillWork) {
    module.SetLevel(2);
    module.SetChunking(3, true);
    const std::string command = Query(FirstKey());
    // The command goes one byte per write, and replies come in random chunks of up to 3.
    for (char ch : command) link.Write(reinterpret_cast<const std::uint8_t*>(&ch), 1);
    const std::string expected = QueryReply(FirstKey(), FirstDefault());
    // Waits only for the length; the equality check then catches any extra or reordered bytes.
    ASSERT_TRUE(text.WaitUntil([&](const std::string& t) { return t.size() >= expected.size(); }));
    EXPECT_EQ(text.Text(), expected);
}

TEST_F(SimCall, NoStatusOrLogOnACall) {
    module.EmitLogLine("[00:00:01] <PPP> (up)");
    module.SetLevel(2);
    // Even logged in, a call carries neither the log line nor a status report.
    module.ReceiveStatusBytes(reinterpret_cast<const std::uint8_t*>("R"), 1);
    EXPECT_FALSE(text.AnythingWithin());
}

// The device keeps the reports written last for tests to look at, not every
// report of the run: a demo that reads for hours must not grow with it.
TEST(SimulatedDevice, KeepsTheLatestWrittenReportsAndCountsThemAll) {
    ModuleSimulator module;
    SimulatedHidBackend device(module, true);
    const int handle = device.OpenPath(SimulatedHidBackend::kModulePath, true);
    ASSERT_NE(handle, HidBackend::kInvalidHandle);
    constexpr std::size_t kLimit = SimulatedHidBackend::kRecordedReports;
    // Twice the limit plus 100, so the recording wraps more than once.
    const std::size_t total = kLimit * 2 + 100;
    // Report ID 1: no output report the module takes, so only the recording sees them.
    std::vector<std::uint8_t> report(HidBackend::kReportSize, 0);
    report[0] = 1;
    for (std::size_t i = 0; i < total; ++i) {
        // Write index i, low byte first, so each kept report shows which write it was.
        report[1] = static_cast<std::uint8_t>(i);
        report[2] = static_cast<std::uint8_t>(i >> 8);
        ASSERT_TRUE(device.WriteReport(handle, report.data(), report.size()));
    }
    EXPECT_EQ(device.ReportsOut(), total);
    const auto kept = device.WrittenReports();
    ASSERT_EQ(kept.size(), kLimit);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Entry i is write total - kLimit + i, compared on its low 16 bits, since only two bytes
        // hold the index.
        const std::size_t written = total - kLimit + i;  // oldest first
        ASSERT_EQ(kept[i].size(), HidBackend::kReportSize);
        ASSERT_EQ(kept[i][1] | kept[i][2] << 8, static_cast<int>(written & 0xFFFF)) << i;
    }
    // None of these reports reached the module as a command.
    EXPECT_TRUE(module.Commands().empty());
    device.CloseHandle(handle);
}

// A demo keeps the lines it was sent last, not all of them; tests keep all.
TEST(SimulatedModule, KeepsTheLatestCommandsWhenAskedAndActsOnEvery) {
    for (const std::size_t keep : {std::size_t{0}, std::size_t{3}}) {
        SCOPED_TRACE(keep);
        ModuleSimulator module;
        module.KeepCommands(keep);
        for (int i = 0; i < 10; ++i) {
            const std::string line = Set(FirstKey(), std::to_string(i));
            module.ReceiveCommandBytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
        }
        const auto kept = module.Commands();
        // Keeping 0 keeps every line, all 10; keeping 3 holds the last three, so the front is the
        // set to "7", since 10 - 3 = 7.
        ASSERT_EQ(kept.size(), keep ? keep : 10u);
        EXPECT_EQ(kept.back(), Set(FirstKey(), "9"));
        EXPECT_EQ(kept.front(), Set(FirstKey(), std::to_string(10 - kept.size())));
    }
}

}  // namespace
}  // namespace varnex::sim
