// A network of modems and sites: each site answers as scripted, and the call
// log tells which modem called whom, when, and whether a site was ever in two
// calls at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sim/modem/SimNetwork.h"
#include "sim/SimLine.h"

namespace varnex::sim {
namespace {

using DialResult = SimNetwork::DialResult;
using simtest::Line;

// Sent after each CONNECT; a site left on its default password answers ":L2 >", while the "another
// password" case expects ":L0 >" for the same bytes.
const std::string kLogin = "set REM:UPW P,7402\n";  // 19 bytes
// Reads one setting back; the answer carries the setting's value after "=", then "->PASS" and a
// fresh ":L2 >" prompt.
const std::string kQuery = "sc CALL:USER1.PN?#\r\n";

TEST(SimNetwork, EachSiteAnswersAsScripted) {
    // An empty login or query string marks a step that is never reached; the query step is skipped
    // by testing its first character.
    const struct Case {
        const char* what;
        std::function<void(SimNetwork&, const std::string& number)> arrange;
        const char* dial;
        const char* login;  // what the login gets, when connected
        const char* query;  // what the query gets next, when logged in
    } cases[] = {
        {"answers", [](SimNetwork& n, const std::string& s) { n.AddSite(s); }, "CONNECT 9600\r\n", ":L2 >",
         "CALL:USER1.PN=\r\n->PASS\r\n:L2 >"},
        {"busy", [](SimNetwork& n, const std::string& s) { n.AddSite(s, DialResult::Busy); }, "BUSY\r\n", "", ""},
        {"no carrier", [](SimNetwork& n, const std::string& s) { n.AddSite(s, DialResult::NoCarrier); },
         "NO CARRIER\r\n", "", ""},
        {"no answer", [](SimNetwork& n, const std::string& s) { n.AddSite(s, DialResult::NoAnswer); },
         "NO ANSWER\r\n", "", ""},
        {"nobody's number", [](SimNetwork&, const std::string&) {}, "NO CARRIER\r\n", "", ""},
        {"another password",
         [](SimNetwork& n, const std::string& s) {
             n.AddSite(s);
             n.SetPassword(s, "1111");
         },
         "CONNECT 9600\r\n", ":L0 >", ""},
        {"changed behind the caller's back",
         [](SimNetwork& n, const std::string& s) {
             n.AddSite(s);
             n.ChangeSetting(s, "CALL:USER1.PN", "+36301234567");
         },
         "CONNECT 9600\r\n", ":L2 >", "CALL:USER1.PN=+36301234567\r\n->PASS\r\n:L2 >"},
        {"lost after the login",
         [](SimNetwork& n, const std::string& s) {
             n.AddSite(s);
             // 19 + 5 = 24 bytes: the whole login gets through, and the expected answer to the
             // query is "NO CARRIER" instead of the setting.
             n.SetDropAfterBytes(s, kLogin.size() + 5);
         },
         "CONNECT 9600\r\n", ":L2 >", "\r\nNO CARRIER\r\n"},
        {"answering again",
         [](SimNetwork& n, const std::string& s) {
             n.AddSite(s, DialResult::Busy);
             // The later SetAnswer wins over the Busy given to AddSite; only the start of the
             // reply is checked, since WaitFor matches any substring.
             n.SetAnswer(s, DialResult::Connect);
         },
         "CONNECT 9600\r\n", ":L2 >", "CALL:USER1.PN="},
    };
    // One network serves every case, so the call log grows by one entry per case and is checked
    // against the running count `i`.
    SimNetwork network(3, 0);
    const auto ports = network.PortNames();
    ASSERT_EQ(ports.size(), 3u);
    std::size_t i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Numbers +36205550010 upward, one per case, so CallsTo for a number counts only that
        // case's dial.
        const std::string number = "+362055500" + std::to_string(10 + i);
        // Modems are taken in turn (0, 1, 2, 0, ...), and `i` is already one past this case when
        // the log size is checked below.
        const std::size_t modem = i++ % 3;
        c.arrange(network, number);
        Line line(ports[modem]);
        ASSERT_TRUE(line.IsOpen());

        ASSERT_EQ(line.Dial(number), c.dial);
        // Safe to derive from the table because the assert above already made the actual dial
        // result equal it.
        const bool connected = std::string(c.dial) == "CONNECT 9600\r\n";
        if (connected) {
            line.Send(kLogin);
            EXPECT_EQ(line.WaitFor({":L0 >", ":L2 >"}), c.login);
            if (*c.query) {
                line.Send(kQuery);
                EXPECT_TRUE(line.WaitFor(c.query));
            }
            // In the "lost after the login" case the modem has already dropped the call, and
            // HangUp would wait for an OK that never comes.
            if (network.Modem(modem).InCall()) {
                EXPECT_TRUE(line.HangUp());
            }
        }
        EXPECT_FALSE(network.Modem(modem).InCall());

        const auto calls = network.CallsTo(number);
        // A number with no site still adds a log entry, but its `known` flag is false and it
        // counts no dials.
        EXPECT_EQ(calls.dials, network.HasSite(number) ? 1 : 0);
        EXPECT_EQ(calls.connected, connected ? 1 : 0);
        const auto log = network.CallLog();
        ASSERT_EQ(log.size(), i);
        const SimNetwork::Call& call = log.back();
        EXPECT_EQ(call.modem, modem);
        EXPECT_EQ(call.number, number);
        EXPECT_EQ(call.known, network.HasSite(number));
        EXPECT_EQ(call.outcome == DialResult::Connect, connected);
        EXPECT_FALSE(call.up);
        EXPECT_FALSE(call.lineBusy);
        EXPECT_LE(call.dialled, call.connected);
        EXPECT_LE(call.connected, call.ended);
        // A maximal end time would mean the call was never closed.
        EXPECT_NE(call.ended, SimNetwork::Clock::time_point::max());
    }
    EXPECT_FALSE(network.AnySiteInTwoCallsAtOnce());
    EXPECT_EQ(network.CallsUp(), 0);
}

// A site is one line: whether a second modem's dial met the first call.
TEST(SimNetwork, ASiteDialledWhileInACallIsBusyAndTheLogSaysSo) {
    const struct Case {
        const char* what;
        bool hangUpFirst;
    } cases[] = {{"one after the other", true}, {"while in a call", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimNetwork network(2, 0);
        network.AddSite("100");
        // Each Line opens a different modem's port, so the second dial comes from modem 1.
        Line first(network.PortNames()[0]), second(network.PortNames()[1]);
        ASSERT_EQ(first.Dial("100"), "CONNECT 9600\r\n");
        EXPECT_EQ(network.CallsUp(), 1);
        if (c.hangUpFirst) {
            ASSERT_TRUE(first.HangUp());
        }
        // The site is one line: a dial that meets the first call is answered BUSY.
        EXPECT_EQ(second.Dial("100"), c.hangUpFirst ? "CONNECT 9600\r\n" : "BUSY\r\n");

        // The busy dial still counts as meeting the first call, so the log flags it, as `lineBusy`
        // below shows.
        EXPECT_EQ(network.AnySiteInTwoCallsAtOnce(), !c.hangUpFirst);
        const auto log = network.CallLog();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].modem, 1u);
        EXPECT_EQ(log[1].lineBusy, !c.hangUpFirst);
        EXPECT_EQ(network.CallsTo("100").dials, 2);
        EXPECT_EQ(network.CallsTo("100").connected, c.hangUpFirst ? 2 : 1);
        // Either the second call is up after the first was hung up, or the first is still up;
        // neither Line hangs up before the network is destroyed.
        EXPECT_EQ(network.CallsUp(), 1);
    }
}

// The unattended round in miniature: three modems at work at once, thirty
// sites, each called once; the log proves nothing met.
TEST(SimNetwork, ThreeModemsCallThirtySitesAtOnce) {
    SimNetwork network(3, 0);
    std::vector<std::string> numbers;
    for (int s = 0; s < 30; ++s) {
        numbers.push_back("+3630" + std::to_string(1000000 + s));
        network.AddSite(numbers.back());
    }
    const auto ports = network.PortNames();
    ASSERT_EQ(std::set<std::string>(ports.begin(), ports.end()).size(), 3u);

    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::atomic<int> mostUp{0};
    // Runs beside the callers to record the highest number of calls up at once and to query the
    // overlap check while calls change.
    std::thread watcher([&] {
        while (!done) {
            mostUp = std::max(mostUp.load(), network.CallsUp());
            (void)network.AnySiteInTwoCallsAtOnce();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> callers;
    for (std::size_t m = 0; m < 3; ++m)
        callers.emplace_back([&, m] {
            Line line(ports[m]);
            // Modem m takes numbers m, m+3, m+6 ..., so the three threads share the thirty numbers
            // with none dialled twice.
            for (std::size_t s = m; s < numbers.size(); s += 3) {
                // Each step runs only if the one before succeeded; the comma sends first and then
                // makes the wait the operand's value.
                const bool ok = line.Dial(numbers[s]) == "CONNECT 9600\r\n" && (line.Send(kLogin), line.WaitFor(":L2 >")) &&
                                (line.Send(kQuery), line.WaitFor("->PASS\r\n:L2 >")) && line.HangUp();
                if (!ok) ++failures;
            }
        });
    for (auto& t : callers) t.join();
    // Set only after every caller has joined, so the watcher has seen every call come and go.
    done = true;
    watcher.join();

    EXPECT_EQ(failures, 0);
    EXPECT_LE(mostUp, 3);
    EXPECT_EQ(network.CallsUp(), 0);
    EXPECT_FALSE(network.AnySiteInTwoCallsAtOnce());
    for (const auto& number : numbers) {
        EXPECT_EQ(network.CallsTo(number).dials, 1) << number;
        EXPECT_EQ(network.CallsTo(number).connected, 1) << number;
        // The login raised the level to L2; after the hang-up it is expected back at 0.
        EXPECT_EQ(network.Site(number).Level(), 0) << number;
    }
    // One call at a time on each modem.
    const auto log = network.CallLog();
    ASSERT_EQ(log.size(), 30u);
    for (std::size_t m = 0; m < 3; ++m) {
        std::vector<SimNetwork::Call> mine;
        for (const auto& call : log)
            if (call.modem == m) mine.push_back(call);
        ASSERT_EQ(mine.size(), 10u);
        // Entries are kept in log order, so each call must have ended no later than the same
        // modem's next dial.
        for (std::size_t k = 1; k < mine.size(); ++k) EXPECT_LE(mine[k - 1].ended, mine[k].dialled);
    }
}

}  // namespace
}  // namespace varnex::sim
