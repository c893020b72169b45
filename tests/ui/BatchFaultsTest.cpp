// Batch mode against a module that stops answering, and the program itself
// under the signals that end a run: nothing waits for half an hour, a
// silence is told as such, and a paid call is never left up.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "sim/modem/DemoModem.h"
#include "support/ProgramRun.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

struct Outcome {
    int status;
    std::string out, err;
    qint64 ms;
};

// A run in this process over the simulated cable, with the protocol's tries
// made short so that a silent module is found out in a moment.
Outcome RunOver(sim::ModuleSimulator& module, const QStringList& args) {
    BatchOptions options;
    QString error;
    EXPECT_TRUE(ParseBatchArguments(args, &options, &error)) << error.toStdString();
    sim::SimulatedHidBackend backend(module, true);
    MainController controller(backend);
    controller.session.Protocol().tryBudget = std::chrono::milliseconds(40);
    std::ostringstream out, err;
    QElapsedTimer timer;
    timer.start();
    const int status = RunBatch(controller, options, out, err, 3000);
    return {status, out.str(), err.str(), timer.elapsed()};
}

// Three exchanges in a row without an answer end a read or verify: the
// module has stopped answering (status 3); a set with no word back ends a
// write the same way; a login nobody answers is no refused password.
TEST(BatchFaults, AModuleThatStopsAnsweringIsToldAsSuch) {
    struct Case {
        const char* what;
        QStringList args;
        int silentAfter;  // answers before the silence; 0: silent from the start
        const char* line;
    };
    const Case cases[] = {
        {"read", {"read"}, 31, "varnex: read failed: Read stopped after "},
        {"verify", {"verify"}, 11, "varnex: verify failed: Verify stopped after "},
        {"write", {"write"}, 6, "varnex: write failed: Write stopped at setting "},
        {"login", {"read"}, -1, "varnex: login failed: the module did not answer the login."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ModuleSimulator module;
        if (c.silentAfter < 0) module.SetSilent(true);
        else module.SetSilentAfter(c.silentAfter);  // the login is one answer
        const Outcome run = RunOver(module, c.args);
        EXPECT_EQ(run.status, kBatchNoLink) << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        if (c.silentAfter >= 0) {
            EXPECT_NE(run.err.find(": the module stopped answering.\n"), std::string::npos) << run.err;
        }
        EXPECT_LT(run.ms, 5000) << "found out in moments, not minutes";
    }
    // A login one try of which went unanswered: no more attempts follow it.
    sim::ModuleSimulator deaf;
    deaf.SetSilent(true);
    RunOver(deaf, {"read"});
    int logins = 0;
    for (const auto& command : deaf.Commands()) logins += command.rfind("set REM:UPW P,", 0) == 0;
    EXPECT_EQ(logins, 4) << "one login of four copies";
}

// The varnex binary, run as a user runs it.
QString Binary() { return QStringLiteral(VARNEX_BINARY); }

class BatchSignals : public ::testing::TestWithParam<int> {};

// Every signal that ends a run (a closed terminal, Ctrl+C, the quit key, a
// kill) hangs the call up first: the modem gets its escape and ATH, and the
// run ends with 128 and the signal's number, soon.
TEST_P(BatchSignals, EndTheRunAndHangUpTheCall) {
    const int signal = GetParam();
    SerialPortProbeSource ports = [] { return std::vector<std::string>{}; };
    auto demo = sim::StartDemoModem(ports);
    ASSERT_NE(demo, nullptr);
    demo->modem.SetLineRate(0);
    demo->module.SetLatency(std::chrono::milliseconds(40));  // a read lasts seconds
    QTemporaryDir home;
    QProcess run;
    run.setProcessEnvironment(testing::ProgramEnvironment(home.path(), home.path(), testing::Display::Offscreen));
    run.start(Binary(), {"--batch", "--modem", QString::fromStdString(ports().front()), "--phone", "+3620", "read"});
    ASSERT_TRUE(run.waitForStarted());
    // In the middle of the read over the call.
    QElapsedTimer timer;
    timer.start();
    while (demo->modem.CallBytesToModule() < 400 && timer.elapsed() < 20000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(demo->modem.InCall());
    ::kill(static_cast<pid_t>(run.processId()), signal);
    timer.restart();
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 3000) << "the signal took effect at once";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 128 + signal) << run.readAllStandardError().toStdString();
    EXPECT_FALSE(demo->modem.InCall());
    const auto commands = demo->modem.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), "ATH") << "hung up";
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchSignals, ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                                 case SIGHUP: return std::string("Hup");
                                 case SIGINT: return std::string("Int");
                                 case SIGQUIT: return std::string("Quit");
                                 default: return std::string("Term");
                             }
                         });

// A reader that went away (SIGPIPE, as in "varnex --batch ... status | head
// -1") or a full disk is a failed step, not the end of the program: status
// 1, and the call hung up all the same.
TEST(BatchStandardOutput, AFailedWriteFailsTheStepAndHangsUp) {
    SerialPortProbeSource ports = [] { return std::vector<std::string>{}; };
    auto demo = sim::StartDemoModem(ports);
    ASSERT_NE(demo, nullptr);
    demo->modem.SetLineRate(0);
    for (const bool closedPipe : {true, false}) {
        SCOPED_TRACE(closedPipe ? "closed pipe" : "/dev/full");
        QTemporaryDir home;
        QProcess run;
        run.setProcessEnvironment(testing::ProgramEnvironment(home.path(), home.path(), testing::Display::Offscreen));
        const QStringList args{"--batch", "--modem", QString::fromStdString(ports().front()), "--phone", "+3620", "status"};
        if (closedPipe) {
            // A reader gone before anything is printed; the run's own status.
            run.start(QStringLiteral("bash"), QStringList{"-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}", Binary()} + args);
        } else {
            run.setStandardOutputFile(QStringLiteral("/dev/full"));
            run.start(Binary(), args);
        }
        ASSERT_TRUE(run.waitForStarted());
        ASSERT_TRUE(run.waitForFinished(30000));
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << "not killed by SIGPIPE";
        EXPECT_EQ(run.exitCode(), kBatchStepFailed);
        EXPECT_NE(run.readAllStandardError().indexOf("standard output could not be written"), -1);
        EXPECT_FALSE(demo->modem.InCall());
        EXPECT_EQ(demo->modem.Commands().back(), "ATH");
    }
}

}  // namespace
}  // namespace varnex
