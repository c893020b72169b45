// The operations as the window and batch mode drive them, and what their
// notifications tell a subscriber that knows nothing of either.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "params/ControlCodec.h"
#include "params/SettingsFile.h"
#include "support/ShellWindow.h"

namespace varnex {
namespace {

using testing::PumpUntil;

class OperationsTest : public testing::ShellWindow {
protected:
    // Subscribing in the constructor lets the two vectors collect every transferFinished and
    // outcome notification from the fixture's start, so each test clears them before the step it
    // checks.
    OperationsTest() {
        QObject::connect(&controller->notifications, &Notifications::transferFinished,
                         [this](const TransferFinished& f) { finished.push_back(f); });
        QObject::connect(&controller->notifications, &Notifications::outcome,
                         [this](const QString& line) { outcomes.push_back(line); });
    }
    Operations& Ops() { return controller->operations; }
    // Looks the first phone number field up by its control name; the file test edits it between
    // save, compare and open.
    QLineEdit* Phone() { return W().Control<QLineEdit>(QStringLiteral("EditPhoneNumber1")); }

    // One entry per transferFinished emission; the transfer test expects exactly one per operation
    // call.
    std::vector<TransferFinished> finished;
    std::vector<QString> outcomes;
};

// Each case runs one operation on a logged-in USB module and checks that its single notification
// agrees with the call's returned outcome, the status bar and the window's parameter count.
TEST_F(OperationsTest, EachTransferTellsItsKindRoadAndHowFarItCame) {
    // Taken from the window's parameter list before plugging in; every notification's total must
    // equal it, whether the transfer completed or not.
    const int total = W().parameterList.Count();
    // Set on the module before login, so the completed cases can compare moduleValues with a value
    // known in advance.
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    PlugAndWaitForLogin(1);
    const struct Case {
        const char* name;
        std::function<OperationOutcome()> run;
        TransferKind kind;
        bool complete;
        bool allKnown;
    } cases[] = {
        {"read", [&] { return Ops().Read(); }, TransferKind::Read, true, true},
        {"verify", [&] { return Ops().Verify(); }, TransferKind::Verify, true, true},
        {"write changes",
         [&] {
             // Editing the control first gives WriteChanges a setting that differs from the
             // module, so it has something to send.
             SetControlValue(W().parameterList.Find(QStringLiteral("CALL:USER1.PN"))->control,
                             QStringLiteral("+36709999999"));
             return Ops().WriteChanges();
         },
         TransferKind::WriteChanges, true, true},
        {"write", [&] { return Ops().Write(); }, TransferKind::Write, true, true},
        {"read cancelled a third of the way",
         [&] {
             QProgressBar* bar = W().ProgressBarRW;
             // Cancels once the bar passes a third of its range; with a range of 0 to 205 the
             // threshold is 0 + 205 / 3 = 68, so the read stops with some settings known but not
             // all.
             const auto cancel = QObject::connect(bar, &QProgressBar::valueChanged, [&, bar](int value) {
                 if (value >= bar->minimum() + (bar->maximum() - bar->minimum()) / 3) Ops().Cancel();
             });
             const OperationOutcome outcome = Ops().Read();
             // Disconnected after the read so the handler cannot cancel any later transfer.
             QObject::disconnect(cancel);
             return outcome;
         },
         TransferKind::Read, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        finished.clear();
        const OperationOutcome outcome = c.run();
        ASSERT_EQ(finished.size(), 1u) << "one notification for one transfer";
        const TransferFinished& f = finished.front();
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.link, LinkKind::Usb);
        EXPECT_EQ(f.complete, c.complete);
        EXPECT_EQ(outcome.complete, c.complete);
        EXPECT_EQ(f.line, outcome.line);
        EXPECT_EQ(controller->Outcome(), outcome.line) << "the status bar says what the call returned";
        EXPECT_EQ(f.total, total);
        // moduleValues holds exactly the settings whose module value is known, so its size equals
        // known in both complete and cancelled runs.
        EXPECT_EQ(static_cast<int>(f.moduleValues.size()), f.known);
        if (c.allKnown) {
            EXPECT_EQ(f.known, total);
            EXPECT_EQ(f.moduleValues.at(QStringLiteral("CALL:USER1.PN")),
                      QString::fromStdString(module.Parameter("CALL:USER1.PN")))
                << "the values are the module's as far as known";
        } else {
            EXPECT_TRUE(f.cancelled);
            EXPECT_GT(f.known, 0);
            EXPECT_LT(f.known, total);
        }
    }
}

// Subscribes to status, log and link notifications separately from the fixture, with lambdas that
// only store what arrives.
TEST_F(OperationsTest, TheStatusTheLogAndTheLinkReachASubscriberOfTheirOwn) {
    PlugAndWaitForLogin(1);
    struct Value {
        QString key, value;
        LinkKind road;
    };
    std::vector<Value> values;
    std::vector<QString> logLines;
    int linkChanges = 0;
    QObject::connect(&controller->notifications, &Notifications::statusValue,
                     [&](const QString& key, const QString& value, LinkKind road) {
                         values.push_back({key, value, road});
                     });
    QObject::connect(&controller->notifications, &Notifications::logLine,
                     [&](const QString& line, const QString&, const QString&) { logLines.push_back(line); });
    QObject::connect(&controller->notifications, &Notifications::linkChanged, [&] { ++linkChanges; });

    Ops().AskForStatus();
    const int statusKeys = W().statusList.Count();
    // Status values arrive through the event loop, so the test waits until at least one has come
    // per status key before checking them.
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(values.size()) >= statusKeys; }));
    for (const Value& v : values) {
        EXPECT_NE(W().statusList.Find(v.key), nullptr) << v.key.toStdString();
        EXPECT_EQ(v.road, LinkKind::Usb);
    }

    module.EmitLogLine("Zone 1 alarm");
    ASSERT_TRUE(PumpUntil([&] {
        for (const QString& line : logLines)
            if (line.contains(QStringLiteral("Zone 1 alarm"))) return true;
        return false;
    }));

    // Zero before unplugging, so the one change awaited afterwards is the unplug itself.
    EXPECT_EQ(linkChanges, 0);
    backend.Unplug();
    ASSERT_TRUE(PumpUntil([&] { return linkChanges == 1; }));
    EXPECT_EQ(Ops().Record().state(), ModuleRecord::State::Unknown) << "what was known of the module went with it";
}

// Save, compare and open each return an outcome whose line matches the status bar, and a failed
// open reports its error as one outcome before throwing.
TEST_F(OperationsTest, FileOperationsReturnTheirOutcomeAndSayTheirErrorsBeforeThrowing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("site.ini"));
    Phone()->setText(QStringLiteral("+36301112222"));
    const OperationOutcome saved = Ops().Save(path);
    EXPECT_TRUE(saved.complete);
    EXPECT_EQ(saved.line, controller->Outcome());

    Phone()->setText(QStringLiteral("+36303334444"));
    // Only compared: the settings stay as they are.
    const OperationOutcome compared =
        Ops().CompareWithFile(path, [](const std::vector<FileDifference>& differences) {
            // Only the phone changed since the save, so there is exactly one difference.
            EXPECT_EQ(differences.size(), 1u);
            return std::optional<std::vector<FileDifference>>{};
        });
    EXPECT_TRUE(compared.complete);
    EXPECT_EQ(Phone()->text(), QStringLiteral("+36303334444"));
    EXPECT_EQ(compared.line, controller->Outcome());
    // Taken: the file's value comes in.
    Ops().CompareWithFile(path, [](const std::vector<FileDifference>& differences) {
        // Returning every difference takes all of the file's values, which restores the phone
        // number saved earlier.
        return std::optional<std::vector<FileDifference>>{differences};
    });
    EXPECT_EQ(Phone()->text(), QStringLiteral("+36301112222"));

    const OperationOutcome opened = Ops().Open(path);
    EXPECT_TRUE(opened.complete);
    EXPECT_EQ(opened.line, controller->Outcome());

    // Cleared so the count below holds only what the failing open reports.
    outcomes.clear();
    EXPECT_THROW(Ops().Open(dir.filePath(QStringLiteral("missing.ini"))), SettingsFileError);
    ASSERT_EQ(outcomes.size(), 1u) << "the error is said once, as an outcome";
    EXPECT_EQ(outcomes.front(), controller->Outcome());
    // The error line names the file that could not be opened.
    EXPECT_TRUE(outcomes.front().contains(QStringLiteral("missing.ini"))) << outcomes.front().toStdString();
}

}  // namespace
}  // namespace varnex
