#include "link/CommandProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <functional>
#include <string>
#include <vector>

using namespace varnex;

namespace {

// A command channel that is always open; what is written arrives as text.
class TextChannel : public Connection {
public:
    bool IsOpen() override { return true; }
    void Write(const std::uint8_t* d, std::size_t n) override {
        WriteString(std::string(reinterpret_cast<const char*>(d), n));
    }
    bool Open() override { return true; }
    void Close() override {}
};

// Records what is written and answers through a script, in as many chunks as
// the script returns.
class ScriptedChannel : public TextChannel {
public:
    std::function<std::vector<std::string>(const std::string&)> script;
    CommandProtocol* protocol = nullptr;
    std::vector<std::string> written;

    void WriteString(const std::string& s) override {
        written.push_back(s);
        if (!script) return;
        for (const auto& chunk : script(s))
            protocol->AppendReply(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
    }
    std::string Name() override { return "script"; }
};

struct Protocol : ::testing::Test {
    ScriptedChannel channel;
    CommandProtocol protocol{&channel, nullptr};
    void SetUp() override { channel.protocol = &protocol; }
};

}  // namespace

TEST_F(Protocol, QueryAndSetBytesAreExactAndUnescaped) {
    channel.script = [](const std::string&) {
        return std::vector<std::string>{"CALL:USER1.PN=1\r\n->PASS\r\n:L2 >"};
    };
    protocol.QueryParameter(L"CALL:USER1.PN");
    protocol.SetParameter(L"EVH:Z1A.CEID", L"1130");
    protocol.SetParameter(L"SMS:Z1A.SMS", L"a#b\"c");
    ASSERT_EQ(channel.written.size(), 3u);
    EXPECT_EQ(channel.written[0], "sc CALL:USER1.PN?#\r\n");
    EXPECT_EQ(channel.written[1], "sc \"EVH:Z1A.CEID=1130#\"\r\n");
    EXPECT_EQ(channel.written[2], "sc \"SMS:Z1A.SMS=a#b\"c#\"\r\n");
}

TEST_F(Protocol, ReplyCompletesOnlyWithPassAndPromptAcrossChunks) {
    struct Case { std::vector<std::string> chunks; bool complete; };
    const Case cases[] = {
        {{"IO:VBAT=12345\r\n", "->PASS\r\n", ":L2", " >"}, true},
        {{"IO:VBAT=12345\r\n->PASS\r\n:L9 >"}, true},
        {{"IO:VBAT=12345\r\n:L2 >"}, false},  // refused: no ->PASS
    };
    for (const auto& c : cases) {
        channel.written.clear();
        channel.script = [&](const std::string&) { return c.chunks; };
        const std::wstring reply = protocol.QueryParameter(L"IO:VBAT");
        if (c.complete) {
            EXPECT_EQ(channel.written.size(), 1u);
            EXPECT_EQ(CommandProtocol::ExtractReplyValue(reply), L"12345");
        } else {
            EXPECT_EQ(channel.written.size(), 4u) << "four tries";
            EXPECT_EQ(reply, L"");
        }
        EXPECT_EQ(protocol.ReplyBuffer(), L"") << "cleared at the end";
    }
}

TEST_F(Protocol, LevelZeroStopsAtOnce) {
    channel.script = [](const std::string&) { return std::vector<std::string>{"\r\n:L0 >"}; };
    EXPECT_EQ(protocol.QueryParameter(L"CALL:USER1.PN"), CommandProtocol::DeviceNotAvailableText);
    EXPECT_EQ(channel.written.size(), 1u);
    EXPECT_EQ(protocol.SetParameter(L"CALL:USER1.PN", L"1"), -1);
    EXPECT_EQ(channel.written.size(), 2u);
    EXPECT_EQ(CommandProtocol::DeviceNotAvailableText.size(), 38u);
}

TEST_F(Protocol, SilenceCostsFourTries) {
    EXPECT_EQ(protocol.QueryParameter(L"CALL:USER1.PN"), L"");
    EXPECT_EQ(protocol.SetParameter(L"CALL:USER1.PN", L"1"), 0);
    EXPECT_EQ(channel.written.size(), 8u);
    EXPECT_FALSE(protocol.commandLock);
}

// A try whose reply lost a piece on the way leaves that piece behind; the
// next try's reply must not be read through it.
TEST_F(Protocol, ARetryReadsOnlyItsOwnReply) {
    const std::vector<std::string> firstTry[] = {
        {"SMS:Z1A.SMS=Riaszt"},                      // the rest was lost
        {"SMS:Z1A.SMS=Riaszt", ":L2 >"},             // a middle piece was lost
        {"SMS:Z1A.SMS=Riaszt\r\n", "->PA"},         // cut in the confirmation
    };
    for (const auto& lost : firstTry) {
        int tries = 0;
        channel.written.clear();
        channel.script = [&](const std::string&) {
            return ++tries == 1 ? lost : std::vector<std::string>{"SMS:Z1A.SMS=Riaszt\xE1s\r\n->PASS\r\n:L2 >"};
        };
        EXPECT_EQ(CommandProtocol::ExtractReplyValue(protocol.QueryParameter(L"SMS:Z1A.SMS")), L"Riaszt\u00e1s");
        EXPECT_EQ(channel.written.size(), 2u);
    }
}

// A reply that lost a middle piece can still end as a whole one does, with a
// value short of that piece ("Te restore" for "Temperature sensor restore").
// The link said a piece was damaged while the reply came: the query is asked
// again, and a reply damaged every time gives no value rather than a wrong one.
TEST_F(Protocol, AReplyThatLostAPieceOnTheWayIsAskedAgain) {
    const std::string whole = "SMS:TMPSR.SMS=Temperature sensor restore\r\n->PASS\r\n:L2 >";
    const std::string short_ = "SMS:TMPSR.SMS=Te restore\r\n->PASS\r\n:L2 >";
    std::uint32_t damage = 0;
    protocol.receiveDamage = [&] { return damage; };
    struct Case {
        int damagedTries;  // the first this many replies lose their middle piece
        std::size_t writes;
        const wchar_t* value;
    };
    for (const Case c : {Case{0, 1, L"Temperature sensor restore"}, Case{1, 2, L"Temperature sensor restore"},
                         Case{3, 4, L"Temperature sensor restore"}, Case{4, 4, L""}}) {
        SCOPED_TRACE(c.damagedTries);
        int tries = 0;
        channel.written.clear();
        channel.script = [&](const std::string&) {
            if (++tries > c.damagedTries) return std::vector<std::string>{whole};
            ++damage;  // the frame that held "mperature sensor" failed its check
            return std::vector<std::string>{short_};
        };
        EXPECT_EQ(CommandProtocol::ExtractReplyValue(protocol.QueryParameter(L"SMS:TMPSR.SMS")), c.value);
        EXPECT_EQ(channel.written.size(), c.writes);
    }
    // A set that came back confirmed was made, whatever else was damaged.
    channel.written.clear();
    channel.script = [&](const std::string&) {
        ++damage;
        return std::vector<std::string>{"->PASS\r\n:L2 >"};
    };
    EXPECT_EQ(protocol.SetParameter(L"SMS:TMPSR.SMS", L"x"), 1);
    EXPECT_EQ(channel.written.size(), 1u);
}

// A link lost during a command ends it after the one write that went nowhere,
// instead of three more tries of two seconds each; a reply that had already
// come in when the link went is still taken.
TEST_F(Protocol, ALinkLostMidCommandEndsItAtOnce) {
    struct Case {
        const char* name;
        std::vector<std::string> answer;  // what comes in before the link goes
        std::function<bool(CommandProtocol&)> run;  // true when the result is as expected
    };
    const Case cases[] = {
        {"query unanswered", {}, [](CommandProtocol& p) { return p.QueryParameter(L"IO:VBAT").empty(); }},
        {"set unanswered", {}, [](CommandProtocol& p) { return p.SetParameter(L"IO:VBAT", L"1") == 0; }},
        {"login unanswered", {}, [](CommandProtocol& p) { return p.SendPassword(L"7402", L"0") == 0; }},
        {"query answered", {"IO:VBAT=12\r\n->PASS\r\n:L2 >"},
         [](CommandProtocol& p) { return CommandProtocol::ExtractReplyValue(p.QueryParameter(L"IO:VBAT")) == L"12"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool up = true;
        protocol.linkUp = [&] { return up; };
        channel.written.clear();
        channel.script = [&](const std::string&) {
            up = false;
            return c.answer;
        };
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.run(protocol));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
        EXPECT_EQ(channel.written.size(), 1u);
        EXPECT_FALSE(protocol.commandLock);
    }
}

TEST(ExtractReplyValue, Table) {
    struct Case { std::wstring text; std::wstring value; };
    const Case cases[] = {
        {L"IO:VBAT=12345\r\n->PASS\r\n:L2 >", L"12345"},
        {L"IO:VBAT 12345\r\n->PASS\r\n:L2 >", L""},
        {L"IO:VBAT=12345\r\n:L2 >", L""},
        {L"K=\r\n->PASS", L""},
        {L"K=->PASS", L""},
        {L"->PASS K=1", L""},
        {CommandProtocol::DeviceNotAvailableText, L""},
        {L"SMS:Z1A.SMS=a=b\r\n->PASS", L"a=b"},
    };
    for (const auto& c : cases) EXPECT_EQ(CommandProtocol::ExtractReplyValue(c.text), c.value);
}

TEST_F(Protocol, ReplyBufferIsBounded) {
    const std::string junk(4096, 'j');
    for (int i = 0; i < 100; ++i)
        protocol.AppendReply(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
    EXPECT_LE(protocol.ReplyBuffer().size(), CommandProtocol::kReplyBufferLimit);
}

TEST_F(Protocol, PasswordCommandsAreExactAndOnlyLevelTwoLogsIn) {
    struct Case {
        const wchar_t* password;
        const wchar_t* newPassword;
        std::vector<std::string> reply;
        int result;
        std::string sent;
        std::size_t tries;
    };
    const Case cases[] = {
        {L"7402", L"0", {":L2 >"}, 1, "set REM:UPW P,7402\n", 1},
        {L"7402", L"0", {":L", "2 >"}, 1, "set REM:UPW P,7402\n", 1},
        {L"1111", L"0", {":L0 >"}, -1, "set REM:UPW P,1111\n", 1},
        {L"7402", L"5555", {":L2 >"}, 1, "set REM:UPW C,7402,5555\n", 1},
        {L"7402", L"0", {"->PASS\r\n:L9 >"}, 0, "set REM:UPW P,7402\n", 4},
    };
    for (const auto& c : cases) {
        channel.written.clear();
        channel.script = [&](const std::string&) { return c.reply; };
        protocol.commandLock = true;  // not taken, but released at the end
        EXPECT_EQ(protocol.SendPassword(c.password, c.newPassword), c.result) << c.sent;
        ASSERT_EQ(channel.written.size(), c.tries) << c.sent;
        EXPECT_EQ(channel.written.front(), c.sent);
        EXPECT_TRUE(protocol.ReplyBuffer().empty());
        EXPECT_FALSE(protocol.commandLock);
    }
}

// A prompt that came before the login was written answers nothing of it:
// a wrong password must not log in on a stale ":L2 >".
TEST_F(Protocol, APromptLeftFromEarlierNeverLogsIn) {
    protocol.tryBudget = std::chrono::milliseconds(20);
    const std::string stale = ":L2 >";
    protocol.AppendReply(reinterpret_cast<const std::uint8_t*>(stale.data()), stale.size());
    channel.script = [](const std::string&) { return std::vector<std::string>{"x"}; };
    EXPECT_EQ(protocol.SendPassword(L"bad", L"0"), 0);
    EXPECT_EQ(channel.written.size(), 4u);
}

namespace {

// A module that answers every command after a delay, in order, from a thread
// of its own; `answer` says what (nothing: it never got the command).
class LateChannel : public TextChannel {
public:
    explicit LateChannel(std::chrono::milliseconds delay) : delay(delay), worker([this] { Run(); }) {}
    ~LateChannel() override {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        wake.notify_all();
        worker.join();
    }
    std::function<std::string(const std::string&)> answer;
    CommandProtocol* protocol = nullptr;
    std::vector<std::string> written;

    void WriteString(const std::string& s) override {
        std::lock_guard<std::mutex> lock(mutex);
        written.push_back(s);
        const std::string reply = answer(s);
        if (!reply.empty()) due.push_back({std::chrono::steady_clock::now() + delay, reply});
        wake.notify_all();
    }
    std::string Name() override { return "late"; }
    std::size_t Written() {
        std::lock_guard<std::mutex> lock(mutex);
        return written.size();
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        while (!stop) {
            if (due.empty()) {
                wake.wait(lock);
                continue;
            }
            if (wake.wait_until(lock, due.front().first) != std::cv_status::timeout && !stop) continue;
            if (stop) break;
            const std::string reply = due.front().second;
            due.pop_front();
            lock.unlock();
            protocol->AppendReply(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
            lock.lock();
        }
    }
    std::chrono::milliseconds delay;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<std::chrono::steady_clock::time_point, std::string>> due;
    bool stop = false;
    std::thread worker;
};

}  // namespace

// Every command expects one answer, in order. A module slower than a try
// answers both copies of a command; the second answer is that copy's, never
// the next command's: not a set's (which names no key), not a query's, not a
// login's.
TEST(ProtocolOrder, ALateAnswerBelongsToItsOwnCopy) {
    LateChannel late(std::chrono::milliseconds(150));
    CommandProtocol protocol(&late, nullptr);
    late.protocol = &protocol;
    protocol.tryBudget = std::chrono::milliseconds(100);
    std::string deafTo;  // commands holding this get no answer at all
    late.answer = [&](const std::string& command) -> std::string {
        if (!deafTo.empty() && command.find(deafTo) != std::string::npos) return {};
        if (command.rfind("set REM:UPW", 0) == 0) return command.find("P,7402") != std::string::npos ? ":L2 >" : ":L0 >";
        if (command.find("?#") != std::string::npos) {
            const std::string key = command.substr(3, command.find("?#") - 3);
            return key + "=v" + key.substr(key.size() - 1) + "\r\n->PASS\r\n:L2 >";
        }
        return "OK\r\n->PASS\r\n:L2 >";
    };
    EXPECT_EQ(protocol.SetParameter(L"K:A.1", L"x"), 1);
    EXPECT_EQ(late.Written(), 2u) << "sent again after a try";
    deafTo = "K:B.2";
    EXPECT_EQ(protocol.SetParameter(L"K:B.2", L"y"), 0) << "the first set's second answer confirms nothing else";
    deafTo.clear();
    EXPECT_EQ(CommandProtocol::ExtractReplyValue(protocol.QueryParameter(L"K:C.3")), L"v3");
    EXPECT_EQ(CommandProtocol::ExtractReplyValue(protocol.QueryParameter(L"K:D.4")), L"v4")
        << "not the value of the query before";
    deafTo = "P,1111";
    EXPECT_EQ(protocol.SendPassword(L"1111", L"0"), 0) << "a late prompt of the query is no login";
    EXPECT_GE(protocol.OwedAnswers(), 0);
}

// A command given up in flight (a cancel, a signal) returns at once as
// unanswered and sends no further copy.
TEST_F(Protocol, AnAbandonedCommandReturnsAtOnce) {
    std::thread giveUp([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        protocol.abandon = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(protocol.SetParameter(L"CALL:USER1.PN", L"1"), 0);
    giveUp.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(channel.written.size(), 1u);
    EXPECT_EQ(protocol.QueryParameter(L"CALL:USER1.PN"), L"");
    EXPECT_EQ(channel.written.size(), 1u) << "nothing more while it stays set";
    protocol.abandon = false;
}
