// The site book's steps of a batch run, and the choice of the site whose
// events the run records.
#include <QDateTime>
#include <QDir>
#include <QCoreApplication>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "ops/SiteImport.h"
#include "ops/SiteRecorder.h"
#include "ui/Batch.h"
#include "ui/MainController.h"
#include "ui/RemoteConnection.h"
#include "sites/SiteStore.h"
#include "status/StatusHistory.h"
#include "ui/BatchRun.h"
#include "ui/CheckRunner.h"
#include "ui/SiteBook.h"

namespace varnex {

namespace {

std::string Std(const QString& s) { return s.toStdString(); }

// A time as scripts read it: ISO 8601, UTC.
QString Time(qint64 ms) {
    // Milliseconds since the epoch are read in UTC, so the same instant prints the same on every
    // computer.
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

// A file's book has one runner at a time: the lock goes with the process,
// however it ends.
class RunnerLock {
public:
    // The lock file sits beside the book, named by its path plus .check-due.lock. LOCK_NB makes a
    // second runner learn at once that the lock is held instead of waiting for it. held stays
    // false both when the file cannot be opened and when another process holds the lock. O_CLOEXEC
    // keeps any program started later from inheriting the descriptor.
    explicit RunnerLock(const QString& book) {
        fd = ::open(QFile::encodeName(book + QStringLiteral(".check-due.lock")).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor gives up the flock; the lock file itself stays for the next runner.
    ~RunnerLock() {
        if (fd >= 0) ::close(fd);
    }
    RunnerLock(const RunnerLock&) = delete;
    RunnerLock& operator=(const RunnerLock&) = delete;
    bool held = false;

private:
    int fd = -1;
};

// What a site's field in site-set names.
QString* Field(SiteDetails& d, const QString& name) {
    // Kept in the same order as SiteFields(), since the index found there picks the pointer here;
    // a name not in that list gives nullptr.
    QString* const fields[] = {&d.name, &d.customer, &d.address, &d.contact, &d.notes,
                               &d.phone, &d.port,     &d.account, &d.password};
    const qsizetype i = SiteFields().indexOf(name);
    return i < 0 ? nullptr : fields[i];
}

}  // namespace

// Returns nothing when the run may go on, or the status it ends with when the book, the site or
// the check's needs are missing.
std::optional<int> BatchRun::ChooseSite() {
    // --database wins over the book the window is configured with.
    const QString where = options.database.isEmpty() ? ConfiguredSiteBook() : options.database;
    // A run that only records may go on while the server is away, its events
    // kept on this computer; one that reads or changes the book needs it.
    bool bookSteps = false;
    for (const auto& step : options.steps)
        if (const BatchStepKind* kind = FindBatchStep(step.name); kind && kind->usesStore) bookSteps = true;
    const bool server = SiteStore::IsServer(where);
    try {
        // --create-site also needs the book itself at once, since the site is created in it.
        controller.siteStore = bookSteps || options.createSite ? SiteStore::Open(where) : SiteStore::OpenOrWait(where);
        // Events wait in the embedded book: opened when this run may record,
        // or when it may hold events of earlier runs to send.
        if (server && (!options.site.isEmpty() || QFileInfo::exists(SiteStore::DefaultPath())))
            controller.siteQueue = SiteStore::OpenSqlite(SiteStore::DefaultPath());
    } catch (const SiteStoreError& e) {
        // A book that cannot be opened at all ends the run before any step, under the step name
        // sites.
        return Fail(QStringLiteral("sites"), QString::fromUtf8(e.what()), kBatchStepFailed);
    }
    controller.siteRecorder.SetStore(controller.siteStore.get(), controller.siteQueue.get());
    // A recording that fails is said, and the run goes on with its result.
    controller.siteRecorder.failed = [this](const QString& message) {
        err << "varnex: " << Std(Text("txtSiteNotRecorded").arg(message)) << '\n';
    };
    // Each event the recorder had to queue is reported on standard error with how many now wait.
    QObject::connect(&controller.siteRecorder, &SiteRecorder::queued, &controller.siteRecorder,
                     [this](qint64, int waiting) {
                         err << "varnex: " << Std(Text("txtSiteQueued").arg(waiting)) << '\n';
                     });
    // With the server away, the outbox's own reason is preferred; the general message naming the
    // book is used when the outbox gives none.
    if (!controller.siteStore->Connected())
        err << "varnex: " << Std(controller.siteRecorder.Outbox()->Why().isEmpty()
                                     ? Text("txtSitesAwayShort").arg(controller.siteStore->Where())
                                     : controller.siteRecorder.Outbox()->Why())
            << '\n';
    // What earlier runs left waiting goes before this run's events.
    SendWaiting();
    // Without --site the rest of the choice, including the check's preparation, is skipped.
    if (options.site.isEmpty()) return std::nullopt;
    try {
        if (!controller.siteStore->Connected()) {
            // The server away: the site as this computer last saw it there.
            for (const SiteSummary& s : controller.siteQueue->SitesOf(controller.siteStore->Where()))
                if (s.name == options.site) site = s.id;
            // The cached list is searched by name; if several entries share it, the last one's id
            // is kept.
            if (!site)
                return Fail(QStringLiteral("--site"),
                            QStringLiteral("the site book's server cannot be reached, and this computer has not "
                                           "seen a site named %1 on it.")
                                .arg(options.site),
                            kBatchStepFailed);
        } else if (const auto found = controller.siteStore->FindSite(options.site)) {
            site = found->id;
            // Seen here, so that a run while the server is away finds it.
            if (controller.siteQueue) controller.siteQueue->KeepSitesOf(where, controller.siteStore->Sites());
        } else if (options.createSite) {
            // A new site takes the phone, modem port and password the run was started with, so a
            // later check can find them in the site's details.
            SiteDetails details{options.site};
            details.phone = options.phone;
            details.port = options.modemPort;
            details.password = options.password;
            site = controller.siteStore->CreateSite(details);
            err << "varnex: created the site " << Std(options.site) << '\n';
        } else {
            // kBatchUsage rather than a step failure: the command line named a site that is not
            // there.
            return Fail(QStringLiteral("--site"),
                        QStringLiteral("there is no site named %1 (--create-site creates it).").arg(options.site),
                        kBatchUsage);
        }
    } catch (const SiteStoreError& e) {
        return Fail(QStringLiteral("--site"), QString::fromUtf8(e.what()), kBatchStepFailed);
    }
    // From here on the recorder works with this site's id and name.
    controller.siteRecorder.ChooseSite(site, options.site);
    if (options.Checks()) {
        // A check calls the site's own number with its own password, unless
        // told otherwise, and needs something recorded to check against:
        // both known before anything is dialled.
        if (!controller.siteStore->Connected())
            return Fail(QStringLiteral("check"),
                        QStringLiteral("the site book's server cannot be reached: there is nothing to check against."),
                        kBatchStepFailed);
        try {
            const auto details = controller.siteStore->SiteById(*site);
            // The site's number is used only when phone is still empty, so a number the run
            // already has wins.
            if (details && phone.isEmpty()) phone = details->details.phone;
            // An explicit --password wins, and so does the run's own password when the site stores
            // none.
            if (details && !options.passwordGiven && !details->details.password.isEmpty())
                password = details->details.password;
            checkAgainst = controller.siteStore->LastConfiguration(*site);
        } catch (const SiteStoreError& e) {
            return Fail(QStringLiteral("check"), QString::fromUtf8(e.what()), kBatchStepFailed);
        }
        // A stored password the module could never be sent dials nobody.
        if (const QString problem = PasswordProblem(password); !problem.isEmpty())
            return Fail(QStringLiteral("check"),
                        QStringLiteral("the site %1's stored password cannot be sent: %2.")
                            .arg(options.site, problem.mid(problem.indexOf(QLatin1Char(' ')) + 1)),
                        kBatchUsage);
        // Trimmed, so a number made only of spaces counts as none.
        if (phone.trimmed().isEmpty())
            return Fail(QStringLiteral("check"),
                        QStringLiteral("the site %1 has no phone number to call (--phone, or site-set phone=).")
                            .arg(options.site),
                        kBatchUsage);
        if (!checkAgainst)
            return Fail(QStringLiteral("check"),
                        QStringLiteral("the site %1 has no recorded configuration to check against: read or write "
                                       "its module first.")
                            .arg(options.site),
                        kBatchStepFailed);
    }
    return std::nullopt;
}

void BatchRun::RecordCheck(const QString& result, const QString& detail, NewEvent event, std::optional<int> signal,
                           std::optional<int> supplyMv) {
    event.kind = QStringLiteral("check");
    event.link = QStringLiteral("call");
    // Example: result ok with detail x gives the outcome "ok: x"; an empty detail gives just "ok".
    event.outcome = detail.isEmpty() ? result : result + QStringLiteral(": ") + detail;
    SiteOutbox* outbox = controller.siteRecorder.Outbox();
    // Without an outbox or a chosen site the event is neither recorded nor printed.
    if (!outbox || !site) return;
    try {
        // An event that already carries a time keeps it; otherwise it is stamped now.
        if (!event.atMs) event.atMs = NowMs();
        // Record returning false means the event was queued, not stored; the site list's
        // last-check note is then left as it was.
        if (!outbox->Record(*site, options.site, event))
            err << "varnex: " << Std(Text("txtSiteQueued").arg(outbox->Pending())) << '\n';
        // The site list shows how the last check went without reading every
        // site's events.
        else controller.siteStore->NoteCheck(*site, event.atMs, event.outcome, signal, supplyMv);
    } catch (const SiteStoreError& e) {
        // A failure to record is reported, but it does not end the check.
        err << "varnex: " << Std(Text("txtSiteNotRecorded").arg(QString::fromUtf8(e.what()))) << '\n';
    }
    err << "varnex: check " << Std(options.site) << ": " << Std(OneLine(event.outcome)) << '\n';
}

int BatchRun::CheckNotMade(int status) {
    // What the call came to says which: the modem never connected, the
    // module refused its password, or the call went during the login.
    const bool dropped = controller.modemPage && controller.modemPage->LastCallDropped();
    // Login refused is decided by the status alone. Otherwise a dropped last call means link lost,
    // and anything else means unreachable. lastFailure, the line of the Fail that ended the
    // attempt, becomes the detail.
    const QString result = status == kBatchLoginRefused ? QStringLiteral("login refused")
                           : dropped                    ? QStringLiteral("link lost")
                                                        : QStringLiteral("unreachable");
    NewEvent event;
    event.complete = false;
    RecordCheck(result, lastFailure, event);
    // Every check that could not be made ends with kBatchCheckNotMade, whatever status came in.
    return kBatchCheckNotMade;
}

// Precondition: ChooseSite has set checkAgainst, or the run failed before reaching this step; the
// dereference below relies on it.
std::optional<int> BatchRun::Check(const BatchStep&, const QString& name) {
    // The window holds what the site should hold; the verify compares the
    // module with it, setting by setting.
    operations.LoadConfiguration(std::map<QString, QString>(checkAgainst->begin(), checkAgainst->end()),
                                 QStringLiteral("The site's last recorded configuration, to check against."));
    std::optional<TransferFinished> verified;
    // The verify's finish notification is caught so that its line and event can be reused. The
    // connection is undone right after the verify, so later transfers do not overwrite verified.
    const QMetaObject::Connection listening = QObject::connect(
        &controller.notifications, &Notifications::transferFinished,
        [&verified](const TransferFinished& t) { verified = t; });
    // The check is one event: the verify within it is not recorded apart.
    controller.siteRecorder.ChooseSite(std::nullopt);
    const OperationOutcome outcome = operations.Verify();
    // The site is chosen again before anything else is recorded.
    controller.siteRecorder.ChooseSite(site, options.site);
    QObject::disconnect(listening);
    NewEvent event = verified ? SiteRecorder::EventOf(*verified) : NewEvent{};
    // sent is refilled below with the differences only: the recorded value against the module's.
    event.sent.clear();
    if (!outcome.complete) {
        // A signal that stopped the verify ends the run as interrupted, before anything is
        // recorded.
        if (const auto status = Stopped(name)) return status;
        // The verify's own line says how far it came.
        event.complete = false;
        RecordCheck(QStringLiteral("link lost"), verified ? verified->line : controller.Outcome(), event);
        // An incomplete verify is recorded as link lost and ends the run with kBatchCheckNotMade.
        return Fail(name, controller.Outcome(), kBatchCheckNotMade);
    }
    // Each difference: what was recorded, what the module holds.
    const auto& differences = operations.Transfer().differences;
    QStringList keys;
    for (const auto& d : differences) {
        // One line per difference on standard output: the key, then the recorded value, then the
        // module's value.
        out << Std(d.key) << ": recorded " << Std(Quoted(d.window)) << " module " << Std(Quoted(d.module)) << '\n';
        event.sent.push_back({d.key, d.window, d.module, false});
        keys << d.key;
    }
    // The status values a call can ask for.
    const std::vector<QString> statusKeys(options.remoteStatusKeys.cbegin(), options.remoteStatusKeys.cend());
    std::optional<int> signal, supplyMv;
    const int answered = operations.QueryStatus(statusKeys, nullptr, [&](const QString& key, const QString& value) {
        out << Std(key) << '=' << Std(OneLine(value)) << '\n';
        bool number = false;
        // Only a whole number after trimming counts. An answer of 99 in the signal series leaves
        // signal unset, so the check's note carries no signal.
        const int n = value.trimmed().toInt(&number);
        const auto series = StatusHistory::SeriesOf(key.toStdString());
        // 99 is the module's "not known".
        if (number && series == StatusHistory::kSignal && n != 99) signal = n;
        if (number && series == StatusHistory::kVoltage) supplyMv = n;
    });
    // Checked before anything is recorded, so a check whose findings could not be printed fails
    // the step and is not recorded.
    if (OutputFailed(name)) return kBatchStepFailed;
    // Example: 3 of 5 queries answered adds " The module answered 3 of 5 status queries." to the
    // detail; when all are answered, nothing is added.
    const QString status = answered < static_cast<int>(statusKeys.size())
                               ? QStringLiteral(" The module answered %1 of %2 status queries.")
                                     .arg(answered)
                                     .arg(statusKeys.size())
                               : QString();
    event.complete = true;
    // Example: differences on keys a and b record "differs: 2 settings differ from the recorded
    // configuration: a, b."
    if (differences.empty()) {
        RecordCheck(QStringLiteral("ok"), QStringLiteral("the module holds the recorded configuration.") + status,
                    event, signal, supplyMv);
    } else {
        // The step still returns nothing, so later steps run; differed carries the finding.
        differed = true;
        RecordCheck(QStringLiteral("differs"),
                    (differences.size() == 1
                         ? QStringLiteral("1 setting differs from the recorded configuration: %1.").arg(keys.first())
                         : QStringLiteral("%1 settings differ from the recorded configuration: %2.")
                               .arg(differences.size())
                               .arg(keys.join(QStringLiteral(", ")))) +
                        status,
                    event, signal, supplyMv);
    }
    operations.ShowOutcome(event.outcome);
    return std::nullopt;
}

std::optional<int> BatchRun::CheckDue(const BatchStep&, const QString& name) {
    SiteStore& store = *controller.siteStore;
    // --modem ports, given once per modem, win over the check modems configured in the window.
    const QStringList modems = options.modemPorts.isEmpty() ? ConfiguredCheckModems() : options.modemPorts;
    if (modems.isEmpty())
        return Fail(name,
                    QStringLiteral("no modem to call on: give --modem PORT (once per modem), or name the modems "
                                   "for checks in the window (Site book…)."),
                    kBatchUsage);
    // Several runners share a server's sites by their leases; a file's book
    // is worked by one at a time.
    std::optional<RunnerLock> lock;
    if (!store.OnServer()) {
        // The lock lives until this function returns, so it covers all of the runner's work.
        lock.emplace(store.Where());
        // Another runner already at work is not an error: this run ends with kBatchOk, so
        // overlapping starts do not count as failures.
        if (!lock->held) {
            err << "varnex: another check-due run is working on the site book " << Std(store.Where())
                << "; one at a time on a file, so this one ends.\n";
            return kBatchOk;
        }
    }
    CheckRunner::Options runnerOptions;
    runnerOptions.database = options.database.isEmpty() ? ConfiguredSiteBook() : options.database;
    runnerOptions.modems = modems;
    runnerOptions.all = options.all;
    // Seconds to milliseconds in 64 bits, so a long lease cannot overflow int: 3600 s becomes
    // 3600000 ms.
    runnerOptions.leaseMs = qint64{options.leaseSeconds} * 1000;
    runnerOptions.program = QCoreApplication::applicationFilePath();
    CheckRunner runner(store, runnerOptions, out, err);
    // Any status the runner returns, kBatchOk included, ends the run after this step, since a step
    // that returns a value is the run's last.
    const int status = runner.Run();
    if (OutputFailed(name)) return kBatchStepFailed;
    return status;
}

void BatchRun::SendWaiting() {
    SiteOutbox* outbox = controller.siteRecorder.Outbox();
    // Without a local queue nothing can be waiting, so nothing is sent.
    if (!outbox || !controller.siteQueue) return;
    const int before = outbox->Pending();
    // Nothing pending means no flush and no message.
    if (before == 0) return;
    const int sent = outbox->Flush();
    // Counted again after Flush, since whatever the server did not take still waits. Example: 5
    // pending, 3 sent and 2 left print both lines.
    const int waiting = outbox->Pending();
    if (sent > 0) err << "varnex: " << Std(Text("txtSiteQueueSent").arg(sent)) << '\n';
    if (waiting > 0) err << "varnex: " << Std(Text("txtSiteQueueWaiting").arg(waiting)) << '\n';
}

std::optional<int> BatchRun::DbInit(const BatchStep&, const QString&) {
    SiteStore& store = *controller.siteStore;
    store.InitServer();
    // The message for a server book names the roles; a file book's message gives only the schema
    // version.
    operations.ShowOutcome(store.OnServer()
                               ? QStringLiteral("The site book %1 is ready: schema %2, roles varnex_viewer, "
                                                "varnex_technician and varnex_admin.")
                                     .arg(store.Where())
                                     .arg(store.SchemaVersion())
                               : QStringLiteral("The site book %1 is ready: schema %2.")
                                     .arg(store.Where())
                                     .arg(store.SchemaVersion()));
    return std::nullopt;
}

std::optional<int> BatchRun::DbImport(const BatchStep& step, const QString& name) {
    // Only an existing book is moved: opening a missing one would make it.
    if (!QFileInfo(step.argument).isFile())
        return Fail(name, QStringLiteral("there is no site book file %1.").arg(step.argument), kBatchStepFailed);
    // The source is always opened as a file book, whatever kind the run's book is.
    const auto from = SiteStore::OpenSqlite(step.argument);
    // MoveFrom's counts separate sites made from sites merged by name, and events moved from
    // events already there.
    const SiteStore::Moved moved = controller.siteStore->MoveFrom(*from);
    operations.ShowOutcome(QStringLiteral("Moved %1 into %2: %3 sites made, %4 joined to sites of the same name, "
                                          "%5 events moved, %6 there already; %7 blocks of status reports and "
                                          "%8 log lines of the archive moved.")
                               .arg(step.argument, controller.siteStore->Where())
                               .arg(moved.sitesCreated)
                               .arg(moved.sitesMerged)
                               .arg(moved.events)
                               .arg(moved.eventsThereAlready)
                               .arg(moved.statusBlocks)
                               .arg(moved.logLines));
    return std::nullopt;
}

std::optional<int> BatchRun::SiteSet(const BatchStep& step, const QString& name) {
    // Precondition: a site was chosen with --site. Its details are read fresh, so the fields not
    // named keep their stored values.
    auto current = controller.siteStore->SiteById(*site);
    if (!current) return Fail(name, QStringLiteral("the site is gone."), kBatchUsage);
    SiteDetails details = current->details;
    // Each argument is field=value, split at the first '=', so a value may itself hold '=':
    // notes=a=b sets notes to a=b. check-days and check-window are typed; the other names go
    // through Field.
    for (const QString& pair : step.arguments) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        const QString field = pair.left(equals), value = pair.mid(equals + 1);
        // toInt gives 0 for a value that is not a whole number.
        if (field == QLatin1String("check-days")) details.checkDays = value.toInt();
        else if (field == QLatin1String("check-window")) details.checkWindow = value.trimmed();
        else *Field(details, field) = value;
    }
    // All the pairs go into one update, after the loop.
    controller.siteStore->UpdateSite(*site, details);
    // Example: two pairs print "Set 2 details of the site X.", where X is the name after the
    // update, so a renamed site shows its new name.
    operations.ShowOutcome(QStringLiteral("Set %1 of the site %2.")
                               .arg(step.arguments.size() == 1 ? QStringLiteral("1 detail")
                                                               : QStringLiteral("%1 details").arg(step.arguments.size()),
                                    details.name));
    return std::nullopt;
}

std::optional<int> BatchRun::Sites(const BatchStep&, const QString& name) {
    const auto sites = controller.siteStore->Sites();
    // Tab-separated columns: name, time of the last event, last outcome; a site without events
    // shows - in the last two.
    for (const SiteSummary& s : sites)
        out << Std(OneLine(s.name)) << '\t' << Std(s.HasEvents() ? Time(s.lastAtMs) : QStringLiteral("-")) << '\t'
            << Std(s.HasEvents() ? OneLine(s.lastOutcome) : QStringLiteral("-")) << '\n';
    // Checked after everything is printed. With SIGPIPE ignored during the run, a reader that went
    // away fails this step rather than ending the program.
    if (OutputFailed(name)) return kBatchStepFailed;
    // Example: 1 site prints "Printed 1 site.", and 3 sites print "Printed 3 sites."
    operations.ShowOutcome(sites.size() == 1 ? QStringLiteral("Printed 1 site.")
                                             : QStringLiteral("Printed %1 sites.").arg(sites.size()));
    return std::nullopt;
}

std::optional<int> BatchRun::History(const BatchStep&, const QString& name) {
    const auto events = controller.siteStore->History(*site);
    // Tab-separated columns: event id, time, operator, kind, outcome; the ids printed here are
    // what load and diff take.
    for (const SiteEvent& e : events)
        out << e.id << '\t' << Std(Time(e.atMs)) << '\t' << Std(OneLine(e.operatorName)) << '\t' << Std(e.kind) << '\t'
            << Std(OneLine(e.outcome)) << '\n';
    if (OutputFailed(name)) return kBatchStepFailed;
    operations.ShowOutcome(events.size() == 1 ? QStringLiteral("Printed 1 event.")
                                              : QStringLiteral("Printed %1 events.").arg(events.size()));
    return std::nullopt;
}

// Gives the window's current values for "window", and otherwise the configuration recorded with
// the event of that id. On failure why says which case it was: no such event, or an event with no
// configuration.
std::optional<Configuration> BatchRun::Version(const QString& version, QString* why) {
    if (version == QLatin1String("window")) {
        const auto values = operations.WindowValues();
        return Configuration(values.begin(), values.end());
    }
    // toLongLong gives 0 for a name that is not a number.
    const qint64 id = version.toLongLong();
    if (!controller.siteStore->Event(id)) {
        *why = QStringLiteral("there is no event %1.").arg(version);
        return std::nullopt;
    }
    auto configuration = controller.siteStore->ConfigurationOf(id);
    if (!configuration) *why = QStringLiteral("the event %1 recorded no configuration.").arg(version);
    return configuration;
}

std::optional<int> BatchRun::Load(const BatchStep& step, const QString& name) {
    QString why;
    const auto configuration = Version(step.argument, &why);
    if (!configuration) return Fail(name, why, kBatchUsage);
    // The event supplies the kind and the time quoted in the loaded configuration's note.
    const SiteEvent event = *controller.siteStore->Event(step.argument.toLongLong());
    operations.LoadConfiguration(std::map<QString, QString>(configuration->begin(), configuration->end()),
                                 Text("txtLoadedVersion").arg(step.argument, event.kind, Time(event.atMs)));
    return std::nullopt;
}

std::optional<int> BatchRun::Diff(const BatchStep& step, const QString& name) {
    QString why;
    const auto a = Version(step.arguments.value(0), &why);
    if (!a) return Fail(name, why, kBatchUsage);
    const auto b = Version(step.arguments.value(1), &why);
    if (!b) return Fail(name, why, kBatchUsage);
    std::vector<QString> keys;
    // The window's parameter keys are passed as the keys to compare over.
    const ControlDescList& parameters = controller.window.parameterList;
    for (int i = 0; i < parameters.Count(); ++i) keys.push_back(parameters.At(i).key);
    const auto differences = Differences(*a, *b, keys);
    // A side without a value prints as -, so a key missing from b shows as key: <a's value> -> -.
    const auto shown = [](const std::optional<QString>& v) { return v ? Std(Quoted(*v)) : std::string("-"); };
    for (const auto& d : differences) out << Std(d.key) << ": " << shown(d.a) << " -> " << shown(d.b) << '\n';
    if (OutputFailed(name)) return kBatchStepFailed;
    // As with a verify, a difference does not stop the run; differed records it.
    if (!differences.empty()) differed = true;
    operations.ShowOutcome(differences.size() == 1 ? QStringLiteral("1 setting differs.")
                                                   : QStringLiteral("%1 settings differ.").arg(differences.size()));
    return std::nullopt;
}

std::optional<int> BatchRun::ImportFolder(const BatchStep& step, const QString& name) {
    if (!QDir(step.argument).exists())
        return Fail(name, QStringLiteral("there is no folder %1.").arg(step.argument), kBatchStepFailed);
    const FolderImport result = ImportSettingsFolder(*controller.siteStore, controller.window.parameterList,
                                                     operations.WindowValues(), step.argument);
    // Each file that failed is named with its reason, before the summary.
    for (const auto& [file, why] : result.failed) err << "varnex: " << Std(name) << ": " << Std(file) << ": " << Std(why) << '\n';
    operations.ShowOutcome(QStringLiteral("Imported %1 of %2 settings files as sites.").arg(result.imported).arg(result.files));
    // The summary is shown first; then any failed file fails the step. Example: 2 of 10 files not
    // imported gives "2 of 10 files were not imported."
    if (!result.failed.empty())
        return Fail(name, QStringLiteral("%1 of %2 files were not imported.").arg(result.failed.size()).arg(result.files),
                    kBatchStepFailed);
    return std::nullopt;
}

}  // namespace varnex
