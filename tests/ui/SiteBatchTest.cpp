// Batch runs that keep a site's history in a real site book: what each
// operation records, the steps that read the book back, and what a book
// that cannot be used does to a run.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <sstream>
#include <string>

#include <signal.h>

#include "params/ControlCodec.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "sites/SiteStore.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

// A batch run's exit status and the full text it wrote to its output and error streams.
struct Outcome {
    int status;
    std::string out, err;
};

// Each test gets its own temporary folder with the book at sites.db. It also gets one simulated
// module that every Run in that test reuses, so the module's values and the commands it has seen
// carry over from run to run. Only the book file and the module are shared. `after`, when set,
// inspects the controller once the run has ended.
class SiteBatch : public ::testing::Test {
protected:
    // Every run gets `--database Db()` in front of its own arguments, so all runs in a test use
    // the same book. A parse failure is only an EXPECT, so the run still goes ahead with whatever
    // options were filled in.
    Outcome Run(const QStringList& args) {
        BatchOptions options;
        QString error;
        EXPECT_TRUE(ParseBatchArguments(QStringList{"--database", Db()} + args, &options, &error))
            << error.toStdString();
        // The backend and controller are built anew for each run and destroyed when Run returns,
        // so no session state reaches the next run.
        sim::SimulatedHidBackend backend(module, true);
        MainController controller(backend);
        std::ostringstream out, err;
        const int status = RunBatch(controller, options, out, err, 3000);
        // Called while the controller still exists, so the hook sees its state just after RunBatch
        // returned.
        if (after) after(controller);
        return {status, out.str(), err.str()};
    }
    QString Db() const { return dir.filePath(QStringLiteral("sites.db")); }
    QString File(const QString& name) const { return dir.filePath(name); }
    // Opens a separate store on the same file at each call. Callers keep it inside a block so it
    // is destroyed before the next batch run opens the book.
    std::unique_ptr<SiteStore> Store() const { return SiteStore::OpenSqlite(Db()); }
    // std::getline drops the final newline, so "a\nb\n" yields two lines, not three.
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Whether the module was asked for or sent any setting.
    bool AskedForSettings() const {
        // Checks every command the module has received in this test, not only in the last run, for
        // the one key used here as the sign of setting traffic.
        for (const auto& c : module.Commands())
            if (c.find("CALL:USER1.PN") != std::string::npos) return true;
        return false;
    }

    QTemporaryDir dir;
    sim::ModuleSimulator module;
    std::function<void(MainController&)> after;
};

TEST_F(SiteBatch, EveryOperationOfTheRunIsAnEventOfTheSiteWithWhatTheModuleWasLeftWith) {
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    // The first run creates the site, reads the module and saves the settings to a.ini. The quotes
    // in the name check that messages and lookups keep them as they are.
    const Outcome first = Run({"--demo", "--site", "Depot \"A\"", "--create-site", "read", "save", File("a.ini")});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("created the site Depot \"A\""), std::string::npos);

    // A changed file, written as changes: each set with the value before it.
    QFile f(File("a.ini"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // Only the phone number changes in the file, so write-changes in the next run has exactly one
    // setting to send.
    text.replace("+36301234567", "+36709999999");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    const Outcome second =
        Run({"--demo", "--site", "Depot \"A\"", "read", "open", File("a.ini"), "write-changes", "verify"});
    ASSERT_EQ(second.status, 0) << second.err;

    auto store = Store();
    const auto site = store->FindSite(QStringLiteral("Depot \"A\""));
    ASSERT_TRUE(site);
    EXPECT_EQ(site->details.password, QStringLiteral("7402")) << "the run's password, as asked";
    const auto events = store->History(site->id);
    std::vector<QString> kinds;
    for (const auto& e : events) kinds.push_back(e.kind);
    // History is newest first: the second run's verify, write-changes, open and read (indexes 0–3)
    // come before the first run's save and read (4–5).
    EXPECT_EQ(kinds, (std::vector<QString>{"verify", "write-changes", "open", "read", "save", "read"}));
    for (const auto& e : events) {
        EXPECT_TRUE(e.complete) << e.kind.toStdString();
        // open and save only touch files, so their link is "none"; the steps that talk to the
        // module are "usb".
        EXPECT_EQ(e.link, e.kind == "open" || e.kind == "save" ? QStringLiteral("none") : QStringLiteral("usb"));
        EXPECT_FALSE(e.operatorName.isEmpty());
        EXPECT_TRUE(e.hasConfiguration) << e.kind.toStdString();
    }
    // events[1] is the write-changes event, the one whose sent settings carry before and after
    // values.
    const auto sent = store->SentBy(events[1].id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().key, QStringLiteral("CALL:USER1.PN"));
    EXPECT_EQ(sent.front().before, QStringLiteral("+36301234567"));
    EXPECT_EQ(sent.front().after, QStringLiteral("+36709999999"));
    EXPECT_TRUE(sent.front().confirmed);
    EXPECT_EQ(store->ConfigurationOf(events[0].id)->at(QStringLiteral("CALL:USER1.PN")), QStringLiteral("+36709999999"));
    EXPECT_EQ(store->ConfigurationOf(events[0].id), store->ConfigurationOf(events[1].id))
        << "the verify found what the write left";
    // Both reads saw the same module values. A ConfigurationCount of 2 then shows that identical
    // configurations are stored once: one copy holds the old number and one the new.
    EXPECT_EQ(store->ConfigurationOf(events[3].id), store->ConfigurationOf(events[5].id));
    EXPECT_EQ(store->ConfigurationCount(), 2) << "the unchanged re-read costs no second copy";

    // The book read back: the site list, its history, a version diff.
    const qint64 oldRead = events[5].id, newest = events[0].id;
    // With no --demo, these steps only read the book. sites prints one line, history prints one
    // per event, and diff prints one per differing key, which gives the 1 + 6 + 1 lines counted
    // below.
    const Outcome look = Run({"--site", "Depot \"A\"", "sites", "history", "diff", QString::number(oldRead),
                              QString::number(newest)});
    // The two versions differ in the phone number, so the run ends with kBatchDiffers instead of
    // 0.
    EXPECT_EQ(look.status, kBatchDiffers) << look.err;
    const auto lines = Lines(look.out);
    ASSERT_EQ(lines.size(), 1u + events.size() + 1u) << look.out;
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), "Depot \"A\"");
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), std::to_string(newest)) << "newest first";
    EXPECT_NE(lines[1].find("\tverify\t"), std::string::npos);
    EXPECT_EQ(lines.back(), "CALL:USER1.PN: \"+36301234567\" -> \"+36709999999\"");

    // An old version into the window, saved as a file: the module's values then.
    module.SetParameterValue("CALL:USER1.PN", "+3611");
    // No step here reads the module. diff window against the same event prints nothing when load
    // put that version into the window unchanged.
    const Outcome load = Run({"load", QString::number(oldRead), "save", File("old.ini"), "diff", "window",
                              QString::number(oldRead)});
    EXPECT_EQ(load.status, 0) << load.err;
    EXPECT_EQ(load.out, "") << "the window holds that version exactly";
    QFile old(File("old.ini"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_TRUE(old.readAll().contains("+36301234567"));
}

TEST_F(SiteBatch, AMissingSiteOrVersionIsAUsageErrorAndTheModuleIsNotTouched) {
    {
        // The store is scoped to this block so it is closed before the runs. In the fresh book
        // this bare event is the first one, so its id is 1.
        auto store = Store();
        const qint64 id = store->CreateSite({QStringLiteral("Known")});
        NewEvent bare;
        bare.kind = QStringLiteral("verify");
        store->Record(id, bare);  // event 1: no configuration
    }
    const struct Case {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{"--demo", "--site", "Unknown", "read"}, kBatchUsage, "no site named Unknown"},
        {{"load", "99"}, kBatchUsage, "no event 99"},
        {{"load", "1"}, kBatchUsage, "event 1 recorded no configuration"},
        {{"diff", "window", "42"}, kBatchUsage, "no event 42"},
        {{"--site", "Known", "site-set", "name=Known"}, kBatchOk, ""},
    };
    // All cases share one book and one module. An empty `says` matches any error text, and
    // AskedForSettings must stay false after every case because the module keeps its commands
    // across runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Outcome o = Run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_FALSE(AskedForSettings()) << "nothing read for a run that cannot record";
    }
}

TEST_F(SiteBatch, ABookThatCannotBeUsedFailsTheRunBeforeTheModuleIsAsked) {
    // 4096 identical bytes replace the book file, so it exists but is no usable database.
    QFile junk(Db());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, '\x5a'));
    junk.close();
    const Outcome o = Run({"--demo", "--site", "X", "--create-site", "read"});
    EXPECT_EQ(o.status, kBatchStepFailed);
    EXPECT_NE(o.err.find("cannot be used"), std::string::npos) << o.err;
    EXPECT_FALSE(AskedForSettings());
}

// A recording that fails is said; the transfer's result and line stand.
TEST_F(SiteBatch, ARecordingThatFailsIsSaidAndTheRunGoesOn) {
    {
        auto store = Store();
        store->CreateSite({QStringLiteral("Broken")});
    }
    {
        // A separate named connection breaks the schema behind the store's back. Two tables are
        // removed, while the site itself can still be found by name.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("sabotage"));
        db.setDatabaseName(Db());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("DROP TABLE event_settings")));
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("ALTER TABLE events RENAME TO gone")));
        db.close();
    }
    // removeDatabase comes after the block, once the QSqlDatabase object using that connection has
    // gone out of scope.
    QSqlDatabase::removeDatabase(QStringLiteral("sabotage"));
    const Outcome o = Run({"--demo", "--site", "Broken", "read", "save", File("kept.ini")});
    EXPECT_EQ(o.status, 0) << o.err;
    // The read's own result line is still printed next to the recording failure, and the save
    // still happens.
    EXPECT_NE(o.err.find("varnex: read: Read 205 of 205 settings."), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Not recorded in the site book"), std::string::npos) << o.err;
    EXPECT_TRUE(QFile::exists(File("kept.ini")));
}

TEST_F(SiteBatch, ImportingAFolderMakesASiteOfEachFileAndListsTheFilesItCouldNot) {
    QDir(dir.path()).mkdir(QStringLiteral("in"));
    // Two files saved by the program, one that is none, one named like a site
    // that is there already.
    ASSERT_EQ(Run({"open", "/dev/null"}).status, kBatchStepFailed);
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    ASSERT_EQ(Run({"--demo", "read", "save", File("in/North.ini"), "save", File("in/South.ini")}).status, 0);
    QFile bad(File("in/Broken.ini"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a settings file\n");
    bad.close();
    // South is made a site before the import, so South.ini collides with it. Together with the
    // unreadable Broken.ini, that gives 2 failures out of 3 files.
    Store()->CreateSite({QStringLiteral("South")});

    const Outcome o = Run({"import-folder", File("in")});
    EXPECT_EQ(o.status, kBatchStepFailed);
    EXPECT_NE(o.err.find("Broken.ini: "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("South.ini: There is a site named South already."), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("failed: 2 of 3 files were not imported."), std::string::npos) << o.err;
    auto store = Store();
    const auto north = store->FindSite(QStringLiteral("North"));
    ASSERT_TRUE(north);
    const auto history = store->History(north->id);
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history.front().kind, QStringLiteral("import"));
    EXPECT_EQ(store->ConfigurationOf(history.front().id)->at(QStringLiteral("CALL:USER1.PN")),
              QStringLiteral("+36301234567"));
    // Broken.ini could not be read as settings, so no site was made for it.
    EXPECT_FALSE(store->FindSite(QStringLiteral("Broken"))) << "no site without its first version";
}

// The program killed at any moment of a run that records leaves the book
// whole: each event there with all it recorded, or not there at all.
TEST(SiteBatchKilled, ABatchRunKilledAtRandomMomentsLeavesTheBookWhole) {
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("sites.db"));
    // A fixed seed makes the sleep lengths the same each time the test runs.
    QRandomGenerator random(1213);
    const auto start = [&](QProcess& run) {
        auto env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start with no display.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        run.start(QStringLiteral(VARNEX_BINARY), {"--batch", "--demo", "--database", db, "--site", "Killed",
                                                  "--create-site", "read", "write", "verify", "save",
                                                  dir.filePath(QStringLiteral("k.ini"))});
        return run.waitForStarted();
    };
    // One whole run first: how long one takes here (a sanitizer's build is
    // slower), so that the kills fall anywhere in a run.
    QElapsedTimer clock;
    clock.start();
    {
        QProcess run;
        ASSERT_TRUE(start(run));
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    }
    // The length of one full run bounds the random sleeps below, from 0 to that length in
    // milliseconds.
    const auto whole = static_cast<quint32>(clock.elapsed());
    int killed = 0;
    for (int round = 0; round < 24; ++round) {
        QProcess run;
        ASSERT_TRUE(start(run));
        QThread::msleep(random.bounded(whole + 1));
        // A zero timeout only checks whether the run has already ended. Only runs still alive are
        // killed and counted.
        if (!run.waitForFinished(0)) {
            ::kill(static_cast<pid_t>(run.processId()), SIGKILL);
            ++killed;
        }
        run.waitForFinished();
    }
    // If no round killed a run, the loop checked nothing about interrupted writes.
    EXPECT_GT(killed, 0);
    auto store = SiteStore::OpenSqlite(db);
    EXPECT_TRUE(store->IntegrityCheck());
    const auto site = store->FindSite(QStringLiteral("Killed"));
    ASSERT_TRUE(site) << "some run lived long enough to make it";
    // Every event that survived must be complete: a write with all 205 sent settings, and any
    // stored configuration with all 205 values.
    for (const SiteEvent& e : store->History(site->id)) {
        SCOPED_TRACE(e.kind.toStdString());
        if (e.kind == QLatin1String("write")) {
            EXPECT_EQ(store->SentBy(e.id).size(), 205u);
        }
        if (e.hasConfiguration) {
            EXPECT_EQ(store->ConfigurationOf(e.id)->size(), 205u);
        }
    }
}

TEST(SiteBatchArguments, SiteStepsAndOptionsAreCheckedBeforeAnythingRuns) {
    const struct Case {
        QStringList args;
        const char* error;  // empty: accepted
    } cases[] = {
        {{"--create-site", "sites"}, "--create-site needs --site"},
        {{"history"}, "history needs --site"},
        {{"--site", "X", "site-set"}, "site-set needs FIELD=VALUE"},
        {{"--site", "X", "site-set", "colour=red"}, "site-set: 'colour' is no FIELD=VALUE"},
        {{"load", "x"}, "load needs an event's id, not 'x'"},
        {{"load", "-3"}, "load needs an event's id, not '-3'"},
        {{"diff", "1"}, "diff needs A B"},
        {{"diff", "1", "latest"}, "diff needs event ids or window, not 'latest'"},
        {{"--site", ""}, "--site needs a site's name"},
        {{"--site", "X", "site-set", "notes=a=b", "phone=+361", "history"}, ""},
        {{"diff", "window", "12", "sites"}, ""},
        {{"--site", "X", "site-set", "check-days=7", "check-window=01:00-05:00"}, ""},
        {{"--site", "X", "site-set", "check-days=0", "check-window="}, ""},
        {{"--site", "X", "site-set", "check-days=weekly"}, "site-set: check-days is a number of days"},
        {{"--site", "X", "site-set", "check-days=-1"}, "site-set: check-days is a number of days"},
        {{"--site", "X", "site-set", "check-window=25:00-01:00"}, "site-set: check-window 25:00-01:00 is no time"},
        {{"--modem", "/dev/ttyS0", "--modem", "/dev/ttyS1", "--all", "--lease", "30", "check-due"}, ""},
        {{"check-due"}, ""},
        {{"--modem", "/dev/ttyS0", "check-due", "sites"}, "check-due runs on its own"},
        {{"--modem", "/dev/ttyS0", "--site", "X", "check-due"}, "check-due calls each site's own number"},
        {{"--modem", "/dev/ttyS0", "--phone", "+361", "check-due"}, "check-due calls each site's own number"},
        {{"--modem", "/dev/ttyS0", "--lease", "1", "check-due"}, "--lease is a number of seconds from 2"},
        {{"--modem", "/dev/ttyS0", "--modem", "/dev/ttyS1", "--phone", "+361", "read"},
         "--modem is given once, except with check-due"},
        {{"--all", "sites"}, "--all and --lease go with check-due"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        BatchOptions options;
        QString error;
        const bool ok = ParseBatchArguments(c.args, &options, &error);
        // An empty expected error means the arguments must be accepted; otherwise they must be
        // refused.
        EXPECT_EQ(ok, *c.error == 0);
        // Only the start of the message is compared, so text that follows it, such as usage help,
        // does not matter.
        if (*c.error) EXPECT_TRUE(error.startsWith(QLatin1String(c.error))) << error.toStdString();
        else EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    BatchOptions options;
    QString error;
    // One accepted case is parsed again. site-set takes each FIELD=VALUE after it up to the next
    // step name, which leaves two steps, site-set and history, and a run that needs the store.
    ASSERT_TRUE(ParseBatchArguments({"--site", "X", "site-set", "notes=a=b", "phone=+361", "history"}, &options, &error));
    ASSERT_EQ(options.steps.size(), 2);
    EXPECT_EQ(options.steps[0].arguments, (QStringList{"notes=a=b", "phone=+361"}));
    EXPECT_TRUE(options.NeedsStore());
}

}  // namespace
}  // namespace varnex
