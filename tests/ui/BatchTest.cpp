// Batch runs over the simulated module, on the window's own code paths.
#include "ui/Batch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <tuple>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "params/Catalogue.h"
#include "params/ControlCodec.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "sim/modem/DemoModem.h"
#include "support/ProgramRun.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

QByteArray Read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The sets the module received, in order.
std::vector<std::string> Sets(const sim::ModuleSimulator& m) {
    std::vector<std::string> sets;
    for (const auto& c : m.Commands())
        if (c.rfind("sc \"", 0) == 0) sets.push_back(c);
    return sets;
}

struct Outcome {
    int status;
    std::string out, err;
};

class Batch : public ::testing::Test {
protected:
    Outcome Start(sim::ModuleSimulator& m, const QStringList& args, bool plugged = true, int waitMs = 3000) {
        BatchOptions options;
        QString error;
        EXPECT_TRUE(ParseBatchArguments(args, &options, &error)) << error.toStdString();
        sim::SimulatedHidBackend backend(m, plugged);
        MainController controller(backend);
        if (before) before(controller);
        std::ostringstream out, err;
        const int status = RunBatch(controller, options, out, err, waitMs);
        if (after) after(controller);
        return {status, out.str(), err.str()};
    }
    QString File(const QString& name) { return dir.filePath(name); }
    // What the window holds, before and after a run.
    QString Value(MainController& c, const char* control) {
        return GetControlValue(c.window.findChild<QWidget*>(QString::fromLatin1(control)));
    }
    QTemporaryDir dir;
    sim::ModuleSimulator module;
    std::function<void(MainController&)> before, after;
};

TEST_F(Batch, TheCommandLineIsChecked) {
    struct Case {
        QStringList args;
        const char* error;  // nullptr: accepted
    };
    const Case cases[] = {
        {{"read", "save", "x.ini"}, nullptr},
        {{"--demo", "--password", "1234", "status", "test-report"}, nullptr},
        {{"--modem", "/dev/ttyUSB0", "--phone", "+3620", "read"}, nullptr},
        {{}, "no steps given"},
        {{"save"}, "save needs a value"},
        {{"--password"}, "--password needs a value"},
        {{"reed"}, "unknown step or option 'reed'"},
        {{"--modem", "/dev/ttyUSB0", "read"}, "--modem and --phone go together"},
        {{"--demo", "--modem", "/dev/x", "--phone", "1", "read"}, "--demo and --modem exclude each other"},
    };
    for (const auto& c : cases) {
        BatchOptions options;
        QString error;
        EXPECT_EQ(ParseBatchArguments(c.args, &options, &error), c.error == nullptr) << c.args.join(' ').toStdString();
        if (c.error) {
            EXPECT_EQ(error.toStdString(), c.error);
        }
    }
    BatchOptions offline;
    QString error;
    ASSERT_TRUE(ParseBatchArguments({"open", "a.ini", "save", "b.ini"}, &offline, &error));
    EXPECT_FALSE(offline.NeedsModule());
    EXPECT_FALSE(offline.allowInvalid);
    // An option, wherever it stands: not a step.
    BatchOptions allowing;
    ASSERT_TRUE(ParseBatchArguments({"read", "--allow-invalid", "write-changes"}, &allowing, &error));
    EXPECT_TRUE(allowing.allowInvalid);
    EXPECT_EQ(allowing.steps.size(), 2);
}

TEST_F(Batch, ABackupRestoresIntoAnotherModule) {
    int n = 0;
    for (const auto& row : ParameterCatalogue()) {
        ++n;
        if (row.key.rfind("SMS:", 0) == 0) module.SetParameterValue(row.key, "v" + row.control);
        else if (row.key.size() > 3 && row.key.compare(row.key.size() - 3, 3, ".PN") == 0)
            module.SetParameterValue(row.key, "+3630" + std::to_string(1000000 + n));
    }
    Outcome backup = Start(module, {"read", "save", File("backup")});
    ASSERT_EQ(backup.status, kBatchOk) << backup.err;
    EXPECT_NE(backup.err.find("read: Read 205 of 205 settings."), std::string::npos);

    sim::ModuleSimulator fresh;
    Outcome restore = Start(fresh, {"open", File("backup.ini"), "write"});
    ASSERT_EQ(restore.status, kBatchOk) << restore.err;
    for (const auto& row : ParameterCatalogue()) ASSERT_EQ(fresh.Parameter(row.key), module.Parameter(row.key)) << row.key;
}

TEST_F(Batch, ASaveOfAFreshWindowHoldsTheDefaults) {
    Outcome run = Start(module, {"save", File("fresh.ini")}, false);
    ASSERT_EQ(run.status, kBatchOk) << run.err;
    QByteArray expected = "[Settings]\r\n";
    for (const auto& row : ParameterCatalogue())
        expected += QByteArray::fromStdString(row.control + "=" + row.defaultValue + "\r\n");
    EXPECT_EQ(Read(File("fresh.ini")), expected);
    EXPECT_TRUE(module.Commands().empty());  // no link for file steps
}

TEST_F(Batch, StatusPrintsEveryStatusValue) {
    Outcome run = Start(module, {"status"});
    ASSERT_EQ(run.status, kBatchOk) << run.err;
    std::string expected;
    for (const auto& row : StatusCatalogue()) expected += row.key + "=" + module.StatusValue(row.key) + "\n";
    EXPECT_EQ(run.out, expected);
}

TEST_F(Batch, EachFailureNamesItselfAndStops) {
    QFile bad(File("bad.ini"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[Settings]\r\ntbMaxTemp=abc\r\n");
    bad.close();
    QDir(dir.path()).mkdir("taken.ini");

    struct Case {
        const char* what;
        QStringList args;
        std::function<void(sim::ModuleSimulator&)> setUp;
        bool plugged;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {"no module", {"read"}, nullptr, false, kBatchNoLink, "varnex: connect failed: no module found on USB."},
        {"login refused", {"--password", "1111", "read"}, nullptr, true, kBatchLoginRefused,
         "varnex: login failed: the module refused the password."},
        {"read stopped", {"read", "save", File("never")}, [](sim::ModuleSimulator& m) { m.SetDropToLevelZeroAfter(1 + 49); },
         true, kBatchStepFailed, "varnex: read failed: Read stopped after 49 settings: the module logged out."},
        {"write stopped", {"write"}, [](sim::ModuleSimulator& m) { m.SetDropToLevelZeroAfter(1 + 99); }, true,
         kBatchStepFailed, "varnex: write failed: Write stopped at setting 100 of 205 ("},
        {"unwritable", {"save", File("taken.ini")}, nullptr, false, kBatchStepFailed,
         "varnex: save " + File("taken.ini").toStdString() + " failed: Unable to write to " +
             File("taken.ini").toStdString()},
        {"bad value", {"open", File("bad.ini"), "write"}, nullptr, true, kBatchStepFailed,
         "'abc' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        sim::ModuleSimulator m;
        if (c.setUp) c.setUp(m);
        Outcome run = Start(m, c.args, c.plugged, 300);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << c.what << "\n" << run.err;
    }
    EXPECT_FALSE(QFile::exists(File("never.ini")));  // the run stopped before it
}

TEST_F(Batch, OverAModemCallItDialsQueriesAndHangsUp) {
    SerialPortProbeSource ports = [] { return std::vector<std::string>{}; };
    auto demo = sim::StartDemoModem(ports);
    ASSERT_NE(demo, nullptr);
    demo->modem.SetLineRate(0);
    // Printed on its line whatever it holds.
    demo->module.SetParameterValue("Version:FW_Version", "1.2\n(test\\build)");
    const QString port = QString::fromStdString(ports().front());
    const QStringList keys = {"GSMState:RFP", "Version:FW_Version"};

    struct Case {
        QStringList args;
        int status;
        std::string line;
    };
    const Case cases[] = {
        {{"--modem", port, "--phone", "+3620", "status", "test-report"}, kBatchOk, "varnex: test-report: "},
        {{"--modem", port, "--phone", "+3620", "--password", "0000", "status"}, kBatchLoginRefused,
         "varnex: login failed: the module refused the password."},
        {{"--modem", "/dev/no-such-tty", "--phone", "+3620", "status"}, kBatchNoLink,
         "varnex: dial failed: the serial port /dev/no-such-tty does not open."},
    };
    for (const auto& c : cases) {
        BatchOptions options;
        QString error;
        ASSERT_TRUE(ParseBatchArguments(c.args, &options, &error)) << error.toStdString();
        options.remoteStatusKeys = keys;
        NoHidBackend none;
        MainController controller(none);
        std::ostringstream out, err;
        EXPECT_EQ(RunBatch(controller, options, out, err, 300), c.status) << err.str();
        EXPECT_NE(err.str().find(c.line), std::string::npos) << err.str();
        if (c.status == kBatchOk) {
            EXPECT_EQ(out.str(), "GSMState:RFP=" + demo->module.Parameter("GSMState:RFP") +
                                     "\nVersion:FW_Version=1.2\\n(test\\\\build)\n");
        }
        EXPECT_FALSE(demo->modem.InCall()) << "hung up";
    }
}

// A site's file over a module that differs from it in two settings: a read,
// the file, and write-changes send just those two sets.
TEST_F(Batch, WriteChangesAfterAReadSendsOnlyWhatDiffers) {
    ASSERT_EQ(Start(module, {"save", File("site")}, false).status, kBatchOk);
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    module.SetParameterValue("SMS:Z1A.SMS", "Old text");
    const Outcome run = Start(module, {"read", "open", File("site.ini"), "write-changes"});
    ASSERT_EQ(run.status, kBatchOk) << run.err;
    EXPECT_NE(run.err.find("varnex: write-changes: Wrote 2 changed settings."), std::string::npos) << run.err;
    std::vector<std::string> sets;
    for (const auto& c : module.Commands())
        if (c.rfind("sc \"", 0) == 0) sets.push_back(c);
    EXPECT_EQ(sets, (std::vector<std::string>{"sc \"CALL:USER1.PN=#\"\r\n", "sc \"SMS:Z1A.SMS=IN1 Alarm#\"\r\n"}));

    BatchOptions options;
    QString error;
    EXPECT_FALSE(ParseBatchArguments({"write-changes", "read"}, &options, &error));
    EXPECT_EQ(error.toStdString(), "write-changes needs a read before it");
}

// The site's file against a module that differs from it: verify prints each
// difference, sends no set, and the run ends with status 5 after its other
// steps; against a module that matches, status 0 and nothing printed.
TEST_F(Batch, VerifyPrintsEachDifferenceAndEndsWithStatusFive) {
    ASSERT_EQ(Start(module, {"save", File("site")}, false).status, kBatchOk);
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    module.SetParameterValue("SMS:Z1A.SMS", "Say \"hi\"");
    Outcome run = Start(module, {"open", File("site.ini"), "verify", "save", File("after")});
    ASSERT_EQ(run.status, kBatchDiffers) << run.err;
    EXPECT_EQ(run.out,
              "CALL:USER1.PN: window \"\" module \"+36301234567\"\n"
              "SMS:Z1A.SMS: window \"IN1 Alarm\" module \"Say \\\"hi\\\"\"\n");
    EXPECT_NE(run.err.find("varnex: verify: Verified 205 settings. 2 settings differ from the module."),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(QFile::exists(File("after.ini"))) << "the steps after it ran";
    for (const auto& c : module.Commands()) EXPECT_NE(c.rfind("sc \"", 0), 0u) << c;

    // What verify found is what write-changes sends; then all match.
    run = Start(module, {"open", File("site.ini"), "verify", "write-changes", "verify"});
    EXPECT_EQ(run.status, kBatchDiffers) << run.err;
    EXPECT_NE(run.err.find("varnex: write-changes: Wrote 2 changed settings."), std::string::npos) << run.err;
    run = Start(module, {"open", File("site.ini"), "verify"});
    EXPECT_EQ(run.status, kBatchOk) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("No setting differs from the module."), std::string::npos) << run.err;

    // A verify the module stops is a failed step, not a difference.
    module.SetDropToLevelZeroAfter(10);  // the login, then nine queries
    run = Start(module, {"verify"});
    EXPECT_EQ(run.status, kBatchStepFailed) << run.err;
    EXPECT_NE(run.err.find("varnex: verify failed: Verify stopped after 9 settings: the module logged out.\n"),
              std::string::npos)
        << run.err;
}

// A call that drops in the middle of a read: the step ends at once with the
// link lost, the modem's message goes to standard error instead of a window
// that nobody could close, and the run ends with status 1.
TEST_F(Batch, ADroppedCallEndsTheStepAndTheRun) {
    SerialPortProbeSource ports = [] { return std::vector<std::string>{}; };
    auto demo = sim::StartDemoModem(ports);
    ASSERT_NE(demo, nullptr);
    demo->modem.SetLineRate(0);
    BatchOptions options;
    QString error;
    ASSERT_TRUE(ParseBatchArguments({"--modem", QString::fromStdString(ports().front()), "--phone", "+3620", "read",
                                     "save", File("never.ini")},
                                    &options, &error));
    NoHidBackend none;
    MainController controller(none, MainController::Run::Unattended);
    // Some way into the read: the login is a few dozen bytes, each query about twenty.
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        while (!stop && demo->modem.CallBytesToModule() < 1500) std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (!stop) demo->modem.DropCall();
    });
    std::ostringstream out, err;
    QElapsedTimer timer;
    timer.start();
    const int status = RunBatch(controller, options, out, err, 300);
    stop = true;
    dropper.join();
    EXPECT_EQ(status, kBatchStepFailed) << err.str();
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_NE(err.str().find("varnex: read failed: Read stopped after "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(" settings: the link was lost."), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("varnex: modem: Disconnected"), std::string::npos) << err.str();
    EXPECT_FALSE(QFile::exists(File("never.ini")));
    EXPECT_FALSE(demo->modem.InCall());
}

// SIGINT or SIGTERM stops a batch read or write cleanly, after the exchange
// in flight, with the shell's status for the signal.
TEST_F(Batch, ASignalStopsTheRunCleanly) {
    for (const auto& [signal, step, status] :
         {std::tuple{SIGINT, "read", 130}, std::tuple{SIGTERM, "write", 143}}) {
        SCOPED_TRACE(step);
        sim::ModuleSimulator m;
        std::atomic<bool> stop{false};
        std::atomic<std::size_t> atSignal{0};
        std::thread sender([&, signal = signal] {
            while (!stop && m.Commands().size() < 30) std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (stop) return;
            std::raise(signal);
            // The handler has run: from here on at most the exchange in flight goes on.
            atSignal = m.Commands().size();
        });
        const Outcome run = Start(m, {step, "save", File("never")});
        stop = true;
        sender.join();
        EXPECT_EQ(run.status, status) << run.err;
        EXPECT_NE(run.err.find(std::string(signal == SIGINT ? "Read cancelled after " : "Write cancelled after setting ")),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(signal == SIGINT ? "interrupted by SIGINT." : "interrupted by SIGTERM."), std::string::npos)
            << run.err;
        ASSERT_GE(atSignal.load(), 30u);
        EXPECT_LE(m.Commands().size(), atSignal + 1) << "stopped after the exchange in flight";
        EXPECT_FALSE(QFile::exists(File("never.ini")));
    }
}

// A file with two values the module does not take: a write, whole or of the
// changes, names each, sends nothing and ends the run with status 6; allowed,
// it sends them as they stand, with the very sets a write of valid values
// sends.
TEST_F(Batch, AWriteOfValuesThatAreNotValidSendsNothingUnlessAllowed) {
    Write(File("bad.ini"), "[Settings]\r\nseAlarmMax=99\r\nedCID1=12\r\n");
    Write(File("good.ini"), "[Settings]\r\nseAlarmMax=20\r\nedCID1=1131\r\n");
    sim::ModuleSimulator reference;
    ASSERT_EQ(Start(reference, {"open", File("good.ini"), "write"}).status, kBatchOk);
    std::vector<std::string> asTheyStand = Sets(reference);
    for (auto& set : asTheyStand) {
        if (set == "sc \"EVH:PROPS.MAXTIM=20#\"\r\n") set = "sc \"EVH:PROPS.MAXTIM=99#\"\r\n";
        if (set == "sc \"EVH:Z1A.CEID=1131#\"\r\n") set = "sc \"EVH:Z1A.CEID=12#\"\r\n";
    }
    const std::vector<std::string> bothChanges = {"sc \"EVH:Z1A.CEID=12#\"\r\n", "sc \"EVH:PROPS.MAXTIM=99#\"\r\n"};
    const std::string refused =
        "EVH:Z1A.CEID: \"12\": a Contact-ID code is 4 digits beginning with 1 or 3\n"
        "EVH:PROPS.MAXTIM: \"99\": not between 5 and 25\n"
        "varnex: STEP failed: Nothing was written: 2 settings are not valid (the first: EVH:Z1A.CEID).\n";

    struct Case {
        const char* what;
        QStringList args;
        int status;
        std::vector<std::string> sets;  // what the module receives
    };
    const Case cases[] = {
        {"write", {"open", File("bad.ini"), "write"}, kBatchInvalid, {}},
        {"write-changes", {"read", "open", File("bad.ini"), "write-changes", "save", File("never")}, kBatchInvalid, {}},
        {"write", {"--allow-invalid", "open", File("bad.ini"), "write"}, kBatchOk, asTheyStand},
        {"write-changes", {"read", "open", File("bad.ini"), "--allow-invalid", "write-changes"}, kBatchOk, bothChanges},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        sim::ModuleSimulator m;
        const Outcome run = Start(m, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(Sets(m), c.sets);
        std::string lines = refused;
        lines.replace(lines.find("STEP"), 4, c.what);
        if (c.status == kBatchInvalid) {
            EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), lines.size())), lines) << run.err;
        } else {
            EXPECT_EQ(run.err.find("not valid ("), std::string::npos) << run.err;
        }
    }
    EXPECT_FALSE(QFile::exists(File("never.ini"))) << "the run stopped at the refusal";

    // What the module gave and nobody changed goes back as it came.
    sim::ModuleSimulator odd;
    odd.SetParameterValue("EVH:PROPS.MAXTIM", "99");
    const Outcome backAsItCame = Start(odd, {"read", "write"});
    EXPECT_EQ(backAsItCame.status, kBatchOk) << backAsItCame.err;
    EXPECT_EQ(Sets(odd).size(), 205u);
}

// A line break can never be sent, whatever is allowed: it would run as a
// command of its own. A text the module gave with one, or one typed into the
// window, refuses the write, printed on one line.
TEST_F(Batch, ALineBreakIsNeverSent) {
    struct Case {
        const char* what;
        QStringList args;
        const char* moduleText;  // nullptr: the window's control is set
        std::string line;
    };
    const Case cases[] = {
        {"from the module", {"read", "write"}, "first\nsecond",
         "SMS:Z1A.SMS: \"first\\nsecond\": holds a line break or another control character\n"},
        {"allowed", {"--allow-invalid", "read", "write"}, "first\nsecond",
         "SMS:Z1A.SMS: \"first\\nsecond\": holds a line break or another control character\n"},
        {"in the window", {"--allow-invalid", "write"}, nullptr,
         "SMS:Z1A.SMS: \"a\\tb\\r\": holds a line break or another control character\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sim::ModuleSimulator m;
        if (c.moduleText) m.SetParameterValue("SMS:Z1A.SMS", c.moduleText);
        before = [&c](MainController& controller) {
            if (!c.moduleText) SetControlValue(controller.window.findChild<QWidget*>("edSMS1"), "a\tb\r");
        };
        const Outcome run = Start(m, c.args);
        EXPECT_EQ(run.status, kBatchInvalid) << run.err;
        EXPECT_NE(run.err.find(c.line + "varnex: write failed: Nothing was written: 1 setting is not valid (SMS:Z1A.SMS).\n"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(Sets(m).empty());
    }
}

// Every value batch mode prints stays on its line, and a backslash in it
// cannot be taken for an escape.
TEST(BatchOutput, EveryValueStaysOnOneLine) {
    struct Case {
        QString value;
        const char* oneLine;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "plain", "\"plain\""},
        {QString::fromUtf8("Riasztás 中"), "Riasztás 中", "\"Riasztás 中\""},
        {"first\nsecond", "first\\nsecond", "\"first\\nsecond\""},
        {"first\\nsecond", "first\\\\nsecond", "\"first\\\\nsecond\""},  // a backslash and an n
        {"\r\t", "\\r\\t", "\"\\r\\t\""},
        {QString(QChar(0)) + "\x1b[31m\x7f", "\\x00\\x1B[31m\\x7F", "\"\\x00\\x1B[31m\\x7F\""},
        {QString(QChar(0x85)) + QChar(0x2028) + QChar(0x2029), "\\x85\\x{2028}\\x{2029}",
         "\"\\x85\\x{2028}\\x{2029}\""},
        {"say \"hi\"", "say \"hi\"", "\"say \\\"hi\\\"\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OneLine(c.value).toStdString(), c.oneLine);
        EXPECT_EQ(Quoted(c.value).toStdString(), c.quoted);
    }
}

// The values a module holds with a line break or a backslash, as verify,
// compare and status print them.
TEST_F(Batch, PrintedValuesAreEscaped) {
    Write(File("site.ini"), "[Settings]\r\nedSMS1=Door \\ open\r\n");
    module.SetParameterValue("SMS:Z1A.SMS", "first\nsecond");
    Outcome run = Start(module, {"open", File("site.ini"), "verify", "read", "compare", File("site.ini")});
    EXPECT_EQ(run.status, kBatchDiffers) << run.err;
    EXPECT_EQ(run.out,
              "SMS:Z1A.SMS: window \"Door \\\\ open\" module \"first\\nsecond\"\n"
              "SMS:Z1A.SMS: window \"first\\nsecond\" file \"Door \\\\ open\"\n");

    const std::string key = StatusCatalogue().front().key;
    module.SetStatusValue(key, "a\nb\\c");
    run = Start(module, {"status"});
    EXPECT_EQ(run.status, kBatchOk) << run.err;
    EXPECT_EQ(run.out.rfind(key + "=a\\nb\\\\c\n", 0), 0u) << run.out;
}

// A file that holds none of the settings fails its step and leaves the
// window as it was.
TEST_F(Batch, OpeningAFileWithNoSettingsChangesNothing) {
    Write(File("site.ini"), "[Settings]\r\nEditPhoneNumber1=+36301234567\r\n");
    Write(File("other.ini"), "[Network]\r\nEditPhoneNumber1=+36209999999\r\n");
    QString phone;
    after = [&](MainController& c) { phone = Value(c, "EditPhoneNumber1"); };
    const Outcome run = Start(module, {"open", File("site.ini"), "open", File("other.ini"), "save", File("never")}, false);
    EXPECT_EQ(run.status, kBatchStepFailed) << run.err;
    EXPECT_NE(run.err.find("varnex: open " + File("other.ini").toStdString() +
                           " failed: other.ini holds none of the 205 settings: nothing was changed.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(phone.toStdString(), "+36301234567");
    EXPECT_FALSE(QFile::exists(File("never.ini")));
}

// Waiting for a module that is not there sleeps: it costs the waiting thread
// next to no processor time, and a signal still ends it at once.
TEST_F(Batch, WaitingForTheModuleSleepsAndASignalEndsIt) {
    rusage start{}, end{};
    getrusage(RUSAGE_THREAD, &start);
    Outcome run = Start(module, {"read"}, false, 1000);
    getrusage(RUSAGE_THREAD, &end);
    EXPECT_EQ(run.status, kBatchNoLink) << run.err;
    auto ms = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    EXPECT_LT(ms(end) - ms(start), 250.0) << "a second of waiting spun";

    // From another thread, as a signal to the process may be taken by any.
    std::thread sender([] {
        // Once the run has taken the signal over: a slow start must not
        // meet the default action, which ends the test itself.
        for (int i = 0; i < 5000; ++i) {
            struct sigaction now {};
            sigaction(SIGTERM, nullptr, &now);
            if (now.sa_handler != SIG_DFL) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::raise(SIGTERM);
    });
    QElapsedTimer timer;
    timer.start();
    run = Start(module, {"read"}, false, 10000);
    sender.join();
    EXPECT_EQ(run.status, 143) << run.err;
    EXPECT_NE(run.err.find("varnex: connect failed: interrupted by SIGTERM."), std::string::npos) << run.err;
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(CommandLine, HelpVersionAndMistakesAreToldApartBeforeAnythingStarts) {
    using A = CommandLine::Action;
    struct Case {
        QStringList args;
        A action;
        bool demo;
        const char* error;
    };
    const Case cases[] = {
        {{}, A::Window, false, ""},
        {{"--demo"}, A::Window, true, ""},
        {{"--help"}, A::Help, false, ""},
        {{"--demo", "-h"}, A::Help, false, ""},
        {{"--batch", "read", "--help"}, A::Help, false, ""},
        {{"--version"}, A::Version, false, ""},
        {{"--batch", "--demo", "read"}, A::Batch, true, ""},
        {{"--bogus"}, A::Usage, false, "unknown argument '--bogus'"},
        {{"read"}, A::Usage, false, "'read' is a step of batch mode: varnex --batch read"},
        {{"site.ini"}, A::Window, false, ""},
        {{"--demo", "--", "-odd name.ini"}, A::Window, true, ""},
        {{"a.ini", "b.ini"}, A::Usage, false, "one settings file at a time"},
        {{"--batch"}, A::Usage, false, "no steps given"},
        {{"--batch", "reed"}, A::Usage, false, "unknown step or option 'reed'"},
        {{"--batch", "--allow-invalid", "write"}, A::Batch, false, ""},
        {{"--allow-invalid"}, A::Usage, false, "unknown argument '--allow-invalid'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.demo, c.demo);
        EXPECT_EQ(line.error.toStdString(), c.error);
    }
    EXPECT_EQ(ParseCommandLine({"site.ini"}).file, "site.ini");
    EXPECT_EQ(ParseCommandLine({"--demo", "--", "-odd name.ini"}).file, "-odd name.ini");
    // The toolkit's own options are its business, with their values.
    EXPECT_EQ(WithoutToolkitOptions({"-platform", "offscreen", "--demo", "-reverse", "-h"}),
              (QStringList{"--demo", "-h"}));
}

// The program itself, started with no display at all.
TEST(CommandLine, TheProgramAnswersWithoutADisplay) {
    QTemporaryDir dir;
    QFile notAFolder(dir.filePath("file"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    Write(dir.filePath("bad.ini"), "[Settings]\r\nseAlarmMax=99\r\n");
    struct Case {
        QStringList args;
        int status;
        const char* out;  // what standard output begins with
        const char* err;  // what standard error contains
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: varnex", ""},
        {{"--version"}, 0, "varnex ", ""},
        {{"--bogus"}, 2, "", "varnex: unknown argument '--bogus'"},
        {{"--batch", "reed"}, 2, "", "Usage: varnex"},
        // A configuration folder that cannot be written does not matter to a batch run.
        {{"--batch", "save", dir.filePath("fresh.ini")}, 0, "", "varnex: save "},
        {{"--batch", "open", dir.filePath("missing.ini")}, 1, "", "failed"},
        {{"--batch", "open", dir.filePath("file")}, 1, "", "file holds none of the 205 settings: nothing was changed."},
        {{"--batch", "--demo", "open", dir.filePath("bad.ini"), "write"}, 6, "",
         "\nEVH:PROPS.MAXTIM: \"99\": not between 5 and 25\nvarnex: write failed: Nothing was written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess program;
        program.setProcessEnvironment(testing::ProgramEnvironment(dir.filePath("file/home"), dir.filePath("file/config")));
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(VARNEX_BINARY), c.args);
        ASSERT_TRUE(program.waitForFinished(20000));
        const std::string out = program.readAllStandardOutput().toStdString();
        const std::string err = program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.status) << err;
        EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        EXPECT_EQ(err.find("language"), std::string::npos) << err;
        if (c.status == 0) {
            EXPECT_EQ(err.find("platform"), std::string::npos) << err;
        }
    }
    EXPECT_TRUE(QFile::exists(dir.filePath("fresh.ini")));
}

// The table of steps is the one source of the runner, the usage and the
// parser: a row without a function, a line or the parser's rules shows here.
TEST(BatchStepTable, DrivesTheRunnerTheUsageAndTheParser) {
    EXPECT_TRUE(EveryBatchStepRuns());
    const std::string usage = BatchUsageText();
    const QString reader = [] {
        for (const BatchStepKind& k : BatchSteps())
            if (k.readsModule) return QString::fromLatin1(k.name);
        return QString();
    }();
    ASSERT_FALSE(reader.isEmpty());
    for (const BatchStepKind& kind : BatchSteps()) {
        SCOPED_TRACE(kind.name);
        const QString name = QString::fromLatin1(kind.name);
        const std::string head = std::string("\n  ") + kind.name + (*kind.arguments ? " " : "") + kind.arguments + " ";
        EXPECT_NE(usage.find(head), std::string::npos) << "the usage lists the step as it is called";
        EXPECT_EQ(FindBatchStep(name), &kind);

        // Arguments of the kind each step takes.
        QStringList given;
        if (kind.takesFile) given << "settings.ini";
        else if (kind.argumentCount < 0) given << "notes=x";
        else
            for (int i = 0; i < kind.argumentCount; ++i) given << QString::number(i + 1);
        // Checks are made over a call; every other step may run on the demo.
        // The runner of checks calls every site, so it takes none.
        const bool calls = name == "check" || name == "check-due";
        const QStringList road = calls ? QStringList{"--modem", "/dev/ttyS0"} : QStringList{"--demo"};
        const QStringList site = name == "check-due" ? QStringList{} : QStringList{"--site", "S"};
        QStringList arguments = road + site;
        if (kind.needsRead) arguments << reader;
        arguments << name << given;
        BatchOptions options;
        QString error;
        ASSERT_TRUE(ParseBatchArguments(arguments, &options, &error)) << error.toStdString();
        EXPECT_EQ(options.steps.back().name, name);
        EXPECT_EQ(options.steps.back().arguments, given);
        EXPECT_EQ(options.steps.back().argument, given.value(0));
        if (!kind.needsRead) {
            BatchOptions alone;
            const QStringList step = (calls ? road : QStringList{}) + site + QStringList{name} + given;
            ASSERT_TRUE(ParseBatchArguments(step, &alone, &error)) << error.toStdString();
            EXPECT_EQ(alone.NeedsModule(), kind.needsModule);
        } else {
            BatchOptions withoutRead;
            EXPECT_FALSE(ParseBatchArguments({name}, &withoutRead, &error));
            EXPECT_EQ(error, name + " needs a read before it");
        }
        if (kind.takesFile) {
            BatchOptions noFile;
            EXPECT_FALSE(ParseBatchArguments({name}, &noFile, &error));
            EXPECT_EQ(error, name + " needs a value");
        }
    }
    EXPECT_EQ(FindBatchStep(QStringLiteral("erase")), nullptr);
}

}  // namespace
}  // namespace varnex
