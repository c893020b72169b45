// The site book on a real PostgreSQL server as a team uses it: the rights
// of each role are the server's own, who recorded is the server's to say,
// many programs record at once, and the server may go away and come back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>

#include "ServerFixture.h"
#include "SiteFixtures.h"
#include "sites/SiteStore.h"

namespace varnex {
namespace {

using sitetest::FreshServerDatabase;
using sitetest::OwnServer;
using sitetest::TestServer;

QString Login(const char* role) { return sitetest::LoginAs(role); }

// Each case gets a database of its own on the test server, prepared through the owner's
// connection. It holds one site, Depot, with a phone and a module password, and one recorded
// event. The role cases read these and try to change them.
class Roles : public ::testing::Test {
protected:
    void SetUp() override {
        server = TestServer();
        // GTEST_SKIP here ends SetUp and skips the test body too, so nothing below runs without a
        // server.
        if (server.isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
        address = FreshServerDatabase();
        owner = SiteStore::Open(address);
        // InitServer must run before any LoginAs, because the logins are granted the varnex_ roles
        // it makes. Without it the GRANT fails and the assertion below stops the case.
        owner->InitServer();
        for (const char* role : {"viewer", "technician", "admin"}) ASSERT_FALSE(Login(role).isEmpty());
        // The sixth field comes back as details.phone and the ninth as details.password, which a
        // technician may read and a viewer may not.
        site = owner->CreateSite({QStringLiteral("Depot"), {}, {}, {}, {}, QStringLiteral("+420"), {}, {},
                                  QStringLiteral("installer 1234")});
        owner->Record(site, sitetest::WriteEvent(QStringLiteral("first"), 3));
    }
    // The book as the role's login sees it.
    std::unique_ptr<SiteStore> As(const char* role) const {
        // The added user= comes after the server's own, and libpq takes the last value given for a
        // keyword, so the book opens under the role's login.
        return SiteStore::Open(address + QStringLiteral(" user=") + Login(role));
    }

    QString server, address;
    std::unique_ptr<SiteStore> owner;
    qint64 site = 0;
};

// Any client, not only ours: each statement as each role, straight to the
// server, rolled back after.
TEST_F(Roles, EachRoleMayDoWhatItIsGivenAndTheServerRefusesTheRest) {
    const struct Case {
        const char* what;
        const char* sql;
        bool viewer, technician, admin;
    } cases[] = {
        {"read the sites", "SELECT name FROM sites", true, true, true},
        {"read the history", "SELECT outcome FROM events", true, true, true},
        {"read a module password", "SELECT password FROM site_secrets", false, true, true},
        {"record an event",
         "INSERT INTO events (site_id, at_ms, operator, host, link, kind, outcome, complete) "
         "SELECT id, 1, '', 'h', 'usb', 'read', 'Read.', 1 FROM sites",
         false, true, true},
        {"create a site",
         "INSERT INTO sites (name, customer, address, contact, notes, phone, port, account, created_ms) "
         "VALUES ('New', '', '', '', '', '', '', '', 1)",
         false, true, true},
        {"edit a site", "UPDATE sites SET notes = 'edited'", false, true, true},
        {"change a module password", "UPDATE site_secrets SET password = '0000'", false, true, true},
        {"delete an event", "DELETE FROM events", false, false, true},
        {"delete a site", "DELETE FROM sites", false, false, true},
        {"rewrite the history", "UPDATE events SET outcome = 'forged'", false, false, false},
        {"change the schema", "DROP TABLE events", false, false, false},
    };
    for (const char* role : {"viewer", "technician", "admin"}) {
        // There is one connection name per role, so removeDatabase below drops exactly this
        // connection.
        const QString name = QStringLiteral("as-%1").arg(QLatin1String(role));
        {
            // The handle lives in a block of its own so that it is gone before removeDatabase
            // runs; Qt warns about a connection still referred to by a handle.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setConnectOptions(address + QStringLiteral(" user=") + Login(role));
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(role) + ": " + c.what);
                // The row's column is chosen by the role's first letter: v for viewer, t for
                // technician, anything else admin.
                const bool allowed = role[0] == 'v' ? c.viewer : role[0] == 't' ? c.technician : c.admin;
                // Each statement runs inside a transaction that is rolled back afterwards. An
                // allowed DELETE, UPDATE or DROP therefore leaves Depot, its secret and its event
                // in place for the next row and role. A refused statement aborts the transaction,
                // and the ROLLBACK clears that too.
                QSqlQuery(db).exec(QStringLiteral("BEGIN"));
                QSqlQuery q(db);
                const bool done = q.exec(QString::fromLatin1(c.sql));
                EXPECT_EQ(done, allowed) << q.lastError().text().toStdString();
                if (!done) {
                    // 42501 is the SQLSTATE for insufficient privilege. A refusal for any other
                    // reason, such as a syntax error or a missing table, would otherwise pass as a
                    // withheld right.
                    EXPECT_EQ(q.lastError().nativeErrorCode(), QStringLiteral("42501"))
                        << "refused for the right, not for anything else: " << q.lastError().text().toStdString();
                }
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// The program learns its rights, asks only what it may, and says a refusal
// as one.
TEST_F(Roles, TheProgramKnowsItsRightsAndSaysTheServersRefusal) {
    auto viewer = As("viewer");
    // Only these comparisons are checked: a viewer has four false flags, a technician three true
    // and one false, and an admin equals a default-built StoreRights.
    EXPECT_EQ(viewer->Rights(), (StoreRights{false, false, false, false}));
    EXPECT_EQ(viewer->Operator(), Login("viewer"));
    const auto seen = viewer->FindSite(QStringLiteral("Depot"));
    ASSERT_TRUE(seen) << "a viewer sees the site";
    EXPECT_EQ(seen->details.phone, QStringLiteral("+420"));
    // The site is found, but its password comes back empty, which matches the viewer's refused
    // read of site_secrets in the table above.
    EXPECT_TRUE(seen->details.password.isEmpty()) << "but not its module password";
    EXPECT_EQ(viewer->History(site).size(), 1u);
    // Record must throw SiteRefused, and its message must name the viewer's login. Reaching
    // ADD_FAILURE means the write went through.
    try {
        viewer->Record(site, sitetest::WriteEvent(QStringLiteral("v"), 2));
        ADD_FAILURE() << "a viewer recorded";
    } catch (const SiteRefused& refused) {
        EXPECT_NE(QString::fromUtf8(refused.what()).indexOf(Login("viewer")), -1) << refused.what();
    }
    EXPECT_THROW(viewer->UpdateSite(site, seen->details, seen->revision), SiteRefused);

    auto technician = As("technician");
    EXPECT_EQ(technician->Rights(), (StoreRights{true, true, true, false}));
    EXPECT_EQ(technician->FindSite(QStringLiteral("Depot"))->details.password, QStringLiteral("installer 1234"));
    // The event claims another operator, but the stored event must carry the technician's login
    // instead.
    NewEvent forged = sitetest::WriteEvent(QStringLiteral("t"), 2);
    forged.operatorName = QStringLiteral("someone else");
    const qint64 event = technician->Record(site, forged);
    EXPECT_EQ(technician->Event(event)->operatorName, Login("technician")) << "who recorded is the server's to say";
    const qint64 made = technician->CreateSite({QStringLiteral("Made by a technician")});
    EXPECT_EQ(technician->SiteById(made)->changedBy, Login("technician"));
    // A technician's delete is refused, and the owner's connection still finds the site, so no
    // part of the delete was kept.
    EXPECT_THROW(technician->DeleteSite(site), SiteRefused);
    EXPECT_TRUE(owner->SiteById(site)) << "the refused delete changed nothing";

    auto admin = As("admin");
    EXPECT_EQ(admin->Rights(), StoreRights{});
    // The admin's delete also removes the site's events: History of the deleted id comes back
    // empty.
    admin->DeleteSite(site);
    EXPECT_FALSE(owner->SiteById(site));
    EXPECT_TRUE(owner->History(site).empty()) << "its events went with it";
}

QString Writer() { return QCoreApplication::applicationDirPath() + QStringLiteral("/site_writer"); }

// Writers' events as the book holds them: by writer, the numbers they made
// in the order the book took them; every site's share in order too.
struct Tally {
    std::map<QString, std::vector<int>> byWriter;
    std::map<std::pair<qint64, QString>, std::vector<int>> bySiteAndWriter;
};
// Every site's history is gathered into one list and sorted by event id, which is taken as the
// order the book took the events. Each outcome is split at its space, so "w2 41" adds 41 to w2's
// list and to the list for that site and w2.
Tally Count(const SiteStore& book) {
    Tally t;
    std::vector<SiteEvent> all;
    for (const SiteSummary& s : book.Sites())
        for (const SiteEvent& e : book.History(s.id)) all.push_back(e);
    std::sort(all.begin(), all.end(), [](const SiteEvent& a, const SiteEvent& b) { return a.id < b.id; });
    for (const SiteEvent& e : all) {
        const QStringList parts = e.outcome.split(QLatin1Char(' '));
        t.byWriter[parts[0]].push_back(parts[1].toInt());
        t.bySiteAndWriter[{e.siteId, parts[0]}].push_back(parts[1].toInt());
    }
    return t;
}

// Starts writers on `address`, each with a queue of its own; their counts.
class Writers {
public:
    // Each writer's command line gets the address, a queue file of its own in folder, its name
    // (w0, w1 and so on), and then sites, seconds and pause as given.
    Writers(const QString& address, const QString& folder, int count, int sites, int seconds, int pause) {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(Writer(), {QStringLiteral("team"), address, folder + QStringLiteral("/queue%1.db").arg(i),
                                QStringLiteral("w%1").arg(i), QString::number(sites), QString::number(seconds),
                                QString::number(pause)});
            processes.push_back(std::move(p));
        }
        // ready stays true only when every writer prints something within 60 s. After the first
        // one that does not, && skips waiting on the rest.
        for (auto& p : processes) ready = ready && p->waitForReadyRead(60000);
    }
    // What each made, once all are done; empty when one failed.
    std::map<QString, int> Finish(int ms) {
        queued = 0;
        std::map<QString, int> made;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            QProcess& p = *processes[i];
            // Each writer gets up to ms of its own, so the whole wait may last several times ms. A
            // writer still running, or ending with a nonzero code, fails the test with its output
            // and empties the result.
            if (!p.waitForFinished(ms) || p.exitCode() != 0) {
                ADD_FAILURE() << "writer " << i << ": " << p.readAllStandardError().toStdString()
                              << p.readAllStandardOutput().toStdString();
                return {};
            }
            // The last report must say nothing is still waiting. A writer that ended with events
            // still queued makes no match: the expectation fails, and the empty capture counts as
            // 0 made.
            const auto m = QRegularExpression(QStringLiteral("made (\\d+) queued (\\d+) waiting 0"))
                               .match(QString::fromUtf8(p.readAllStandardOutput()));
            EXPECT_TRUE(m.hasMatch());
            made[QStringLiteral("w%1").arg(i)] = m.captured(1).toInt();
            queued += m.captured(2).toInt();
        }
        return made;
    }
    bool ready = true;
    int queued = 0;  // events that had to wait for the server
    std::vector<std::unique_ptr<QProcess>> processes;
};

// No event lost, none twice, each writer's in the order made, site by site.
void ExpectEveryEventOnceInOrder(const SiteStore& book, const std::map<QString, int>& made) {
    const Tally tally = Count(book);
    for (const auto& [writer, count] : made) {
        SCOPED_TRACE(writer.toStdString());
        // For a count of 3 the expected list is 0, 1, 2. After sorting, a lost event leaves a gap
        // and a doubled one appears twice; either fails the comparison.
        std::vector<int> expected(static_cast<std::size_t>(count));
        std::iota(expected.begin(), expected.end(), 0);
        const auto it = tally.byWriter.find(writer);
        ASSERT_NE(it, tally.byWriter.end());
        std::vector<int> sorted = it->second;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, expected) << "every event once";
    }
    // Order is checked only per site and writer. One writer's events on different sites may
    // interleave in any way.
    for (const auto& [key, numbers] : tally.bySiteAndWriter)
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()))
            << "site " << key.first << ", " << key.second.toStdString() << ": in the order made";
}

// The sites are named "site 0" onward and have no events, so every event Count finds later is a
// writer's.
std::unique_ptr<SiteStore> BookWithSites(const QString& address, int sites) {
    auto book = SiteStore::Open(address);
    for (int i = 0; i < sites; ++i) book->CreateSite({QStringLiteral("site %1").arg(i)});
    return book;
}

// The server stopped and started again while programs record: what they
// made while it was gone waited in their own files and went out once.
TEST(ServerOutage, EventsMadeWhileTheServerIsGoneGoOutOnceInOrder) {
    if (TestServer().isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
    // The cluster is the case's own, so halting it does not disturb cases on the shared server;
    // its destructor stops it.
    OwnServer server;
    ASSERT_TRUE(server.started);
    const QString address = FreshServerDatabase(server.Address());
    auto book = BookWithSites(address, 3);
    Writers writers(address, server.dir.path(), 3, 3, 6, 3);
    ASSERT_TRUE(writers.ready);
    // Writers record for 1.5 s with the server up. The server is then halted for 2 s and resumed,
    // so the outage falls inside the six seconds they record.
    QThread::msleep(1500);
    ASSERT_TRUE(server.Run(QStringLiteral("halt")));
    QThread::msleep(2000);
    ASSERT_TRUE(server.Run(QStringLiteral("resume")));
    const auto made = writers.Finish(120000);
    ASSERT_EQ(made.size(), 3u);
    // This connection stayed open through the outage and must reconnect before it can read.
    ASSERT_TRUE(book->Reconnect());
    ExpectEveryEventOnceInOrder(*book, made);
    for (const auto& [writer, count] : made) EXPECT_GT(count, 100) << writer.toStdString() << " kept recording";
    // More than 30 queued events shows the halt fell while the writers were recording, so their
    // queues were really used.
    EXPECT_GT(writers.queued, 30) << "the outage fell within the recording";
    std::printf("%d events had to wait for the server\n", writers.queued);
}

// Twenty programs recording at once for a minute on fifty sites.
TEST(ServerLoad, TwentyProgramsForAMinuteLoseNothingDoubleNothingReorderNothing) {
    if (TestServer().isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
    QTemporaryDir dir;
    const QString address = FreshServerDatabase();
    auto book = BookWithSites(address, 50);
    // Twenty writers record on fifty sites for sixty seconds with no pause, and Finish allows each
    // up to 180 s.
    Writers writers(address, dir.path(), 20, 50, 60, 0);
    ASSERT_TRUE(writers.ready);
    const auto made = writers.Finish(180000);
    ASSERT_EQ(made.size(), 20u);
    ExpectEveryEventOnceInOrder(*book, made);
    int total = 0;
    for (const auto& [writer, count] : made) total += count;
    // The rate uses integer division: 61234 events in 60 s are reported as 1020 a second, and the
    // figure is kept as a property in the test report.
    RecordProperty("events_per_second", total / 60);
    std::printf("%d events in 60 s: %d a second\n", total, total / 60);
}

}  // namespace
}  // namespace varnex
