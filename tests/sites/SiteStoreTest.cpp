// The site store on real database files: what goes in comes out exactly,
// configurations are kept once, a recording is whole or absent however the
// program ends, and a store that cannot be used says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ServerFixture.h"
#include "SiteFixtures.h"
#include "lang/Texts.h"
#include "sites/SiteSearch.h"
#include "sites/SiteStore.h"

namespace varnex {
namespace {

using sitetest::SomeConfiguration;
using sitetest::WriteEvent;

using sitetest::Engine;
using sitetest::kEngines;

// Fixture run once for each engine in kEngines. Each test gets a fresh temporary folder, an
// address the engine builds from it, and a store opened there. Another() opens a second,
// independent store on that same address.
class Store : public ::testing::TestWithParam<Engine> {
protected:
    // An empty address means the engine has no server to use. The test is then skipped before any
    // store is opened, so no test body ever runs with store left null.
    void SetUp() override {
        address = GetParam().address(dir.path());
        if (address.isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
        store = SiteStore::Open(address);
    }
    // Another program on the same book.
    std::unique_ptr<SiteStore> Another() const { return SiteStore::Open(address); }
    // dir is declared before address and store, so it is built first and destroyed last. The store
    // is therefore closed before the folder holding its files is removed.
    QTemporaryDir dir;
    QString address;
    std::unique_ptr<SiteStore> store;
};

// Text that breaks naive SQL, files and encodings.
const QString kHostile[] = {
    QStringLiteral("O'Brien \"quoted\"; DROP TABLE sites; --"),
    QStringLiteral("line one\nline two\r\n\ttabbed"),
    QStringLiteral("Árvíztűrő tükörfúrógép ŘŠČ ăîșț 漢字 🚨"),
    QStringLiteral("%_ LIKE wildcards \\ backslash ? :name @p $1"),
    QString(),
    QStringLiteral("   "),
};

// Each hostile text goes into every detail field. It also goes into the event's outcome, its
// operator, a sent setting's before-value and an extra configuration value. Every one of them must
// come back equal.
TEST_P(Store, DetailsAndValuesComeBackExactlyAsTheyWentIn) {
    int n = 0;
    for (const QString& text : kHostile) {
        SCOPED_TRACE(text.toStdString());
        // The numbered prefix keeps the six names distinct and non-empty, even for the null and
        // blank texts. The trailing space is part of the name, and FindSite must match it exactly.
        SiteDetails d{QStringLiteral("site %1 ").arg(++n) + text, text, text, text, text, text, text, text, text};
        const qint64 id = store->CreateSite(d);
        const auto found = store->FindSite(d.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->details, d);

        // WriteEvent(text, 3) gives three settings whose values are text followed by 0, 1 and 2.
        // With the null text they are just the digits.
        NewEvent e = WriteEvent(text, 3);
        e.outcome = text;
        e.operatorName = QStringLiteral("op ") + text;
        // WriteEvent leaves before as nullopt. Setting it here checks that a present before-value
        // round-trips too.
        e.sent.front().before = text;
        e.configuration->emplace(QStringLiteral("SMS:TEXT"), text);
        const qint64 event = store->Record(id, e);
        // Both sides are optional configurations, so this checks presence as well as every key and
        // value.
        EXPECT_EQ(store->ConfigurationOf(event), e.configuration);
        EXPECT_EQ(store->SentBy(event), e.sent);
        const auto back = store->Event(event);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->outcome, text);
        // A server records who the session is, whatever the client says.
        EXPECT_EQ(back->operatorName, store->OnServer() ? store->Operator() : e.operatorName);
    }
    // Six texts must give exactly six sites. A text that broke a statement or was stored twice
    // would change this count.
    EXPECT_EQ(store->Sites().size(), std::size(kHostile)) << "nothing dropped, nothing added";
}

// Twenty identical reads over two sites must share one stored configuration. Changing one value
// must add exactly one more.
TEST_P(Store, AConfigurationIsKeptOnceHoweverManyEventsRecordIt) {
    const qint64 a = store->CreateSite({QStringLiteral("A")});
    const qint64 b = store->CreateSite({QStringLiteral("B")});
    NewEvent read;
    read.kind = QStringLiteral("read");
    read.complete = true;
    read.configuration = SomeConfiguration(QStringLiteral("same"));
    // Odd i goes to a and even i to b, so each site gets ten events.
    for (int i = 0; i < 20; ++i) store->Record(i % 2 ? a : b, read);
    EXPECT_EQ(store->ConfigurationCount(), 1);
    read.configuration->at(QStringLiteral("KEY:007")) = QStringLiteral("other");
    const qint64 last = store->Record(a, read);
    EXPECT_EQ(store->ConfigurationCount(), 2);
    EXPECT_EQ(store->ConfigurationOf(last), read.configuration);
    // Site a holds its ten alternating reads plus the last one: eleven.
    EXPECT_EQ(store->History(a).size(), 11u);
}

// Five kinds are recorded in order, and the verify step has no configuration. History must return
// them newest first. LastConfiguration must pass over the open, save and verify events to reach
// write-changes.
TEST_P(Store, HistoryIsNewestFirstAndTheLastModuleConfigurationSkipsFiles) {
    const qint64 site = store->CreateSite({QStringLiteral("Depot")});
    const struct {
        const char* kind;
        bool withConfiguration;
    } steps[] = {{"read", true}, {"write-changes", true}, {"verify", false}, {"save", true}, {"open", true}};
    std::vector<qint64> ids;
    for (const auto& step : steps) {
        NewEvent e;
        e.kind = QString::fromLatin1(step.kind);
        e.outcome = e.kind + QStringLiteral(" done");
        if (step.withConfiguration) e.configuration = SomeConfiguration(e.kind, 4);
        ids.push_back(store->Record(site, e));
    }
    const auto history = store->History(site);
    ASSERT_EQ(history.size(), std::size(steps));
    // history[i] must equal ids[4 - i]: history[0] is the open event and history[4] the first
    // read.
    for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(history[i].id, ids[ids.size() - 1 - i]);
    EXPECT_EQ(history.front().kind, QStringLiteral("open"));
    // Index 2 of five, newest first, is the verify event, recorded without a configuration.
    EXPECT_FALSE(history[2].hasConfiguration);
    // With a kind given, History returns only events of that kind.
    const auto writes = store->History(site, QStringLiteral("write-changes"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.front().id, ids[1]);
    // Walking back from the newest: open and save are skipped, verify has none, so write-changes
    // is returned, not the older read.
    EXPECT_EQ(store->LastConfiguration(site), SomeConfiguration(QStringLiteral("write-changes"), 4))
        << "a file opened or saved is not what the module holds";

    const auto sites = store->Sites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites.front().lastKind, QStringLiteral("open"));
    EXPECT_EQ(sites.front().lastOutcome, QStringLiteral("open done"));
    // An id with no event gives an empty result rather than an exception.
    EXPECT_FALSE(store->Event(ids.back() + 100));
    // ids[2] is the verify event: it exists, but has no configuration to return.
    EXPECT_FALSE(store->ConfigurationOf(ids[2]));
}

// Each of the five refused acts must throw SiteStoreError and leave the two sites and North's
// details as they were. A blank name counts as empty.
TEST_P(Store, NamesAreUniqueAndNeverEmptyAndARefusalChangesNothing) {
    const qint64 a = store->CreateSite({QStringLiteral("North"), QStringLiteral("first")});
    store->CreateSite({QStringLiteral("South")});
    const struct {
        const char* what;
        std::function<void()> act;
    } refused[] = {
        {"a second North", [&] { store->CreateSite({QStringLiteral("North")}); }},
        {"an empty name", [&] { store->CreateSite({QString()}); }},
        {"a blank name", [&] { store->CreateSite({QStringLiteral("  ")}); }},
        {"North renamed South", [&] { store->UpdateSite(a, {QStringLiteral("South"), QStringLiteral("changed")}); }},
        {"North renamed empty", [&] { store->UpdateSite(a, {QString(), QStringLiteral("changed")}); }},
    };
    // The customer is checked after each refusal too. This shows a refused rename also wrote none
    // of the other fields it carried.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(r.act(), SiteStoreError);
        EXPECT_EQ(store->Sites().size(), 2u);
        EXPECT_EQ(store->SiteById(a)->details.customer, QStringLiteral("first"));
    }
    // Renaming a site to its own name succeeds; only another site's name is a clash.
    store->UpdateSite(a, {QStringLiteral("North"), QStringLiteral("second")});
    EXPECT_EQ(store->SiteById(a)->details.customer, QStringLiteral("second")) << "its own name is no clash";
    // Once the site is deleted, FindSite no longer finds its name.
    store->DeleteSite(a);
    EXPECT_FALSE(store->FindSite(QStringLiteral("North")));
}

// A module read with no site chosen is offered the sites it looks like: those
// whose last configuration of the module holds one of its numbers.
TEST_P(Store, SitesHoldingFindOnlyTheLastModuleConfigurationAndNoWildcards) {
    // Records one event of the given kind holding c on the site. No outcome or complete flag is
    // set, so only kind and configuration matter here.
    const auto read = [&](qint64 site, const char* kind, Configuration c) {
        NewEvent e;
        e.kind = QString::fromLatin1(kind);
        e.configuration = std::move(c);
        store->Record(site, e);
    };
    const qint64 now = store->CreateSite({QStringLiteral("Holds it now")});
    const qint64 before = store->CreateSite({QStringLiteral("Held it before")});
    const qint64 file = store->CreateSite({QStringLiteral("Only in a file")});
    const qint64 wild = store->CreateSite({QStringLiteral("Wildcards")});
    // now holds PN +3630 and ID 1234. before moved from +3630 to +3670 in a later write-changes.
    // file's +3630 is only in a save, so its module value is +3699. wild holds LIKE wildcards, a
    // backslash and a quote.
    read(now, "read", {{"PN", "+3630"}, {"ID", "1234"}});
    read(before, "read", {{"PN", "+3630"}});
    read(before, "write-changes", {{"PN", "+3670"}});
    read(file, "read", {{"PN", "+3699"}});
    read(file, "save", {{"PN", "+3630"}});
    read(wild, "verify", {{"PN", "a%b_c\\\"d"}});
    const struct Case {
        Configuration anyOf;
        std::vector<qint64> sites;
    } cases[] = {
        {{{"PN", "+3630"}}, {now}},
        {{{"PN", "+3670"}, {"ID", "1234"}}, {now, before}},
        {{{"PN", "+363"}}, {}},
        {{{"ID", "+3630"}}, {}},
        {{{"PN", "a%b_c\\\"d"}}, {wild}},
        {{{"PN", "aXbYc\\\"d"}}, {}},
        {{{"PN", "a%"}}, {}},
        {{}, {}},
    };
    // Traced through the setup: +3630 finds only now, since before moved on and file saved it to a
    // file. +3670 or 1234 finds now and before. +363 and the right value under the wrong key find
    // nothing. The wildcard value matches only itself, and an empty anyOf finds no site.
    for (const Case& c : cases) EXPECT_EQ(store->SitesHolding(c.anyOf), c.sites);
}

// Two operators saving the same site: the second is told who saved it and
// when, reloads or overwrites; nothing is silently lost.
TEST_P(Store, CrossingEditsOfASiteAreFoundAndNothingIsSilentlyLost) {
    // Both stores read the site at the same revision, and the other saves first. The revision this
    // store holds is then stale, so its save must fail.
    const qint64 id = store->CreateSite({QStringLiteral("Depot"), QStringLiteral("first")});
    auto other = Another();
    const Site mine = *store->SiteById(id);
    const Site theirs = *other->SiteById(id);
    SiteDetails theirDetails = theirs.details;
    theirDetails.customer = QStringLiteral("theirs");
    other->UpdateSite(id, theirDetails, theirs.revision);

    SiteDetails myDetails = mine.details;
    myDetails.notes = QStringLiteral("mine");
    try {
        // Passing the revision last read makes the save conditional. A mismatch throws
        // SiteConflict, naming who saved and when.
        store->UpdateSite(id, myDetails, mine.revision);
        ADD_FAILURE() << "the second save went through";
    } catch (const SiteConflict& conflict) {
        EXPECT_EQ(conflict.by, other->Operator());
        // atMs must be within a minute of NowMs(), so both are milliseconds on the same clock.
        EXPECT_GE(conflict.atMs, NowMs() - 60000);
        // The message itself must contain the other operator's name, so whoever sees it learns who
        // saved.
        EXPECT_NE(QString::fromUtf8(conflict.what()).indexOf(other->Operator()), -1) << conflict.what();
    }
    EXPECT_EQ(store->SiteById(id)->details, theirDetails) << "the refused save changed nothing";

    // Reloading starts from theirs; overwriting without a revision is a choice.
    const Site reloaded = *store->SiteById(id);
    // One save happened since theirs was read, so the revision moved on by exactly one.
    EXPECT_EQ(reloaded.revision, theirs.revision + 1);
    myDetails = reloaded.details;
    myDetails.notes = QStringLiteral("mine");
    store->UpdateSite(id, myDetails, reloaded.revision);
    EXPECT_EQ(other->SiteById(id)->details, myDetails);
    theirDetails.contact = QStringLiteral("overwritten");
    // Without a revision the update is unconditional: it overwrites the save made just before.
    other->UpdateSite(id, theirDetails);
    EXPECT_EQ(store->SiteById(id)->details, theirDetails);

    // A site deleted meanwhile is said to be gone, not in conflict.
    other->DeleteSite(id);
    try {
        // The other store deleted the site, and the update must still throw. Catch clauses are
        // tried in order, so a SiteConflict reaches the failing clause before the general one can
        // accept it.
        store->UpdateSite(id, myDetails, reloaded.revision + 2);
        ADD_FAILURE() << "a deleted site was saved";
    } catch (const SiteConflict&) {
        ADD_FAILURE() << "a deleted site is no conflict";
    } catch (const SiteStoreError&) {
    }
}

// An event with an origin from NewOrigin() is recorded twice, the second time by another store. It
// must keep the first id, one history entry and its three sent settings.
TEST_P(Store, AnEventSentTwiceIsKeptOnce) {
    const qint64 id = store->CreateSite({QStringLiteral("Depot")});
    NewEvent e = WriteEvent(QStringLiteral("x"), 3);
    e.origin = NewOrigin();
    const qint64 first = store->Record(id, e);
    // The second store exists only for this expression: it records, then is destroyed.
    EXPECT_EQ(Another()->Record(id, e), first);
    EXPECT_EQ(store->History(id).size(), 1u);
    EXPECT_EQ(store->SentBy(first).size(), 3u);
}

// Runs the event loop until `done` or two seconds pass.
bool PumpUntil(const std::function<bool()>& done, int ms = 2000) {
    // Each pass runs pending Qt events for up to 20 ms, then sleeps 10 ms. This lets callbacks
    // delivered through the event loop run on this thread. done() is asked once more after the
    // loop, so a result arriving at the end still counts.
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return done();
}

// A change made by a second store must reach the watch callback within two seconds. On a server
// the text must be "event <id>" or "site <id>". Its own record must stay unheard for 400 ms.
TEST_P(Store, AnotherProgramsChangesAreHeardWithinSecondsAndOnesOwnAreNot) {
    const qint64 id = store->CreateSite({QStringLiteral("Depot")});
    QObject context;
    std::vector<QString> heard;
    // The callback pushes into heard by reference. context and heard are both locals that outlive
    // every PumpUntil below.
    store->Watch(&context, [&](const QString& what) { heard.push_back(what); }, 100);
    auto other = Another();
    other->Record(id, WriteEvent(QStringLiteral("x"), 2));
    ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); })) << "heard within two seconds";
    // Other engines are only checked for something arriving, not for its text.
    if (store->OnServer()) {
        EXPECT_EQ(heard.front(), QStringLiteral("event %1").arg(id));
    }
    heard.clear();
    other->UpdateSite(id, {QStringLiteral("Depot renamed")});
    ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
    if (store->OnServer()) {
        EXPECT_EQ(heard.front(), QStringLiteral("site %1").arg(id));
    }
    heard.clear();
    store->Record(id, WriteEvent(QStringLiteral("y"), 2));
    // The wait is shorter here, and passing means the callback never ran.
    EXPECT_FALSE(PumpUntil([&] { return !heard.empty(); }, 400)) << "its own change is not news to it";
}

// A local SQLite queue holds events by server address, site id and site name. SendQueued must
// deliver this server's events in order and skip one already recorded through its origin. It must
// leave the deleted site's event and the other server's event waiting.
TEST_P(Store, QueuedEventsGoOutInOrderEachOnceAndThoseOfAGoneSiteWait) {
    // The queue is its own SQLite file in the test folder, whichever engine the store uses.
    auto local = SiteStore::OpenSqlite(dir.path() + QStringLiteral("/queue.db"));
    // Where() gives the key under which this server's queued events are filed.
    const QString server = store->Where();
    const qint64 a = store->CreateSite({QStringLiteral("A")});
    const qint64 gone = store->CreateSite({QStringLiteral("Gone")});
    std::vector<NewEvent> events;
    for (int i = 0; i < 4; ++i) {
        NewEvent e = WriteEvent(QStringLiteral("q%1").arg(i), 3);
        e.outcome = QStringLiteral("a %1").arg(i);
        e.origin = NewOrigin();
        // Times 1000 to 1003 let the history check that each event keeps its own time, not the
        // time it was sent.
        e.atMs = 1000 + i;
        e.operatorName = QStringLiteral("tech");
        e.host = QStringLiteral("laptop");
        events.push_back(e);
        local->Queue(server, a, QStringLiteral("A"), e);
    }
    local->Queue(server, gone, QStringLiteral("Gone"), WriteEvent(QStringLiteral("g"), 1));
    local->Queue(QStringLiteral("another server"), a, QStringLiteral("A"), WriteEvent(QStringLiteral("o"), 1));
    // The site is deleted after its event was queued, so that event has nowhere to go.
    store->DeleteSite(gone);
    // The first went through before, its answer lost on the way.
    store->Record(a, events[0]);
    // Four events for a and one for gone are queued under this server. The event for another
    // server is not counted.
    ASSERT_EQ(local->QueuedCount(server), 5);
    EXPECT_EQ(local->Queued(server).front().event, events[0]) << "an event comes back from the queue as it went in";

    // Four leave the queue though only three are new: events[0] is recognised by its origin and
    // still counts as sent.
    EXPECT_EQ(SendQueued(*local, *store), 4);
    const auto history = store->History(a);
    ASSERT_EQ(history.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Newest first: history[3] is "a 0" at 1000, and history[0] is "a 3" at 1003.
        EXPECT_EQ(history[static_cast<std::size_t>(3 - i)].outcome, QStringLiteral("a %1").arg(i));
        EXPECT_EQ(history[static_cast<std::size_t>(3 - i)].atMs, 1000 + i) << "kept as it happened";
    }
    EXPECT_EQ(local->QueuedCount(server), 1) << "the gone site's event waits";
    EXPECT_EQ(local->QueuedCount(QStringLiteral("another server")), 1);
    // Only the deleted site's event is left, and it cannot go, so a second send moves nothing.
    EXPECT_EQ(SendQueued(*local, *store), 0);
    EXPECT_EQ(store->History(a).size(), 4u) << "sent again, nothing doubles";

    // The list as last seen, for a time without the server.
    const auto seen = store->Sites();
    // The same list is kept twice. The size check below shows the second call replaces the kept
    // list rather than adding to it.
    local->KeepSitesOf(server, seen);
    local->KeepSitesOf(server, seen);
    const auto kept = local->SitesOf(server);
    ASSERT_EQ(kept.size(), seen.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].id, seen[i].id);
        EXPECT_EQ(kept[i].name, seen[i].name);
        EXPECT_EQ(kept[i].lastAtMs, seen[i].lastAtMs);
        EXPECT_EQ(kept[i].lastOutcome, seen[i].lastOutcome);
    }
    // A server never kept gives an empty list.
    EXPECT_TRUE(local->SitesOf(QStringLiteral("another server")).empty());
}

// A SQLite book is moved into the store. Sites new here are created; a site already here by name
// is merged and keeps its own details. Events come with their sent settings and configurations,
// and status and log come too. A second run must move nothing again.
TEST_P(Store, MovingABookBringsEverythingOnceAndCanBeRunAgain) {
    auto from = SiteStore::OpenSqlite(dir.path() + QStringLiteral("/old.db"));
    const SiteDetails north{QStringLiteral("North"), QStringLiteral("cust"), QStringLiteral("addr"),
                            QStringLiteral("contact"), QStringLiteral("notes"), QStringLiteral("+420"),
                            QStringLiteral("/dev/ttyS0"), QStringLiteral("1234"), QStringLiteral("pw 1")};
    NewEvent read;
    read.kind = QStringLiteral("read");
    read.configuration = SomeConfiguration(QStringLiteral("n"), 4);
    // Creating North with a first event gives it the read and its configuration. The later write
    // makes two events.
    const qint64 n = from->CreateSite(north, read);
    from->Record(n, WriteEvent(QStringLiteral("w"), 5));
    from->CreateSite({QStringLiteral("South")});
    // South exists on both sides, and the target's customer must survive the move.
    store->CreateSite({QStringLiteral("South"), QStringLiteral("already here")});
    // What the module reported goes with the site: a thousand samples (more
    // than one block) and its log.
    std::vector<StatusSample> samples;
    // One sample every 5000 ms, a thousand in all. The first value cycles 20 to 24, and the third
    // is missing, so a null must survive the move.
    for (int i = 0; i < 1000; ++i)
        samples.push_back(StatusSample{1'700'000'000'000 + i * 5000, {20 + i % 5, 13.5, std::nullopt, 21.5}});
    from->ArchiveStatus(n, samples);
    from->ArchiveLog(n, {{1'700'000'000'000, QStringLiteral("IN1 ALARM")}, {1'700'000'100'000, QStringLiteral("TEST")}});

    // Moved by the book's owner (an administrator): who recorded stays.
    store->InitServer();
    const auto moved = store->MoveFrom(*from);
    // North is new and South merges: one created, one merged, and North's two events moved.
    EXPECT_EQ(moved.sitesCreated, 1);
    EXPECT_EQ(moved.sitesMerged, 1);
    EXPECT_EQ(moved.events, 2);
    EXPECT_EQ(moved.eventsThereAlready, 0);
    const auto there = store->FindSite(QStringLiteral("North"));
    ASSERT_TRUE(there);
    EXPECT_EQ(there->details, north);
    const auto history = store->History(there->id);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, QStringLiteral("write"));
    EXPECT_EQ(history[0].operatorName, from->History(n).front().operatorName);
    EXPECT_EQ(history[0].atMs, from->History(n).front().atMs);
    EXPECT_EQ(store->SentBy(history[0].id).size(), 5u);
    EXPECT_EQ(store->ConfigurationOf(history[1].id), SomeConfiguration(QStringLiteral("n"), 4));
    EXPECT_EQ(store->FindSite(QStringLiteral("South"))->details.customer, QStringLiteral("already here"));
    // A thousand samples must fill more than one block.
    EXPECT_GT(moved.statusBlocks, 1);
    EXPECT_EQ(moved.logLines, 2);
    // Asked over a span covering them all at their own 5000 ms step, the samples must come back
    // equal to those archived.
    EXPECT_EQ(store->StatusHistoryOf(there->id, 0, 2'000'000'000'000, 5000), samples);
    EXPECT_EQ(store->LogOf(there->id, 0, 2'000'000'000'000, 10).size(), 2u);

    // On the second run both sites exist, so both merge. Both events are recognised as already
    // there, and no status block or log line is moved again.
    const auto again = store->MoveFrom(*from);
    EXPECT_EQ(again.sitesCreated, 0);
    EXPECT_EQ(again.sitesMerged, 2);
    EXPECT_EQ(again.events, 0);
    EXPECT_EQ(again.eventsThereAlready, 2);
    EXPECT_EQ(again.statusBlocks, 0);
    EXPECT_EQ(again.logLines, 0);
    EXPECT_EQ(store->History(there->id).size(), 2u);
    EXPECT_EQ(store->StatusHistoryOf(there->id, 0, 2'000'000'000'000, 5000).size(), samples.size());
}

// Another program on the same book: the writer helper beside the tests.
QString Writer() { return QCoreApplication::applicationDirPath() + QStringLiteral("/site_writer"); }

// In each of four rounds, two helper processes are started to create the same name. Each must
// print one line before the gate file is created. Summing the exit codes to 3 and taking the one
// with 3 as the loser expects one 0 and one 3. The loser's output must match the existing-name
// text.
TEST_P(Store, TwoProgramsCreatingOneNameAtOnceOneWinsAndTheOtherIsTold) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const QString name = QStringLiteral("Same %1").arg(round);
        const QString gate = dir.path() + QStringLiteral("/gate%1").arg(round);
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->start(Writer(), {QStringLiteral("create"), address, name, gate});
            ASSERT_TRUE(p->waitForReadyRead(30000));
            // That first line is consumed here, so the readAll below holds only what was printed
            // afterwards.
            p->readLine();
        }
        // The gate is created only after both printed, so both processes are already running when
        // it appears.
        QFile(gate).open(QIODevice::WriteOnly);
        ASSERT_TRUE(a.waitForFinished(30000) && b.waitForFinished(30000));
        const QString outA = QString::fromUtf8(a.readAll()).trimmed();
        const QString outB = QString::fromUtf8(b.readAll()).trimmed();
        EXPECT_EQ(a.exitCode() + b.exitCode(), 3) << outA.toStdString() << " / " << outB.toStdString();
        const QString loser = a.exitCode() == 3 ? outA : outB;
        EXPECT_EQ(loser, Text("txtSiteExists").arg(name)) << "told as if the name had always been taken";
    }
    // Four rounds with four names: each round must create exactly one site.
    EXPECT_EQ(store->Sites().size(), 4u);
}

// The leases of unattended checks: a site is due by its period, taken by one
// runner at a time, taken again once a dead runner's lease ran out, and
// never called twice in one round.
TEST_P(Store, ChecksAreDueByTheirPeriodAndTakenByOneRunnerAtATime) {
    // Creates a site with a phone, a check period in days and a window. A period of 0 means the
    // site is never due unless all is asked for.
    const auto site = [&](const char* name, const char* phone, int days) {
        SiteDetails d{QString::fromLatin1(name)};
        d.phone = QString::fromLatin1(phone);
        d.checkDays = days;
        d.checkWindow = QStringLiteral("01:00-05:00");
        return store->CreateSite(d);
    };
    const qint64 weekly = site("Weekly", "+3611", 7), unscheduled = site("Unscheduled", "+3612", 0);
    // No phone: never a candidate, even when all is set.
    site("No phone", "", 7);
    const qint64 daily = site("Daily", "+3613", 1);
    // The lease is 60 s in milliseconds. t0 serves both as the current time and as the round.
    const qint64 t0 = 1'800'000'000'000, lease = 60'000;
    // Joins the candidates' names with commas. round says which round of checks is asked about,
    // and all adds sites without a period.
    const auto names = [&](qint64 now, qint64 round, bool all) {
        QStringList n;
        for (const CheckCandidate& c : store->CheckCandidates(now, round, all)) n << c.name;
        return n.join(QLatin1Char(','));
    };
    // Neither site was ever checked, so both are due, and Daily comes first.
    EXPECT_EQ(names(t0, t0, false), "Daily,Weekly") << "never checked: due at once";
    EXPECT_EQ(names(t0, t0, true), "Daily,Unscheduled,Weekly") << "all: every one with a phone";
    EXPECT_EQ(store->SiteById(weekly)->details.checkWindow, "01:00-05:00");

    // The arguments are site, runner, current time, lease length, round and all. The result is
    // whether the claim was taken.
    ASSERT_TRUE(store->ClaimCheck(weekly, "r1", t0, lease, t0, false));
    const auto other = Another();
    EXPECT_FALSE(other->ClaimCheck(weekly, "r2", t0 + 1000, lease, t0, false)) << "held by r1";
    EXPECT_EQ(names(t0 + 1000, t0, false), "Daily");
    // Renewed until t0 + 2 * lease, r1 still holds the site just past its first lease. r2 takes it
    // just past t0 + 2 * lease below.
    store->RenewClaims("r1", t0 + 2 * lease);
    EXPECT_FALSE(other->ClaimCheck(weekly, "r2", t0 + lease + 1, lease, t0, false)) << "renewed";
    // r1 dies: once its lease is out, the site is r2's; r1 coming back late
    // changes nothing.
    ASSERT_TRUE(other->ClaimCheck(weekly, "r2", t0 + 2 * lease + 1, lease, t0, false));
    // r1 finishes after losing its claim, and this finish is ignored: the claim stays r2's and
    // dueMs stays 0.
    store->FinishCheck(weekly, "r1", t0 + 2 * lease + 2, 0, t0 + 99'999'999);
    EXPECT_EQ(store->CheckStateOf(weekly)->claimedBy, "r2");
    EXPECT_EQ(store->CheckStateOf(weekly)->dueMs, 0);
    const qint64 t1 = t0 + 3 * lease;
    // r2 finishes with one try, and the site is next due twenty minutes after t1. The claim is
    // cleared.
    other->FinishCheck(weekly, "r2", t1, 1, t1 + 20 * 60'000);
    const CheckState after = *store->CheckStateOf(weekly);
    EXPECT_EQ(after.tries, 1);
    EXPECT_EQ(after.lastTryMs, t1);
    EXPECT_EQ(after.claimedBy, "");
    // At t1 the retry time has not come, so only Daily is offered.
    EXPECT_EQ(names(t1, t0, false), "Daily") << "its retry is later";
    // At the retry time in a new round both are due. Daily, never checked, is the most overdue and
    // is listed first.
    EXPECT_EQ(names(t1 + 20 * 60'000, t1 + 1, false), "Daily,Weekly") << "due for its retry; the most overdue first";
    // At the same time but in round t0, where weekly was already tried, it is neither offered nor
    // claimable.
    EXPECT_EQ(names(t1 + 20 * 60'000, t0, false), "Daily") << "never twice in one round";
    EXPECT_FALSE(store->ClaimCheck(weekly, "r3", t1 + 20 * 60'000, lease, t0, false)) << "never twice in one round";

    // Released without a try: free at once, nothing counted.
    ASSERT_TRUE(store->ClaimCheck(daily, "r1", t1, lease, t0, false));
    // The release clears the claim without counting a try, so r2 can take the site at the same
    // moment.
    store->ReleaseCheck(daily, "r1");
    EXPECT_EQ(store->CheckStateOf(daily)->tries, 0);
    EXPECT_TRUE(other->ClaimCheck(daily, "r2", t1, lease, t0, false));
    EXPECT_FALSE(store->ClaimCheck(unscheduled, "r1", t1, lease, t0, false)) << "not due without a period";
    EXPECT_TRUE(store->ClaimCheck(unscheduled, "r1", t1, lease, t0, true)) << "all";
    // Deleting the site also removes its check state.
    store->DeleteSite(unscheduled);
    EXPECT_FALSE(store->CheckStateOf(unscheduled)) << "gone with its site";
}

// Two runners after the same thirty sites at once, each in its own
// connection: every site is taken by exactly one of them.
TEST_P(Store, TwoRunnersAtOnceNeverTakeTheSameSite) {
    // Thirty daily sites with phones, never checked, so all are due at once.
    for (int i = 0; i < 30; ++i) {
        SiteDetails d{QStringLiteral("Site %1").arg(i, 2, 10, QLatin1Char('0'))};
        d.phone = QStringLiteral("+36%1").arg(i);
        d.checkDays = 1;
        store->CreateSite(d);
    }
    // Both runners share this one round.
    const qint64 round = NowMs();
    // Each runner writes only its own vector. Both are read after join, so no lock is needed.
    std::vector<qint64> taken[2];
    std::atomic<int> failures{0};
    // Each runner opens its own store, lists candidates, claims each one and finishes it, skipping
    // any it fails to claim. It repeats until none are due. An exception is recorded as a failure,
    // because one escaping a std::thread would terminate the program.
    const auto run = [&](int runner) {
        try {
            const auto mine = SiteStore::Open(address);
            const QString name = QStringLiteral("runner %1").arg(runner);
            for (;;) {
                const auto candidates = mine->CheckCandidates(NowMs(), round, false);
                if (candidates.empty()) break;
                for (const CheckCandidate& c : candidates) {
                    if (!mine->ClaimCheck(c.siteId, name, NowMs(), 60'000, round, false)) continue;
                    taken[runner].push_back(c.siteId);
                    // Finishing in this round with the next due time a day away keeps the site off
                    // later lists, so the loop ends.
                    mine->FinishCheck(c.siteId, name, NowMs(), 0, NowMs() + 86'400'000);
                }
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    ASSERT_EQ(failures, 0);
    std::set<qint64> all(taken[0].begin(), taken[0].end());
    // insert returns false for an id runner 0 already took.
    for (qint64 id : taken[1]) EXPECT_TRUE(all.insert(id).second) << "site " << id << " taken twice";
    EXPECT_EQ(all.size(), 30u);
    // The sizes must also sum to 30, which rules out one runner taking the same site twice.
    EXPECT_EQ(taken[0].size() + taken[1].size(), 30u);
}

// Each instantiation is named after its engine, so a failing test shows which engine it ran on.
INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// Differences lists only keys whose values differ, so Z is left out. Catalogue keys come first in
// catalogue order, then other keys by name. A key present on one side only has nullopt on the
// other.
TEST(Differences, CatalogueOrderFirstThenOtherKeysByName) {
    const Configuration a{{"B", "1"}, {"A", "1"}, {"Z", "x"}, {"only-a", "1"}};
    const Configuration b{{"B", "2"}, {"A", "2"}, {"Z", "x"}, {"c-only-b", ""}};
    const auto d = Differences(a, b, {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Z")});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].key, QStringLiteral("B"));
    EXPECT_EQ(d[1].key, QStringLiteral("A"));
    EXPECT_EQ(d[2].key, QStringLiteral("c-only-b"));
    // c-only-b is missing from a but present in b with an empty value. Missing and empty count as
    // different.
    EXPECT_FALSE(d[2].a);
    EXPECT_EQ(d[2].b, QString());
    EXPECT_EQ(d[3].key, QStringLiteral("only-a"));
    EXPECT_FALSE(d[3].b);
    // Equal configurations, compared without a catalogue, give no differences.
    EXPECT_TRUE(Differences(a, a).empty());
}

// Each typed word, with case and accents ignored, must appear in some field of the site. Words may
// match different fields, but a single word spanning two fields does not match. Empty text lists
// every site, by name.
TEST(SiteSearch, EveryWordMatchesSomeFieldWhateverItsCaseAndAccents) {
    std::vector<SiteSummary> list(4);
    // The last field is the last contact time; Cluj's 0 is treated as never contacted, as the
    // order checked below shows.
    list[0] = {1, "Győr Depot", "Kovács Kft.", "Fő utca 1", "+36301234567", "1234", 3000};
    list[1] = {2, "depot Brno", "Novák s.r.o.", "Náměstí 2", "+420601111222", "00AB", 1000};
    list[2] = {3, "Cluj", "SC Ardeal", "Str. Mare", "+40712345678", "9F9F", 0};
    list[3] = {4, "Alpha", "", "", "", "", 2000};
    const SiteIndex index(list);
    const struct Case {
        const char* typed;
        std::vector<qint64> byName;
    } cases[] = {
        {"", {4, 3, 2, 1}},
        {"depot", {2, 1}},
        {"GYOR", {1}},
        {"kovacs depot", {1}},
        {"namesti", {2}},
        {"+4206", {2}},
        {"00ab", {2}},
        {"  cluj   ardeal ", {3}},
        {"depot cluj", {}},
        {"1 fő", {1}},
        {"depotkovacs", {}},
    };
    // Match returns positions in index.Sites(), which are turned into ids here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<qint64> ids;
        for (int i : index.Match(QString::fromUtf8(c.typed))) ids.push_back(index.Sites()[static_cast<std::size_t>(i)].id);
        EXPECT_EQ(ids, c.byName);
    }
    std::vector<qint64> recent;
    // Contact times 3000, 2000 and 1000 order sites 1, 4 and 2, with Cluj at 0 last.
    for (int i : index.Match(QString(), SiteOrder::ByLastContact)) recent.push_back(index.Sites()[static_cast<std::size_t>(i)].id);
    EXPECT_EQ(recent, (std::vector<qint64>{1, 4, 2, 3})) << "newest contact first, never contacted last";
}

// The file, its folder and what may become of them.
class StoreFile : public ::testing::Test {
protected:
    // Both data and varnex lie below the temporary folder and do not exist yet, so opening must
    // create them.
    QString Path() const { return dir.path() + QStringLiteral("/data/varnex/sites.db"); }
    QTemporaryDir dir;
};

// With umask 022, files would be readable by group and others. The store must still leave its file
// at 0600 and its folder at 0700.
TEST_F(StoreFile, ANewStoreAndItsFolderAreTheOwnersAlone) {
    ::umask(022);
    auto store = SiteStore::OpenSqlite(Path());
    store->CreateSite({QStringLiteral("x")});
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/data/varnex")).constData(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    // A new store starts at the current schema version.
    EXPECT_EQ(store->SchemaVersion(), SiteStore::CurrentSchemaVersion());
}

// A version 2 book is filled through a raw connection, then opened through the store, which must
// upgrade it. Every old value must be kept, the revision must start at 1, an identity must appear
// and recording must work.
TEST_F(StoreFile, AnOlderSchemaIsUpgradedKeepingWhatItHolds) {
    // A book of the second schema, written as that version wrote it: the
    // password beside the details, events without an origin.
    SiteStore::OpenSqlite(Path(), 2);
    {
        // The connection named "old" is separate from the store's. It is removed only after the
        // block closes, once no QSqlDatabase object holds it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(Path());
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The rows are inserted by position, so their column counts follow the version 2 tables.
        for (const char* sql :
             {"INSERT INTO sites VALUES (7, 'Old site', 'c', 'a', 'ct', 'n', '+420', '/dev/ttyUSB0', '1234', "
              "'secret 42', 1000)",
              "INSERT INTO configurations VALUES (3, 'digest', '{\"A\":\"1\",\"B\":\"two\"}')",
              "INSERT INTO events VALUES (5, 7, 2000, 'op', 'host', 'usb', 'read', 'Read.', 1, 3)",
              "INSERT INTO event_settings VALUES (5, 0, 'A', NULL, '1', 1)"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
    auto store = SiteStore::OpenSqlite(Path());
    EXPECT_EQ(store->SchemaVersion(), SiteStore::CurrentSchemaVersion());
    const auto site = store->FindSite(QStringLiteral("Old site"));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->id, 7);
    EXPECT_EQ(site->details, (SiteDetails{QStringLiteral("Old site"), QStringLiteral("c"), QStringLiteral("a"),
                                          QStringLiteral("ct"), QStringLiteral("n"), QStringLiteral("+420"),
                                          QStringLiteral("/dev/ttyUSB0"), QStringLiteral("1234"),
                                          QStringLiteral("secret 42")}));
    // A site carried over by the upgrade starts at revision 1.
    EXPECT_EQ(site->revision, 1);
    EXPECT_EQ(store->LastConfiguration(7), (Configuration{{QStringLiteral("A"), QStringLiteral("1")},
                                                          {QStringLiteral("B"), QStringLiteral("two")}}));
    EXPECT_EQ(store->SentBy(5).size(), 1u);
    EXPECT_FALSE(store->Identity().isEmpty());
    // A new event with sent settings can be recorded on the upgraded book.
    const qint64 event = store->Record(7, WriteEvent(QStringLiteral("new"), 2));
    EXPECT_EQ(store->SentBy(event).size(), 2u);
}

// Three files must be refused: a newer schema, an SQLite file without the store's tables, and a
// file that is no database. Each error must say why and contain the full path.
TEST_F(StoreFile, AStoreItCannotUseIsRefusedWithAMessageThatNamesIt) {
    const struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* says;
    } cases[] = {
        {"a newer version's",
         [](const QString& path) {
             // A proper store file is made first, and then its version is raised above the current
             // one.
             SiteStore::OpenSqlite(path);
             QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
             db.setDatabaseName(path);
             db.open();
             QSqlQuery(db).exec(QStringLiteral("UPDATE schema_version SET version = 99"));
             db.close();
         },
         "newer"},
        {"another program's database",
         [](const QString& path) {
             {
                 QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
                 db.setDatabaseName(path);
                 db.open();
                 QSqlQuery(db).exec(QStringLiteral("CREATE TABLE accounts (x)"));
                 db.close();
             }
             QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
         },
         "not a Varnex"},
        {"a file that is no database",
         [](const QString& path) {
             QFile f(path);
             f.open(QIODevice::WriteOnly);
             // 8192 bytes of 'x' form no database header.
             f.write(QByteArray(8192, 'x'));
         },
         "sites.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString path = here.path() + QStringLiteral("/sites.db");
        c.make(path);
        // The "newer" connection is removed here, after the lambda's QSqlDatabase went out of
        // scope.
        QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        try {
            SiteStore::OpenSqlite(path);
            ADD_FAILURE() << "opened";
        } catch (const SiteStoreError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
        }
    }
}

// Root ignores file modes, so the read-only case cannot be made.
TEST_F(StoreFile, AReadOnlyStoreRefusesToRecordAndKeepsWhatItHas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    qint64 site = 0;
    {
        auto store = SiteStore::OpenSqlite(Path());
        site = store->CreateSite({QStringLiteral("Kept")});
    }
    ::chmod(QFile::encodeName(Path()).constData(), 0400);
    // Either the open is refused, or it succeeds and recording throws without writing anything.
    try {
        auto store = SiteStore::OpenSqlite(Path());
        EXPECT_THROW(store->Record(site, WriteEvent(QStringLiteral("x"), 3)), SiteStoreError);
        EXPECT_TRUE(store->History(site).empty());
    } catch (const SiteStoreError&) {
        // Refusing to open at all is as good.
    }
    // The engine's side files take the file's mode: the user gives it back to all.
    for (const char* suffix : {"", "-wal", "-shm"})
        ::chmod(QFile::encodeName(Path() + QLatin1String(suffix)).constData(), 0600);
    // With the modes given back, the site is still there and no event was recorded.
    auto store = SiteStore::OpenSqlite(Path());
    EXPECT_TRUE(store->FindSite(QStringLiteral("Kept")));
    EXPECT_TRUE(store->History(site).empty());
}


// Killed at any moment while it records, a program leaves the file whole and
// each event either there with every setting it sent, or not there at all.
TEST_F(StoreFile, AWriterKilledAtRandomMomentsLeavesEveryEventWholeOrAbsent) {
    // The file is created once before any writer starts.
    SiteStore::OpenSqlite(Path());
    // A fixed seed makes the kill delays the same on every run.
    QRandomGenerator random(20261213);
    int killed = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        // Each round starts the helper on the same file and site name, with a count far larger
        // than it can record before being killed.
        writer.start(Writer(), {Path(), QStringLiteral("Killed"), QStringLiteral("100000")});
        ASSERT_TRUE(writer.waitForStarted());
        // The delay is counted from the helper's first output.
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "the writer opened the store";
        QThread::msleep(random.bounded(60));
        // A zero wait only checks whether it ended. One still running is killed with SIGKILL,
        // which it cannot catch or handle.
        if (!writer.waitForFinished(0)) {
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            ++killed;
        }
        writer.waitForFinished();
    }
    // Every round must end in a kill, or it would not test an interrupted write.
    EXPECT_EQ(killed, 25) << "100,000 events outlast every round";
    auto store = SiteStore::OpenSqlite(Path());
    // After twenty-five kills the file must still pass the integrity check.
    EXPECT_TRUE(store->IntegrityCheck());
    const auto site = store->FindSite(QStringLiteral("Killed"));
    ASSERT_TRUE(site);
    const auto events = store->History(site->id);
    EXPECT_FALSE(events.empty()) << "some rounds lived long enough to record";
    // 205 is WriteEvent's default count. Every event present must hold all 205 sent settings and a
    // configuration of 205.
    for (const SiteEvent& e : events) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(e.hasConfiguration);
        EXPECT_EQ(store->SentBy(e.id).size(), 205u);
        EXPECT_EQ(store->ConfigurationOf(e.id)->size(), 205u);
    }
}

// Two programs recording at once both get every event in: a short overlap
// waits for the other, never fails as locked.
TEST_F(StoreFile, TwoProgramsRecordingAtOnceBothGetEveryEventIn) {
    // This store records 150 events with 20 settings each while the helper records 150 to another
    // site at the same time. Both must finish without error and keep every event.
    auto store = SiteStore::OpenSqlite(Path());
    const qint64 here = store->CreateSite({QStringLiteral("Here")});
    QProcess writer;
    writer.start(Writer(), {Path(), QStringLiteral("There"), QStringLiteral("150")});
    ASSERT_TRUE(writer.waitForStarted());
    for (int i = 0; i < 150; ++i) store->Record(here, WriteEvent(QStringLiteral("h%1").arg(i), 20));
    ASSERT_TRUE(writer.waitForFinished(60000));
    // On failure the helper's error output is shown.
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(store->History(here).size(), 150u);
    EXPECT_EQ(store->History(store->FindSite(QStringLiteral("There"))->id).size(), 150u);
    EXPECT_TRUE(store->IntegrityCheck());
}

}  // namespace
}  // namespace varnex
