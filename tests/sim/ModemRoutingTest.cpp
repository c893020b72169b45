// A modem that routes each dial by its number: what the dial comes to, which
// module the call reaches, and that a module is in one call at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/ModuleSimulator.h"
#include "sim/modem/ModemSimulator.h"
#include "sim/SimLine.h"

namespace varnex::sim {
namespace {

using DialResult = ModemSimulator::DialResult;
using simtest::Line;

// Nineteen bytes with its newline; the dropped-call cases are counted against this length.
const std::string kLogin = "set REM:UPW P,7402\n";  // 19 bytes
// Asked right after a fresh connect, its reply shows the level a new call starts at, and ":L0 >"
// means logged out.
const std::string kQuery = "sc CALL:USER1.PN?#\r\n";

// What a route's hooks were told.
struct Hooks {
    // Every hook and every accessor takes this lock, so the test reads the records only through
    // the copies the accessors return.
    std::mutex mutex;
    std::vector<std::string> numbers;
    std::vector<DialResult> answered;
    int ended = 0;

    // Records each dialled number and returns a copy of `route` with its answered and ended hooks
    // replaced by ones that log here, so any hooks already on `route` are lost. The lambdas
    // capture `this`, so a Hooks must outlive the modem using it, which is why each test declares
    // it before the modem.
    ModemSimulator::Router RouteTo(ModemSimulator::Route route) {
        return [this, route](const std::string& number) {
            std::lock_guard<std::mutex> lock(mutex);
            numbers.push_back(number);
            ModemSimulator::Route r = route;
            r.answered = [this](DialResult outcome) {
                std::lock_guard<std::mutex> lock(mutex);
                answered.push_back(outcome);
            };
            r.ended = [this] {
                std::lock_guard<std::mutex> lock(mutex);
                ++ended;
            };
            return r;
        };
    }
    int Ended() {
        std::lock_guard<std::mutex> lock(mutex);
        return ended;
    }
    std::vector<std::string> Numbers() {
        std::lock_guard<std::mutex> lock(mutex);
        return numbers;
    }
    std::vector<DialResult> Answered() {
        std::lock_guard<std::mutex> lock(mutex);
        return answered;
    }
};

// Builds a modem without a module of its own whose every dial goes through `hooks`' router to
// `route`.
std::unique_ptr<ModemSimulator> RoutedModem(Hooks& hooks, ModemSimulator::Route route) {
    auto modem = std::make_unique<ModemSimulator>();
    modem->SetLineRate(0);
    modem->SetRouter(hooks.RouteTo(std::move(route)));
    return modem;
}

// The default of 0 is what every call that must last uses; the dropped-call test passes a byte
// count instead.
ModemSimulator::Route ConnectTo(ModuleSimulator& module, std::uint64_t dropAfter = 0) {
    ModemSimulator::Route route;
    route.result = DialResult::Connect;
    route.module = &module;
    route.dropAfterBytes = dropAfter;
    return route;
}

TEST(ModemRouting, EachRouteIsWhatTheDialComesTo) {
    const struct Case {
        const char* what;
        DialResult result;
        bool withModule;
        const char* heard;
    } cases[] = {
        {"connect", DialResult::Connect, true, "CONNECT 9600\r\n"},
        {"busy", DialResult::Busy, true, "BUSY\r\n"},
        {"no carrier", DialResult::NoCarrier, true, "NO CARRIER\r\n"},
        {"no answer", DialResult::NoAnswer, true, "NO ANSWER\r\n"},
        {"connect to nobody", DialResult::Connect, false, "NO CARRIER\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleSimulator site;
        Hooks hooks;
        ModemSimulator::Route route;
        route.result = c.result;
        route.module = c.withModule ? &site : nullptr;
        auto modem = RoutedModem(hooks, route);
        Line line(modem->PortName());
        ASSERT_TRUE(line.IsOpen());

        // The modem's answer to the dial is exactly the line this case expects, terminator
        // included.
        EXPECT_EQ(line.Dial("+36201110001"), c.heard);
        // Only a real connect puts the modem in a call; every other outcome leaves it in command
        // mode.
        const bool connected = std::string(c.heard) == "CONNECT 9600\r\n";
        EXPECT_EQ(hooks.Numbers(), std::vector<std::string>{"+36201110001"});
        // A Connect route with no module behind it is reported to the answered hook as NoCarrier,
        // which matches what the line heard.
        const DialResult outcome = c.withModule ? c.result : DialResult::NoCarrier;
        EXPECT_EQ(hooks.Answered(), std::vector<DialResult>{outcome});
        EXPECT_EQ(modem->InCall(), connected);

        // Sent in every case: with no call, the modem takes it in command mode, and no prompt from
        // the module may come back.
        line.Send(kLogin);
        if (connected) {
            EXPECT_TRUE(line.WaitFor(":L2 >"));
            EXPECT_EQ(site.Level(), 2);
            EXPECT_TRUE(line.HangUp());
            EXPECT_FALSE(modem->InCall());
            EXPECT_EQ(hooks.Ended(), 1);
            // Hanging up logs the module out as well, so the next caller finds it at level 0.
            EXPECT_EQ(site.Level(), 0) << "the login ends with the call";
        } else {
            EXPECT_EQ(line.Heard().find(":L"), std::string::npos);
            EXPECT_EQ(hooks.Ended(), 0) << "no call, nothing to end";
        }
        // The module records the login line only when a call carried it there.
        EXPECT_EQ(site.Commands().size(), connected ? 1u : 0u);
    }
}

// Two modems and one module: the second caller hears BUSY while the first
// is on the line, and gets through the moment the first has heard its OK.
TEST(ModemRouting, AModuleIsInOneCallAtATime) {
    ModuleSimulator site;
    Hooks hooksA, hooksB;
    auto a = RoutedModem(hooksA, ConnectTo(site));
    auto b = RoutedModem(hooksB, ConnectTo(site));
    Line lineA(a->PortName()), lineB(b->PortName());
    ASSERT_TRUE(lineA.IsOpen() && lineB.IsOpen());

    ASSERT_EQ(lineA.Dial("1"), "CONNECT 9600\r\n");
    // Both routes point at the same module, and it is in A's call, so B's dial is answered BUSY
    // rather than CONNECT.
    EXPECT_EQ(lineB.Dial("1"), "BUSY\r\n");
    EXPECT_EQ(hooksB.Answered(), std::vector<DialResult>{DialResult::Busy});
    EXPECT_FALSE(b->InCall());
    lineA.Send(kLogin);
    EXPECT_TRUE(lineA.WaitFor(":L2 >"));
    EXPECT_EQ(lineB.Heard().find(":L"), std::string::npos) << "the module answers its own caller only";

    // Handed back and forth: each hang-up's OK comes only once the module is free.
    Line* lines[] = {&lineA, &lineB};
    // Each round, the line in the call hangs up and the other dials at once. CONNECT rather than
    // BUSY shows the module was freed before HangUp returned.
    for (int round = 0; round < 20; ++round) {
        Line& from = *lines[round % 2];
        Line& to = *lines[(round + 1) % 2];
        ASSERT_TRUE(from.HangUp()) << round;
        ASSERT_EQ(to.Dial("1"), "CONNECT 9600\r\n") << round;
        to.Send(kQuery);
        ASSERT_TRUE(to.WaitFor(":L0 >")) << "a new call starts logged out; round " << round;
        to.Send(kLogin);
        ASSERT_TRUE(to.WaitFor(":L2 >")) << round;
    }
    // Twenty hang-ups, one per round; the call made in the last round is never ended, so the total
    // is 20, not 21.
    EXPECT_EQ(hooksA.Ended() + hooksB.Ended(), 20);
}

// The far end goes away once N bytes of the call have reached the module:
// those N, not one more, and none of its answer.
TEST(ModemRouting, ACallDroppedAfterNBytesCarriesExactlyThoseBytes) {
    const struct Case {
        std::uint64_t dropAfter;
        std::size_t linesReceived;
    } cases[] = {{18, 0}, {19, 1}, {20, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropAfter);
        ModuleSimulator site;
        Hooks hooks;
        auto modem = RoutedModem(hooks, ConnectTo(site, c.dropAfter));
        Line line(modem->PortName());
        ASSERT_EQ(line.Dial("1"), "CONNECT 9600\r\n");
        line.Send(kLogin + kQuery);
        EXPECT_TRUE(line.WaitFor("\r\nNO CARRIER\r\n"));
        EXPECT_FALSE(modem->InCall());
        EXPECT_EQ(hooks.Ended(), 1);
        EXPECT_EQ(site.Commands().size(), c.linesReceived);
        // Even when the login line arrived whole, the dropped call logs the module out.
        EXPECT_EQ(site.Level(), 0);
        EXPECT_EQ(line.Heard().find(":L"), std::string::npos);

        // Back in command mode, and the module free for the next call.
        line.Send("AT\r");
        EXPECT_TRUE(line.WaitFor("OK\r\n"));
        // A fresh route without a byte limit, so the next call lasts.
        modem->SetRouter(hooks.RouteTo(ConnectTo(site)));
        EXPECT_EQ(line.Dial("1"), "CONNECT 9600\r\n");
        line.Send(kQuery);
        // With 20 the query's first byte had reached the module; a clean ":L0 >" shows that byte
        // was not prefixed to this line.
        EXPECT_TRUE(line.WaitFor(":L0 >")) << "the half line went with the dropped call";
    }
}

TEST(ModemRouting, ACallEndedByTheModemsSideLetsTheModuleGo) {
    const struct Case {
        const char* what;
        void (*end)(ModemSimulator&);
    } cases[] = {
        {"dropped", [](ModemSimulator& m) { m.DropCall(); }},
        {"unplugged", [](ModemSimulator& m) { m.Unplug(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleSimulator site;
        Hooks hooksA, hooksB;
        auto a = RoutedModem(hooksA, ConnectTo(site));
        auto b = RoutedModem(hooksB, ConnectTo(site));
        Line lineA(a->PortName());
        ASSERT_EQ(lineA.Dial("1"), "CONNECT 9600\r\n");
        c.end(*a);
        // After Unplug there is no port to hear anything, so NO CARRIER is awaited only when the
        // modem is still plugged.
        if (a->Plugged()) {
            EXPECT_TRUE(lineA.WaitFor("NO CARRIER\r\n"));  // said once the module is let go
        }
        EXPECT_EQ(hooksA.Ended(), 1);
        EXPECT_FALSE(a->InCall());
        // Opened only after A's call ended; CONNECT here shows the module was released by the
        // modem's own side.
        Line lineB(b->PortName());
        EXPECT_EQ(lineB.Dial("1"), "CONNECT 9600\r\n");
    }
}

// The router takes the dials from the modem's own module, and gives them back.
TEST(ModemRouting, ARouterOverridesTheModemsOwnModuleUntilCleared) {
    ModuleSimulator own, site;
    // Dials reach `own` only when no router is set.
    ModemSimulator modem(own);
    modem.SetLineRate(0);
    Hooks hooks;
    modem.SetRouter(hooks.RouteTo(ConnectTo(site)));
    Line line(modem.PortName());

    ASSERT_EQ(line.Dial("1"), "CONNECT 9600\r\n");
    line.Send(kLogin);
    EXPECT_TRUE(line.WaitFor(":L2 >"));
    ASSERT_TRUE(line.HangUp());
    EXPECT_EQ(site.Commands().size(), 1u);
    EXPECT_TRUE(own.Commands().empty());

    // Clearing the router sends the next dial to the modem's own module; `site` keeps its single
    // earlier line.
    modem.SetRouter(nullptr);
    ASSERT_EQ(line.Dial("1"), "CONNECT 9600\r\n");
    line.Send(kLogin);
    EXPECT_TRUE(line.WaitFor(":L2 >"));
    EXPECT_EQ(own.Commands().size(), 1u);
    EXPECT_EQ(site.Commands().size(), 1u);
}

}  // namespace
}  // namespace varnex::sim
