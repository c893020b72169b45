// Unattended checks over a bank of simulated modems: the runner program
// (the real one, starting a program of its own for each check) calls every
// due site once, one call at a time on each modem, records how each went,
// spaces its retries, shares a server's sites with another runner without
// calling any site twice, and leaves a site it died on to be taken again
// once its lease has run out.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <map>
#include <memory>
#include <set>
#include <signal.h>
#include <sstream>

#include "ServerFixture.h"
#include "sim/modem/SimNetwork.h"
#include "sites/SiteStore.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

using sim::SimNetwork;
using Answer = SimNetwork::DialResult;

struct Ran {
    int status;
    QString out, err;
};

std::string Number(int i) { return "+3620555" + std::to_string(1000 + i); }
QString Name(int i) { return QStringLiteral("Site %1").arg(i, 2, 10, QLatin1Char('0')); }

class CheckDue : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& port : net.PortNames()) ASSERT_FALSE(port.empty()) << "no pseudo-terminal";
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    QString File() const { return dir.filePath(QStringLiteral("sites.db")); }
    QStringList Modems(std::initializer_list<int> which) const {
        QStringList args;
        const auto ports = net.PortNames();
        for (int i : which) args << QStringLiteral("--modem") << QString::fromStdString(ports.at(i));
        return args;
    }
    // `count` sites on the network, each recorded as its module was read
    // once (one real read over a call; the others start from the same
    // defaults), each due daily.
    void MakeSites(const QString& database, int count) {
        for (int i = 0; i < count; ++i) net.AddSite(Number(i));
        BatchOptions options;
        QString error;
        ASSERT_TRUE(ParseBatchArguments({"--database", database, "--modem", QString::fromStdString(net.PortNames()[0]),
                                         "--phone", QString::fromStdString(Number(0)), "--site", Name(0),
                                         "--create-site", "read"},
                                        &options, &error))
            << error.toStdString();
        {
            NoHidBackend none;
            MainController controller(none);
            std::ostringstream out, err;
            ASSERT_EQ(RunBatch(controller, options, out, err, 300), kBatchOk) << err.str();
        }
        auto store = SiteStore::Open(database);
        const qint64 first = store->FindSite(Name(0))->id;
        const auto recorded = store->LastConfiguration(first);
        ASSERT_TRUE(recorded);
        SiteDetails zero = store->SiteById(first)->details;
        zero.checkDays = 1;
        store->UpdateSite(first, zero);
        for (int i = 1; i < count; ++i) {
            SiteDetails d{Name(i)};
            d.phone = QString::fromStdString(Number(i));
            d.password = QStringLiteral("7402");
            d.checkDays = 1;
            NewEvent read;
            read.kind = QStringLiteral("read");
            read.link = QStringLiteral("call");
            read.outcome = QStringLiteral("Read 205 settings.");
            read.complete = true;
            read.configuration = recorded;
            store->CreateSite(d, read);
        }
    }
    std::unique_ptr<QProcess> Start(const QString& database, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment);
        p->start(QStringLiteral(VARNEX_BINARY), QStringList{"--batch", "--database", database} + args);
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }
    static Ran Finish(QProcess* p, int ms = 240000) {
        EXPECT_TRUE(p->waitForFinished(ms)) << "still running";
        return {p->exitCode(), QString::fromUtf8(p->readAllStandardOutput()),
                QString::fromUtf8(p->readAllStandardError())};
    }
    static Ran Finish(std::unique_ptr<QProcess> p) { return Finish(p.get()); }
    Ran RunDue(const QString& database, const QStringList& args) {
        return Finish(Start(database, args + QStringList{"check-due"}));
    }
    // The lines a runner printed, by site.
    static std::map<QString, QString> Lines(const QString& out) {
        std::map<QString, QString> lines;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Site ")))
                lines[line.left(7)] = line.mid(line.indexOf(QLatin1String("): ")) + 3);
        return lines;
    }
    // No modem ever carried two calls at once.
    void ExpectOneCallPerModem() const {
        const auto log = net.CallLog();
        for (std::size_t a = 0; a < log.size(); ++a)
            for (std::size_t b = a + 1; b < log.size(); ++b)
                if (log[a].modem == log[b].modem) {
                    EXPECT_TRUE(log[b].dialled >= log[a].ended || log[a].dialled >= log[b].ended)
                        << "modem " << log[a].modem << " in two calls: " << log[a].number << ", " << log[b].number;
                }
    }

    QTemporaryDir dir;
    SimNetwork net{3, 0};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
};

TEST_F(CheckDue, EveryDueSiteIsCalledOnceOverThreeModemsWithTheRightOutcome) {
    const int count = 30;
    MakeSites(File(), count);
    // What each site does when called.
    const std::map<int, const char*> expected = {
        {3, "differs: 1 setting differs"}, {7, "differs: 1 setting differs"}, {11, "unreachable"},
        {12, "unreachable"},               {13, "link lost"},                 {17, "login refused"},
        {21, "differs: 1 setting differs"}, {25, "unreachable"},
    };
    for (int i : {3, 7, 21}) net.ChangeSetting(Number(i), "CALL:USER1.PN", "+36301234567");
    net.SetAnswer(Number(11), Answer::NoCarrier);
    net.SetAnswer(Number(12), Answer::Busy);
    net.SetAnswer(Number(25), Answer::NoAnswer);
    net.SetDropAfterBytes(Number(13), 2000);
    net.SetPassword(Number(17), "1111");
    const auto before = net.CallLog().size();

    QElapsedTimer took;
    took.start();
    const Ran first = RunDue(File(), Modems({0, 1, 2}));
    const qint64 ms = took.elapsed();
    EXPECT_EQ(first.status, kBatchCheckNotMade) << first.err.toStdString();
    auto lines = Lines(first.out);
    EXPECT_EQ(lines.size(), std::size_t(count)) << first.out.toStdString();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(Name(i).toStdString());
        const auto it = expected.find(i);
        const QString want = QString::fromLatin1(it == expected.end() ? "ok: " : it->second);
        EXPECT_TRUE(lines[Name(i)].startsWith(want)) << lines[Name(i)].toStdString();
        EXPECT_EQ(net.CallsTo(Number(i)).dials, i == 0 ? 2 : 1) << "called once (the first also read)";
    }
    EXPECT_TRUE(first.out.contains(QStringLiteral("Checked 30 sites: 22 ok, 3 differ, 5 could not be made "
                                                  "(5 to be tried again later).")))
        << first.out.toStdString();
    EXPECT_FALSE(net.AnySiteInTwoCallsAtOnce());
    ExpectOneCallPerModem();
    std::set<std::size_t> modemsUsed;
    for (std::size_t c = before; c < net.CallLog().size(); ++c) modemsUsed.insert(net.CallLog()[c].modem);
    EXPECT_EQ(modemsUsed.size(), 3u) << "all three modems worked";
    std::cerr << "30 checks over 3 modems in " << ms << " ms\n";

    // What the book keeps: one check event per site, its result first; a
    // failed try is due again later, a made check tomorrow.
    auto store = SiteStore::Open(File());
    const qint64 now = NowMs();
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(Name(i).toStdString());
        const qint64 id = store->FindSite(Name(i))->id;
        const auto checks = store->History(id, QStringLiteral("check"));
        ASSERT_EQ(checks.size(), 1u);
        const bool failed = expected.count(i) && !QString::fromLatin1(expected.at(i)).startsWith("differs");
        const CheckState state = *store->CheckStateOf(id);
        EXPECT_EQ(state.tries, failed ? 1 : 0);
        EXPECT_EQ(state.claimedBy, QString());
        // What the module said of itself went into the site's archive.
        if (!expected.count(i)) {
            EXPECT_TRUE(store->LatestStatus(id)) << "the check's status values archived";
        }
        if (failed) {
            EXPECT_NEAR(double(state.dueMs - now), 20 * 60'000.0, 5 * 60'000.0) << "tried again in 20 minutes";
        } else {
            EXPECT_GT(state.dueMs, now + 60'000) << "due again tomorrow";
        }
    }
    for (const SiteSummary& s : store->Sites()) {
        if (s.name == Name(3)) {
            EXPECT_TRUE(s.lastCheckOutcome.startsWith(QLatin1String("differs")));
            EXPECT_TRUE(s.lastSignal.has_value());
            EXPECT_TRUE(s.lastSupplyMv.has_value());
        }
        if (s.name == Name(11)) {
            EXPECT_TRUE(s.lastCheckOutcome.startsWith(QLatin1String("unreachable")));
            EXPECT_FALSE(s.lastSignal.has_value());
        }
    }

    // Run again at once: the retries are not due yet, the rest not until
    // tomorrow; nobody is called.
    const auto calls = net.CallLog().size();
    const Ran again = RunDue(File(), Modems({0, 1, 2}));
    EXPECT_EQ(again.status, kBatchOk) << again.err.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("No site is due for a check."))) << again.out.toStdString();
    EXPECT_EQ(net.CallLog().size(), calls);
}

// A runner that dies mid-call: its check hangs up with it, its site stays
// taken until the lease runs out, and then another runner checks it. On a
// file, a second runner beside a live one says so and ends.
TEST_F(CheckDue, ARunnerKilledMidCallLeavesItsSiteToTheNextOnceTheLeaseRunsOut) {
    MakeSites(File(), 1);
    net.SetLineRate(9600);  // a call long enough to kill it in
    // A lease renewed every third of it: once its runner is gone, it runs out
    // between two thirds of it and all of it after the kill.
    constexpr int kLeaseSeconds = 9;
    auto doomed = Start(File(), Modems({1}) + QStringList{"--lease", QString::number(kLeaseSeconds), "check-due"});
    QElapsedTimer waited;
    waited.start();
    while (net.CallsUp() == 0 && waited.elapsed() < 60000) QThread::msleep(20);
    ASSERT_EQ(net.CallsUp(), 1) << "the check's call is up";

    const Ran beside = RunDue(File(), Modems({2}));
    EXPECT_EQ(beside.status, kBatchOk);
    EXPECT_TRUE(beside.err.contains(QStringLiteral("another check-due run is working on the site book")))
        << beside.err.toStdString();

    ::kill(static_cast<pid_t>(doomed->processId()), SIGKILL);
    QElapsedTimer sinceKill;
    sinceKill.start();
    doomed->waitForFinished(10000);
    // The check goes with its runner and hangs up.
    waited.restart();
    while (net.CallsUp() > 0 && waited.elapsed() < 20000) QThread::msleep(20);
    EXPECT_EQ(net.CallsUp(), 0) << "the dead runner's check hung up";

    net.SetLineRate(0);
    const qint64 askedAt = sinceKill.elapsed();
    const Ran tooSoon = RunDue(File(), Modems({2}));
    const bool checkedEarly = tooSoon.out.contains(QStringLiteral("Site 00 ("));
    // While the lease is surely held the site waits; a loaded machine may
    // come later, when it may have run out.
    if (askedAt < kLeaseSeconds * 2000 / 3) {
        EXPECT_FALSE(checkedEarly) << "still held: " << tooSoon.out.toStdString();
    }
    while (sinceKill.elapsed() < kLeaseSeconds * 1000 + 500) QThread::msleep(50);
    const Ran after = RunDue(File(), Modems({2}));
    EXPECT_EQ(after.status, kBatchOk) << after.err.toStdString();
    EXPECT_NE(checkedEarly, after.out.contains(QStringLiteral("Site 00 ("))) << "checked once the lease ran out, once";
    EXPECT_EQ(net.CallsTo(Number(0)).dials, 3) << "the read, the killed check, the check after the lease";
}

// What the timer starts: the unit's own command line, the site book and the
// modems taken from the program's settings.
TEST_F(CheckDue, TheUnitsCommandChecksWithTheBookAndModemsOfTheSettings) {
    MakeSites(File(), 3);
    QFile unit(QStringLiteral(VARNEX_SOURCE_DIR "/packaging/varnex-check.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    QStringList command;
    for (const QString& line : QString::fromUtf8(unit.readAll()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("ExecStart="))) command = line.mid(10).split(QLatin1Char(' '));
    ASSERT_EQ(command.value(0), "/usr/bin/varnex");
    {
        // Where the program keeps its settings, as the window writes them.
        QSettings settings(dir.filePath(QStringLiteral("config/Unknown Organization/Varnex.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("sites/database"), File());
        settings.setValue(QStringLiteral("checks/modems"),
                          QStringList{QString::fromStdString(net.PortNames()[1]), QString::fromStdString(net.PortNames()[2])});
    }
    const auto before = net.CallLog().size();
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VARNEX_BINARY), command.mid(1));
    const Ran ran = Finish(&p);
    EXPECT_EQ(ran.status, kBatchOk) << ran.err.toStdString();
    EXPECT_EQ(Lines(ran.out).size(), 3u) << ran.out.toStdString();
    const auto log = net.CallLog();
    for (std::size_t c = before; c < log.size(); ++c) EXPECT_NE(log[c].modem, 0u) << "only the modems of the settings";
    EXPECT_EQ(log.size() - before, 3u);
}

// Two runners on one server, each with modems of its own, started together:
// every site is called exactly once, by one of them.
TEST_F(CheckDue, TwoRunnersOnOneServerNeverCallTheSameSite) {
    const QString server = sitetest::FreshServerDatabase();
    if (server.isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
    const int count = 12;
    MakeSites(server, count);
    auto a = Start(server, Modems({0}) + QStringList{"check-due"});
    auto b = Start(server, Modems({1, 2}) + QStringList{"check-due"});
    const Ran ranA = Finish(a.get()), ranB = Finish(b.get());
    EXPECT_EQ(ranA.status, kBatchOk) << ranA.err.toStdString();
    EXPECT_EQ(ranB.status, kBatchOk) << ranB.err.toStdString();
    const auto linesA = Lines(ranA.out), linesB = Lines(ranB.out);
    EXPECT_EQ(linesA.size() + linesB.size(), std::size_t(count)) << ranA.out.toStdString() << ranB.out.toStdString();
    for (const auto& [site, outcome] : linesA) EXPECT_EQ(linesB.count(site), 0u) << site.toStdString() << " twice";
    for (int i = 0; i < count; ++i) EXPECT_EQ(net.CallsTo(Number(i)).dials, i == 0 ? 2 : 1) << Name(i).toStdString();
    EXPECT_FALSE(linesA.empty());
    EXPECT_FALSE(linesB.empty());
    EXPECT_FALSE(net.AnySiteInTwoCallsAtOnce());
    ExpectOneCallPerModem();
}

}  // namespace
}  // namespace varnex
