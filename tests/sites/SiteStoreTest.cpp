// The site store on real database files: what goes in comes out exactly,
// configurations are kept once, a recording is whole or absent however the
// program ends, and a store that cannot be used says so.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SiteFixtures.h"
#include "sites/SiteSearch.h"
#include "sites/SiteStore.h"

namespace varnex {
namespace {

using sitetest::SomeConfiguration;
using sitetest::WriteEvent;

// The engines every case runs on.
struct Engine {
    const char* name;
    std::function<std::unique_ptr<SiteStore>(const QString& folder)> open;
};
// A database of its own on the test server, which the test run starts; none
// when there is no server (the binary run by hand).
std::unique_ptr<SiteStore> FreshServerDatabase() {
    QFile state(QStringLiteral(VARNEX_TEST_SERVER));
    if (!state.open(QIODevice::ReadOnly)) return nullptr;
    const QString server = QString::fromUtf8(state.readAll()).trimmed();
    static int made = 0;
    const QString name = QStringLiteral("sites_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("server-admin"));
        admin.setConnectOptions(server + QStringLiteral(" dbname=postgres"));
        if (!admin.open()) ADD_FAILURE() << admin.lastError().text().toStdString();
        QSqlQuery(admin).exec(QStringLiteral("CREATE DATABASE %1").arg(name));
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("server-admin"));
    return SiteStore::OpenPostgres(server + QStringLiteral(" dbname=") + name);
}

const Engine kEngines[] = {
    {"sqlite", [](const QString& folder) { return SiteStore::OpenSqlite(folder + QStringLiteral("/sites.db")); }},
    {"postgres", [](const QString&) { return FreshServerDatabase(); }},
};

void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

class Store : public ::testing::TestWithParam<Engine> {
protected:
    Store() : store(GetParam().open(dir.path())) {}
    void SetUp() override {
        if (!store) GTEST_SKIP() << "no test server: the test run starts one";
    }
    QTemporaryDir dir;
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

TEST_P(Store, DetailsAndValuesComeBackExactlyAsTheyWentIn) {
    int n = 0;
    for (const QString& text : kHostile) {
        SCOPED_TRACE(text.toStdString());
        SiteDetails d{QStringLiteral("site %1 ").arg(++n) + text, text, text, text, text, text, text, text, text};
        const qint64 id = store->CreateSite(d);
        const auto found = store->FindSite(d.name);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->id, id);
        EXPECT_EQ(found->details, d);

        NewEvent e = WriteEvent(text, 3);
        e.outcome = text;
        e.operatorName = QStringLiteral("op ") + text;
        e.sent.front().before = text;
        e.configuration->emplace(QStringLiteral("SMS:TEXT"), text);
        const qint64 event = store->Record(id, e);
        EXPECT_EQ(store->ConfigurationOf(event), e.configuration);
        EXPECT_EQ(store->SentBy(event), e.sent);
        const auto back = store->Event(event);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->outcome, text);
        EXPECT_EQ(back->operatorName, e.operatorName);
    }
    EXPECT_EQ(store->Sites().size(), std::size(kHostile)) << "nothing dropped, nothing added";
}

TEST_P(Store, AConfigurationIsKeptOnceHoweverManyEventsRecordIt) {
    const qint64 a = store->CreateSite({QStringLiteral("A")});
    const qint64 b = store->CreateSite({QStringLiteral("B")});
    NewEvent read;
    read.kind = QStringLiteral("read");
    read.complete = true;
    read.configuration = SomeConfiguration(QStringLiteral("same"));
    for (int i = 0; i < 20; ++i) store->Record(i % 2 ? a : b, read);
    EXPECT_EQ(store->ConfigurationCount(), 1);
    read.configuration->at(QStringLiteral("KEY:007")) = QStringLiteral("other");
    const qint64 last = store->Record(a, read);
    EXPECT_EQ(store->ConfigurationCount(), 2);
    EXPECT_EQ(store->ConfigurationOf(last), read.configuration);
    EXPECT_EQ(store->History(a).size(), 11u);
}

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
    for (std::size_t i = 0; i < history.size(); ++i) EXPECT_EQ(history[i].id, ids[ids.size() - 1 - i]);
    EXPECT_EQ(history.front().kind, QStringLiteral("open"));
    EXPECT_FALSE(history[2].hasConfiguration);
    const auto writes = store->History(site, QStringLiteral("write-changes"));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.front().id, ids[1]);
    EXPECT_EQ(store->LastConfiguration(site), SomeConfiguration(QStringLiteral("write-changes"), 4))
        << "a file opened or saved is not what the module holds";

    const auto sites = store->Sites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites.front().lastKind, QStringLiteral("open"));
    EXPECT_EQ(sites.front().lastOutcome, QStringLiteral("open done"));
    EXPECT_FALSE(store->Event(ids.back() + 100));
    EXPECT_FALSE(store->ConfigurationOf(ids[2]));
}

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
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_THROW(r.act(), SiteStoreError);
        EXPECT_EQ(store->Sites().size(), 2u);
        EXPECT_EQ(store->SiteById(a)->details.customer, QStringLiteral("first"));
    }
    store->UpdateSite(a, {QStringLiteral("North"), QStringLiteral("second")});
    EXPECT_EQ(store->SiteById(a)->details.customer, QStringLiteral("second")) << "its own name is no clash";
    store->DeleteSite(a);
    EXPECT_FALSE(store->FindSite(QStringLiteral("North")));
}

// A module read with no site chosen is offered the sites it looks like: those
// whose last configuration of the module holds one of its numbers.
TEST_P(Store, SitesHoldingFindOnlyTheLastModuleConfigurationAndNoWildcards) {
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
    for (const Case& c : cases) EXPECT_EQ(store->SitesHolding(c.anyOf), c.sites);
}

INSTANTIATE_TEST_SUITE_P(Engines, Store, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Differences, CatalogueOrderFirstThenOtherKeysByName) {
    const Configuration a{{"B", "1"}, {"A", "1"}, {"Z", "x"}, {"only-a", "1"}};
    const Configuration b{{"B", "2"}, {"A", "2"}, {"Z", "x"}, {"c-only-b", ""}};
    const auto d = Differences(a, b, {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("Z")});
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].key, QStringLiteral("B"));
    EXPECT_EQ(d[1].key, QStringLiteral("A"));
    EXPECT_EQ(d[2].key, QStringLiteral("c-only-b"));
    EXPECT_FALSE(d[2].a);
    EXPECT_EQ(d[2].b, QString());
    EXPECT_EQ(d[3].key, QStringLiteral("only-a"));
    EXPECT_FALSE(d[3].b);
    EXPECT_TRUE(Differences(a, a).empty());
}

TEST(SiteSearch, EveryWordMatchesSomeFieldWhateverItsCaseAndAccents) {
    std::vector<SiteSummary> list(4);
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::vector<qint64> ids;
        for (int i : index.Match(QString::fromUtf8(c.typed))) ids.push_back(index.Sites()[static_cast<std::size_t>(i)].id);
        EXPECT_EQ(ids, c.byName);
    }
    std::vector<qint64> recent;
    for (int i : index.Match(QString(), SiteOrder::ByLastContact)) recent.push_back(index.Sites()[static_cast<std::size_t>(i)].id);
    EXPECT_EQ(recent, (std::vector<qint64>{1, 4, 2, 3})) << "newest contact first, never contacted last";
}

// The file, its folder and what may become of them.
class StoreFile : public ::testing::Test {
protected:
    QString Path() const { return dir.path() + QStringLiteral("/data/varnex/sites.db"); }
    QTemporaryDir dir;
};

TEST_F(StoreFile, ANewStoreAndItsFolderAreTheOwnersAlone) {
    ::umask(022);
    auto store = SiteStore::OpenSqlite(Path());
    store->CreateSite({QStringLiteral("x")});
    struct stat file {}, folder {};
    ASSERT_EQ(::stat(QFile::encodeName(Path()).constData(), &file), 0);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/data/varnex")).constData(), &folder), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(store->SchemaVersion(), SiteStore::CurrentSchemaVersion());
}

TEST_F(StoreFile, AnOlderSchemaIsUpgradedKeepingWhatItHolds) {
    {
        auto old = SiteStore::OpenSqlite(Path(), 1);
        EXPECT_EQ(old->SchemaVersion(), 1);
        NewEvent e;
        e.kind = QStringLiteral("read");
        e.configuration = SomeConfiguration(QStringLiteral("old"), 5);
        old->Record(old->CreateSite({QStringLiteral("Old site")}), e);
    }
    auto store = SiteStore::OpenSqlite(Path());
    EXPECT_EQ(store->SchemaVersion(), SiteStore::CurrentSchemaVersion());
    const auto site = store->FindSite(QStringLiteral("Old site"));
    ASSERT_TRUE(site);
    EXPECT_EQ(store->LastConfiguration(site->id), SomeConfiguration(QStringLiteral("old"), 5));
    const qint64 event = store->Record(site->id, WriteEvent(QStringLiteral("new"), 2));
    EXPECT_EQ(store->SentBy(event).size(), 2u);
}

TEST_F(StoreFile, AStoreItCannotUseIsRefusedWithAMessageThatNamesIt) {
    const struct Case {
        const char* what;
        std::function<void(const QString& path)> make;
        const char* says;
    } cases[] = {
        {"a newer version's",
         [](const QString& path) {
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
             f.write(QByteArray(8192, 'x'));
         },
         "sites.db"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir here;
        const QString path = here.path() + QStringLiteral("/sites.db");
        c.make(path);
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

TEST_F(StoreFile, AReadOnlyStoreRefusesToRecordAndKeepsWhatItHas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
    qint64 site = 0;
    {
        auto store = SiteStore::OpenSqlite(Path());
        site = store->CreateSite({QStringLiteral("Kept")});
    }
    ::chmod(QFile::encodeName(Path()).constData(), 0400);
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
    auto store = SiteStore::OpenSqlite(Path());
    EXPECT_TRUE(store->FindSite(QStringLiteral("Kept")));
    EXPECT_TRUE(store->History(site).empty());
}

// Another program on the same file: the writer helper beside the tests.
QString Writer() { return QCoreApplication::applicationDirPath() + QStringLiteral("/site_writer"); }

// Killed at any moment while it records, a program leaves the file whole and
// each event either there with every setting it sent, or not there at all.
TEST_F(StoreFile, AWriterKilledAtRandomMomentsLeavesEveryEventWholeOrAbsent) {
    SiteStore::OpenSqlite(Path());
    QRandomGenerator random(20261213);
    int killed = 0;
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(Writer(), {Path(), QStringLiteral("Killed"), QStringLiteral("100000")});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << "the writer opened the store";
        QThread::msleep(random.bounded(60));
        if (!writer.waitForFinished(0)) {
            ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
            ++killed;
        }
        writer.waitForFinished();
    }
    EXPECT_EQ(killed, 25) << "100,000 events outlast every round";
    auto store = SiteStore::OpenSqlite(Path());
    EXPECT_TRUE(store->IntegrityCheck());
    const auto site = store->FindSite(QStringLiteral("Killed"));
    ASSERT_TRUE(site);
    const auto events = store->History(site->id);
    EXPECT_FALSE(events.empty()) << "some rounds lived long enough to record";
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
    auto store = SiteStore::OpenSqlite(Path());
    const qint64 here = store->CreateSite({QStringLiteral("Here")});
    QProcess writer;
    writer.start(Writer(), {Path(), QStringLiteral("There"), QStringLiteral("150")});
    ASSERT_TRUE(writer.waitForStarted());
    for (int i = 0; i < 150; ++i) store->Record(here, WriteEvent(QStringLiteral("h%1").arg(i), 20));
    ASSERT_TRUE(writer.waitForFinished(60000));
    EXPECT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();
    EXPECT_EQ(store->History(here).size(), 150u);
    EXPECT_EQ(store->History(store->FindSite(QStringLiteral("There"))->id).size(), 150u);
    EXPECT_TRUE(store->IntegrityCheck());
}

}  // namespace
}  // namespace varnex
