// Batch runs on a team's server: setting the server up, moving a book onto
// it, and runs that go on while the server is away, their events sent once
// when it is back.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sstream>

#include "ServerFixture.h"
#include "SiteFixtures.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "sites/SiteStore.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

struct Outcome {
    int status;
    std::string out, err;
};

class ServerBatch : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test here needs the shared test server, so a run without one skips rather than
        // fails.
        if (sitetest::TestServer().isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
        // The embedded store the events wait in is this test's own.
        qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    }
    // The QTemporaryDir is removed with the fixture, so the variable is cleared before later tests
    // could point at a directory that is gone.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    // Each call builds a fresh backend and controller over the same simulated module, so only the
    // server and the store under dir carry over from one run to the next; before lets a test
    // connect to the controller's signals ahead of RunBatch.
    Outcome Run(const QString& database, const QStringList& args,
                const std::function<void(MainController&)>& before = {}) {
        BatchOptions options;
        QString error;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns an Outcome.
        EXPECT_TRUE(ParseBatchArguments(QStringList{"--database", database} + args, &options, &error))
            << error.toStdString();
        sim::SimulatedHidBackend backend(module, true);
        MainController controller(backend);
        if (before) before(controller);
        std::ostringstream out, err;
        const int status = RunBatch(controller, options, out, err, 3000);
        return {status, out.str(), err.str()};
    }
    // The search restarts one past each match, so overlapping matches count: Count("aaa", "aa")
    // gives 2.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    QTemporaryDir dir;
    sim::ModuleSimulator module;
};

TEST_F(ServerBatch, DbInitMakesTheServerReadyAndDbImportMovesABookOnceHoweverOftenRun) {
    const QString server = sitetest::FreshServerDatabase();
    auto ready = Run(server, {"db-init"});
    ASSERT_EQ(ready.status, 0) << ready.err;
    EXPECT_NE(ready.err.find("varnex_viewer, varnex_technician and varnex_admin"), std::string::npos) << ready.err;
    // A second db-init on a server already set up must also succeed.
    EXPECT_EQ(Run(server, {"db-init"}).status, 0) << "run again, it changes nothing";

    // The block ends the SQLite book's lifetime before db-import reads the file: one site, North,
    // with two write events.
    const QString local = dir.filePath(QStringLiteral("old.db"));
    {
        auto book = SiteStore::OpenSqlite(local);
        const qint64 site = book->CreateSite({QStringLiteral("North"), QStringLiteral("customer")});
        book->Record(site, sitetest::WriteEvent(QStringLiteral("a"), 4));
        book->Record(site, sitetest::WriteEvent(QStringLiteral("b"), 4));
    }
    const auto moved = Run(server, {"db-import", local});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.err.find("1 sites made, 0 joined to sites of the same name, 2 events moved, 0 there already"),
              std::string::npos)
        << moved.err;
    // Importing the same file again joins North by its name and finds both events already there,
    // so the server's history stays at two.
    const auto again = Run(server, {"db-import", local});
    EXPECT_NE(again.err.find("0 sites made, 1 joined to sites of the same name, 0 events moved, 2 there already"),
              std::string::npos)
        << again.err;
    auto book = SiteStore::Open(server);
    EXPECT_EQ(book->History(book->FindSite(QStringLiteral("North"))->id).size(), 2u);

    // A path that does not exist fails the step and, as the next check proves, is not created as
    // an empty book.
    const auto missing = Run(server, {"db-import", dir.filePath(QStringLiteral("none.db"))});
    EXPECT_EQ(missing.status, kBatchStepFailed) << missing.err;
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.db")))) << "a missing book is not made";
}

// The server stopped after the run's read and started again after its
// write: the run goes on, the write and the verify wait on this computer
// and go out at the end, each once and in order.
TEST_F(ServerBatch, ARunWhileTheServerIsAwayGoesOnAndItsEventsGoOutOnceWhenItIsBack) {
    // A cluster of the test's own, so halting it cannot disturb other tests that use the shared
    // server.
    sitetest::OwnServer cluster;
    ASSERT_TRUE(cluster.started);
    const QString server = sitetest::FreshServerDatabase(cluster.Address());
    SiteStore::Open(server)->CreateSite({QStringLiteral("Depot")});

    int transfers = 0;
    // The first finished transfer, the read, halts the server; the second, the write, resumes it.
    const auto run = Run(server, {"--site", "Depot", "read", "write", "verify"}, [&](MainController& c) {
        QObject::connect(&c.notifications, &Notifications::transferFinished, &c.notifications,
                         [&](const TransferFinished&) {
                             ++transfers;
                             if (transfers == 1) {
                                 EXPECT_TRUE(cluster.Run(QStringLiteral("halt")));
                             }
                             if (transfers == 2) {
                                 EXPECT_TRUE(cluster.Run(QStringLiteral("resume")));
                             }
                         });
    });
    EXPECT_EQ(run.status, 0) << run.err;
    // Exactly two events are kept locally while the server is away, and both go out together at
    // the end of the run.
    EXPECT_EQ(Count(run.err, "varnex: Kept on this computer"), 2) << run.err;
    EXPECT_NE(run.err.find("Sent 2 events that waited"), std::string::npos) << run.err;
    auto book = SiteStore::Open(server);
    const auto history = book->History(book->FindSite(QStringLiteral("Depot"))->id);
    // History comes newest first: the verify at index 0 and the read at index 2.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[2].kind, QStringLiteral("read"));
    EXPECT_EQ(history[1].kind, QStringLiteral("write"));
    EXPECT_EQ(history[0].kind, QStringLiteral("verify"));
    // Nothing is left queued in the local store for this server once the run has sent its events.
    EXPECT_EQ(SiteStore::OpenSqlite(SiteStore::DefaultPath())->QueuedCount(book->Where()), 0);

    // Away from the start: the site as last seen, the events kept; the next
    // run that reaches the server sends them before its own.
    ASSERT_TRUE(cluster.Run(QStringLiteral("halt")));
    // With the server halted before the run starts, the read still succeeds against the site as
    // last seen and queues its event.
    const auto away = Run(server, {"--site", "Depot", "read"});
    EXPECT_EQ(away.status, 0) << away.err;
    EXPECT_NE(away.err.find("cannot be reached"), std::string::npos) << away.err;
    EXPECT_NE(away.err.find("1 events wait for the site book's server"), std::string::npos) << away.err;
    // A site the local store has never recorded cannot be served from it, so the step fails.
    const auto unknown = Run(server, {"--site", "Elsewhere", "read"});
    EXPECT_EQ(unknown.status, kBatchStepFailed) << unknown.err;
    EXPECT_NE(unknown.err.find("has not seen a site named Elsewhere"), std::string::npos) << unknown.err;
    const auto needsServer = Run(server, {"--site", "Depot", "history"});
    EXPECT_EQ(needsServer.status, kBatchStepFailed) << "a step that reads the book needs the server";

    ASSERT_TRUE(cluster.Run(QStringLiteral("resume")));
    // After the resume, the history run first sends the one waiting event, so its output lists two
    // reads.
    const auto back = Run(server, {"--site", "Depot", "history"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_NE(back.err.find("Sent 1 events that waited"), std::string::npos) << back.err;
    EXPECT_EQ(Count(back.out, "\tread\t"), 2) << back.out;
    const auto once = Run(server, {"--site", "Depot", "history"});
    EXPECT_EQ(once.err.find("Sent"), std::string::npos) << "nothing is sent twice: " << once.err;
    // Four rows: read, write, verify and the later read, with nothing sent a second time.
    EXPECT_EQ(Count(once.out, "\n"), 4) << once.out;
}

}  // namespace
}  // namespace varnex
