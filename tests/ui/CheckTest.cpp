// A check of one site over a call: the module verified against the site's
// last recorded configuration, its status asked, one check event recorded
// with its result, whatever the call comes to.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <atomic>
#include <sstream>
#include <thread>

#include "sim/modem/DemoModem.h"
#include "sites/SiteStore.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

class Check : public ::testing::Test {
protected:
    // SetUp starts a demo modem for every test. The port is read from ports only after the demo
    // has started, because the probe source this fixture begins with lists no port at all, and
    // front() on an empty list would be undefined.
    void SetUp() override {
        demo = sim::StartDemoModem(ports);
        ASSERT_NE(demo, nullptr);
        demo->modem.SetLineRate(0);
        port = QString::fromStdString(ports().front());
    }
    // Run puts the same database file and the demo's port in front of every argument list, so each
    // run works on the one store and the one modem. A parse failure is only an EXPECT, so the
    // batch still runs and its status shows up in the test's checks. A fresh controller with no
    // HID backend is built for each run.
    Outcome Run(const QStringList& args) {
        BatchOptions options;
        QString error;
        EXPECT_TRUE(ParseBatchArguments(QStringList{"--database", Db(), "--modem", port} + args, &options, &error))
            << error.toStdString();
        // The status keys are set after parsing, so they replace whatever parsing left there.
        // Checks that get as far as the module's values print GSMState:RFP=, which the first test
        // looks for.
        options.remoteStatusKeys = {"GSMState:RFP", "Version:FW_Version"};
        NoHidBackend none;
        MainController controller(none);
        std::ostringstream out, err;
        const int status = RunBatch(controller, options, out, err, 300);
        return {status, out.str(), err.str()};
    }
    // The database lives in the temporary folder, so emptying that folder also empties the store.
    QString Db() const { return dir.filePath(QStringLiteral("sites.db")); }
    // The site, its module read once: what later checks measure against.
    void ReadSite(const QString& password = QStringLiteral("7402")) {
        const auto read = Run({"--phone", "+3620", "--site", "Depot", "--create-site", "--password", password, "read"});
        ASSERT_EQ(read.status, kBatchOk) << read.err;
    }
    // History is taken newest first, so front() is the latest event; the first test reads
    // History[1] as the read for the same reason. The store is opened anew each time, and the site
    // Depot must already exist.
    SiteEvent LastEvent() {
        auto store = SiteStore::OpenSqlite(Db());
        return store->History(store->FindSite(QStringLiteral("Depot"))->id).front();
    }

    QTemporaryDir dir;
    SerialPortProbeSource ports = [] { return std::vector<std::string>{}; };
    std::unique_ptr<sim::DemoModem> demo;
    QString port;
};

// What each way a call can go comes to: the exit status, the check event's
// result, and whether it got as far as the module's values.
TEST_F(Check, EachWayTheCallGoesIsOneCheckEventWithItsResult) {
    // Each case's arrange runs against the freshly read site before the check. The complete field
    // is expected to match both whether the event is complete and whether the module's values were
    // recorded with it.
    const struct Case {
        const char* what;
        std::function<void(sim::DemoModem&, SiteStore&, qint64 site)> arrange;
        int status;
        const char* result;
        bool complete;
    } cases[] = {
        {"the module as recorded", [](sim::DemoModem&, SiteStore&, qint64) {}, kBatchOk, "ok: ", true},
        {"changed behind the program's back",
         [](sim::DemoModem& d, SiteStore&, qint64) { d.module.SetParameterValue("CALL:USER1.PN", "+36301234567"); },
         kBatchDiffers, "differs: 1 setting differs from the recorded configuration: CALL:USER1.PN.", true},
        // (A busy line or no answer is waited past for a minute by the
        // dialling itself; the same result, tested with the modem's tests.)
        {"no carrier",
         [](sim::DemoModem& d, SiteStore&, qint64) {
             d.modem.SetDialResult(sim::ModemSimulator::DialResult::NoCarrier);
         },
         kBatchCheckNotMade, "unreachable: the call was not set up", false},
        {"a wrong stored password",
         [](sim::DemoModem&, SiteStore& store, qint64 site) {
             // Only the stored copy of the password changes; the module still has 7402 from the
             // read, so it refuses the login.
             SiteDetails d = store.SiteById(site)->details;
             d.password = QStringLiteral("1111");
             store.UpdateSite(site, d);
         },
         kBatchCheckNotMade, "login refused: ", false},
    };
    // Each case starts over: the folder is emptied, which clears the database, and a new demo
    // replaces the last one. No modem or site state carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.remove();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        demo = sim::StartDemoModem(ports);
        ASSERT_NE(demo, nullptr);
        demo->modem.SetLineRate(0);
        port = QString::fromStdString(ports().front());
        ReadSite();
        {
            auto store = SiteStore::OpenSqlite(Db());
            c.arrange(*demo, *store, store->FindSite(QStringLiteral("Depot"))->id);
        }
        // There is no --phone or --password here, so the number and the password come from the
        // stored site.
        const auto check = Run({"--site", "Depot", "check"});
        EXPECT_EQ(check.status, c.status) << check.err;
        const SiteEvent event = LastEvent();
        EXPECT_EQ(event.kind, QStringLiteral("check"));
        // Only a prefix is compared; for the ok case that is just "ok: ".
        EXPECT_TRUE(event.outcome.startsWith(QString::fromUtf8(c.result))) << event.outcome.toStdString();
        EXPECT_EQ(event.complete, c.complete);
        EXPECT_EQ(event.hasConfiguration, c.complete) << "the module's values, when it got that far";
        auto store = SiteStore::OpenSqlite(Db());
        // The read is one event and the check is another, so the verify adds no event of its own.
        EXPECT_EQ(store->History(event.siteId).size(), 2u) << "the read and the check: the verify is not apart";
        if (c.status == kBatchDiffers) {
            // For a check that differs, SentBy lists the differing settings, with after holding
            // the module's value.
            const auto differing = store->SentBy(event.id);
            ASSERT_EQ(differing.size(), 1u);
            EXPECT_EQ(differing[0].key, QStringLiteral("CALL:USER1.PN"));
            EXPECT_EQ(differing[0].after, QStringLiteral("+36301234567"));
            EXPECT_NE(check.out.find("CALL:USER1.PN: recorded \""), std::string::npos) << check.out;
            EXPECT_NE(check.out.find("\" module \"+36301234567\""), std::string::npos) << check.out;
            // The yardstick stays the read (History[1]): the check leaves the last recorded
            // configuration unchanged.
            EXPECT_EQ(store->LastConfiguration(event.siteId), store->ConfigurationOf(store->History(event.siteId)[1].id))
                << "a check is no new yardstick: the next one still measures against the read";
        }
        if (c.complete) {
            EXPECT_NE(check.out.find("GSMState:RFP="), std::string::npos) << check.out;
        }
        EXPECT_FALSE(demo->modem.InCall()) << "hung up";
    }
}

// The call lost in the middle of the verify: how far it came is recorded.
TEST_F(Check, ACallLostMidVerifyIsALinkLostWithHowFarItCame) {
    ReadSite();
    std::atomic<bool> done{false};
    // The dropper counts the module's commands from after the read. It drops the call once 60 more
    // have arrived, or as soon as done is set.
    std::thread dropper([&] {
        // Once the verify is well under way.
        const std::size_t before = demo->module.Commands().size();
        while (!done && demo->module.Commands().size() < before + 60) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        demo->modem.DropCall();
    });
    const auto check = Run({"--site", "Depot", "check"});
    // done is set after the check returns, so the dropper's loop ends even if fewer than 60
    // commands came. The thread is joined before anything is read.
    done = true;
    dropper.join();
    EXPECT_EQ(check.status, kBatchCheckNotMade) << check.err;
    const SiteEvent event = LastEvent();
    EXPECT_EQ(event.kind, QStringLiteral("check"));
    EXPECT_TRUE(event.outcome.startsWith(QStringLiteral("link lost: "))) << event.outcome.toStdString();
    // How far it came, as the verify said it.
    const auto far = QRegularExpression(QStringLiteral("after (\\d+) settings")).match(event.outcome);
    ASSERT_TRUE(far.hasMatch()) << event.outcome.toStdString();
    // The recorded count must be positive and below 205, meaning the verify stopped partway.
    EXPECT_GT(far.captured(1).toInt(), 0);
    EXPECT_LT(far.captured(1).toInt(), 205);
    EXPECT_FALSE(event.complete);
}

// What must be known before dialling is asked before dialling.
TEST_F(Check, ASiteWithoutANumberOrARecordedConfigurationIsNotDialled) {
    {
        auto store = SiteStore::OpenSqlite(Db());
        // In this positional form the sixth field is the phone number, so "Nothing yet" can be
        // called but was never read, and "No number" has only a name.
        store->CreateSite({QStringLiteral("Nothing yet"), {}, {}, {}, {}, QStringLiteral("+3620")});
        store->CreateSite({QStringLiteral("No number")});
    }
    const auto nothing = Run({"--site", "Nothing yet", "check"});
    EXPECT_EQ(nothing.status, kBatchStepFailed);
    EXPECT_NE(nothing.err.find("no recorded configuration to check against"), std::string::npos) << nothing.err;
    {
        auto store = SiteStore::OpenSqlite(Db());
        // The ninth field is the stored password; its line break is refused before any dialling.
        store->CreateSite({QStringLiteral("Broken"), {}, {}, {}, {}, QStringLiteral("+3620"), {}, {},
                           QStringLiteral("74\n02")});
    }
    const auto broken = Run({"--site", "Broken", "check"});
    EXPECT_EQ(broken.status, kBatchUsage);
    EXPECT_NE(broken.err.find("stored password cannot be sent: holds a line break"), std::string::npos)
        << broken.err;
    const auto number = Run({"--site", "No number", "check"});
    EXPECT_EQ(number.status, kBatchUsage);
    EXPECT_NE(number.err.find("has no phone number to call"), std::string::npos) << number.err;
    // No ReadSite runs in this test, so an empty command list shows that none of the three checks
    // reached the module.
    EXPECT_TRUE(demo->module.Commands().empty()) << "nobody was called";
    BatchOptions options;
    QString error;
    // Without --modem, parsing alone refuses the check.
    EXPECT_FALSE(ParseBatchArguments({"--site", "Depot", "check"}, &options, &error));
    EXPECT_EQ(error, QStringLiteral("check is made over a call: it needs --modem"));
}

}  // namespace
}  // namespace varnex
