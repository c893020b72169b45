/*
 * Runs one round of due checks by starting a separate child process for each claimed site, one per
 * free modem port, inside a local event loop. Run sets up two timers, one renewing the store
 * claims on sites in hand and one polling for a stop signal, then calls StartCalls. StartCalls
 * claims sites from the store and hands each to a free port through Start. When a child exits,
 * Finished records the outcome in the store and the tally, frees its port and calls StartCalls
 * again. Stop and Broken end the taking of new sites, and Run finally prints the tally and returns
 * the batch exit status.
 */
#include "ui/CheckRunner.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include "sites/CheckSchedule.h"
#include "ui/Batch.h"
#include "ui/BatchArguments.h"
#include "ui/BatchSignals.h"

namespace varnex {

// One running check: the port it holds, the site claimed for it, its child process, and the
// standard error gathered so far, which OutcomeOf reads once the child ends.
struct CheckRunner::Call {
    QString port;
    CheckCandidate site;
    std::unique_ptr<QProcess> process;
    QByteArray errors;
};

namespace {
std::string Std(const QString& s) { return s.toStdString(); }

// The check's own line ("varnex: check NAME: OUTCOME"), or the line that
// says why it was not made.
QString OutcomeOf(const QString& site, const QByteArray& errors) {
    const QString text = QString::fromUtf8(errors);
    const QString prefix = QStringLiteral("varnex: check %1: ").arg(site);
    QString failed;
    // The site's own line returns at once. Otherwise the last "varnex: ... failed: " line is kept.
    // For site North, "varnex: check North: ok" gives "ok", and "varnex: check failed: no carrier"
    // alone gives "not checked: no carrier".
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) return line.mid(prefix.size());
        if (line.startsWith(QLatin1String("varnex: ")) && line.contains(QLatin1String(" failed: ")))
            failed = line.mid(line.indexOf(QLatin1String(" failed: ")) + 9);
    }
    return QStringLiteral("not checked: %1").arg(failed.isEmpty() ? QStringLiteral("the check ended without a word.")
                                                                   : failed);
}

// Local time to the minute, used only in the retry notes Finished prints.
QString Clock(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")); }
}  // namespace

// name (host, process id and start time) is the holder name this runner passes on every claim,
// renewal, release and finish in the store.
CheckRunner::CheckRunner(SiteStore& store, Options options, std::ostream& out, std::ostream& err)
    : store(store),
      options(std::move(options)),
      out(out),
      err(err),
      name(QStringLiteral("%1:%2:%3").arg(HostName()).arg(QCoreApplication::applicationPid()).arg(NowMs())) {}

CheckRunner::~CheckRunner() = default;

int CheckRunner::Run() {
    // Fixed once per round and passed to every candidate query and claim.
    roundStartMs = NowMs();
    QEventLoop loop;
    // quit is only effective once exec runs, which is why exec is entered only while a call is
    // running.
    done = [&loop] { loop.quit(); };
    // The hold on each site in hand is renewed well before it runs out.
    renew = std::make_unique<QTimer>();
    QObject::connect(renew.get(), &QTimer::timeout, this, [this] {
        if (calls.empty() || broken) return;
        try {
            store.RenewClaims(name, NowMs() + options.leaseMs);
        } catch (const SiteStoreError& e) {
            Broken(e);
        }
    });
    // A third of the lease, at least 500 ms. With the default 120000 ms lease, claims are renewed
    // every 40000 ms, about three times before they would lapse.
    renew->start(static_cast<int>(std::max<qint64>(500, options.leaseMs / 3)));
    watchSignals = std::make_unique<QTimer>();
    QObject::connect(watchSignals.get(), &QTimer::timeout, this, [this] {
        // Signals are polled rather than handled here, and Stop runs only once.
        if (StopSignalNumber() && !stopping) Stop();
    });
    watchSignals->start(kLookAgainMs);
    StartCalls();
    // When nothing started, done has already run before exec, and a quit before exec would be
    // lost.
    if (!calls.empty()) loop.exec();
    // Timers go first, so no renewal runs while the tally is printed.
    renew.reset();
    watchSignals.reset();

    if (stopSignal) {
        err << "varnex: check-due failed: interrupted by " << SignalName(stopSignal) << ".\n";
        // Shell convention: SIGINT (2) gives 130.
        return 128 + stopSignal;
    }
    const int checks = tally.Made() + tally.notMade;
    if (checks == 0 && !broken) {
        out << "No site is due for a check.\n";
    } else {
        out << "Checked " << checks << (checks == 1 ? " site: " : " sites: ") << tally.ok << " ok, " << tally.differ
            << (tally.differ == 1 ? " differs, " : " differ, ") << tally.notMade << " could not be made";
        if (tally.retried > 0) out << " (" << tally.retried << " to be tried again later)";
        out << ".\n";
    }
    out.flush();
    // Order of precedence: a store failure, then any check not made, then any difference.
    if (broken) return kBatchStepFailed;
    if (tally.notMade > 0) return kBatchCheckNotMade;
    return tally.differ > 0 ? kBatchDiffers : kBatchOk;
}

void CheckRunner::StartCalls() {
    if (stopping || broken) return;
    // One reading of the clock for the whole pass, so every site is judged against the same time
    // of day.
    const QTime local = QTime::currentTime();
    std::vector<CheckCandidate> candidates;
    try {
        const qint64 now = NowMs();
        for (const CheckCandidate& c : store.CheckCandidates(now, roundStartMs, options.all))
            if (options.all || InCheckWindow(c.window, local)) candidates.push_back(c);
    } catch (const SiteStoreError& e) {
        Broken(e);
        return;
    }
    // Shared by all ports, so each candidate is offered at most once in this pass.
    auto next = candidates.begin();
    for (const QString& port : options.modems) {
        const bool busy = std::any_of(calls.begin(), calls.end(), [&](const auto& c) { return c->port == port; });
        if (busy) continue;
        // The first site nobody has taken meanwhile.
        for (; next != candidates.end(); ++next) {
            const bool mine = std::any_of(calls.begin(), calls.end(),
                                          [&](const auto& c) { return c->site.siteId == next->siteId; });
            if (mine) continue;
            try {
                // A false return means another runner holds the site, so the next one is tried.
                if (!store.ClaimCheck(next->siteId, name, NowMs(), options.leaseMs, roundStartMs, options.all))
                    continue;
            } catch (const SiteStoreError& e) {
                Broken(e);
                return;
            }
            // After a successful start, this port is done and the next candidate waits for the
            // next port.
            if (Start(port, *next++)) break;
        }
    }
    // No call running and none started means the round is over.
    if (calls.empty() && done) done();
}

bool CheckRunner::Start(const QString& port, const CheckCandidate& site) {
    auto call = std::make_unique<Call>();
    call->port = port;
    call->site = site;
    call->process = std::make_unique<QProcess>();
    QProcess& process = *call->process;
    // A check that outlives its runner would call on with nobody to hear of
    // it: it is told to hang up and end when the runner goes, however.
    const pid_t runner = getpid();
    // Runs in the child before exec. The parent-death signal ends the child if this runner dies.
    // The getppid test covers a runner that died before prctl took effect.
    process.setChildProcessModifier([runner] {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != runner) _exit(128 + SIGTERM);
    });
    process.setProgram(options.program);
    process.setArguments({QStringLiteral("--batch"), QStringLiteral("--database"), options.database,
                          QStringLiteral("--site"), site.name, QStringLiteral("--modem"), port,
                          QStringLiteral("check")});
    // What the check prints for a person (its values) this runner does not
    // repeat; what it says on standard error names its outcome.
    process.setStandardOutputFile(QProcess::nullDevice());
    // The Call stays at one address because the vector holds only its unique_ptr, so the lambdas
    // may keep a raw pointer.
    Call* raw = call.get();
    QObject::connect(&process, &QProcess::readyReadStandardError, this,
                     [raw] { raw->errors += raw->process->readAllStandardError(); });
    QObject::connect(&process, &QProcess::finished, this, [this, raw](int code, QProcess::ExitStatus status) {
        Finished(*raw, code, status == QProcess::CrashExit);
    });
    calls.push_back(std::move(call));
    process.start();
    // Waits up to 10 s for the child to start.
    if (!process.waitForStarted(10000)) {
        err << "varnex: check-due failed: " << Std(options.program) << " did not start.\n";
        try {
            // The claim is released on a best-effort basis, since the run is already failing.
            store.ReleaseCheck(site.siteId, name);
        } catch (const SiteStoreError&) {
        }
        // The call pushed just above.
        calls.pop_back();
        Broken(SiteStoreError("no check could be started"));
        return false;
    }
    return true;
}

void CheckRunner::Finished(Call& call, int exitCode, bool crashed) {
    call.errors += call.process->readAllStandardError();
    // Copied, because the Call is destroyed below.
    const CheckCandidate site = call.site;
    const QString port = call.port;
    const QString outcome = OutcomeOf(site.name, call.errors);
    // The call is in the past: its modem is free for the next.
    const auto it = std::find_if(calls.begin(), calls.end(), [&](const auto& c) { return c.get() == &call; });
    std::unique_ptr<Call> ended = std::move(*it);
    calls.erase(it);
    // This runs inside the process's own finished signal, so it is disconnected and deleted later,
    // not at once.
    ended->process->disconnect(this);
    ended->process.release()->deleteLater();

    // An exit code from 129 to 159 is read as a signal death, but only while a stop is under way.
    // For example, SIGTERM from Stop gives 143.
    const bool interrupted = !crashed && exitCode > 128 && exitCode < 160 && (stopping || StopSignalNumber());
    try {
        if (interrupted) {
            // Stopped by this runner's own end: not a try, and the site free
            // for the next run.
            store.ReleaseCheck(site.siteId, name);
        } else {
            // Only the ok and differs codes count as a check made. A crash or any other code
            // counts as not made.
            const bool made = !crashed && (exitCode == kBatchOk || exitCode == kBatchDiffers);
            const QDateTime now = QDateTime::currentDateTime();
            const NextCheck next = AfterCheck(made, site.tries, site.days, now);
            store.FinishCheck(site.siteId, name, now.toMSecsSinceEpoch(), next.tries, next.dueMs);
            QString line = QStringLiteral("%1 (%2): %3").arg(site.name, port, OneLine(outcome));
            if (made && exitCode == kBatchOk) ++tally.ok;
            else if (made) ++tally.differ;
            else {
                ++tally.notMade;
                // Tries left above zero means a retry is scheduled. Zero means the tries are used
                // up and the site waits for its next regular due time.
                if (next.tries > 0) {
                    ++tally.retried;
                    line += QStringLiteral(" [try %1 of %2; again from %3]")
                                .arg(next.tries)
                                .arg(kCheckTries)
                                .arg(Clock(next.dueMs));
                } else {
                    line += QStringLiteral(" [%1 tries; due again %2]").arg(kCheckTries).arg(Clock(next.dueMs));
                }
            }
            out << Std(line) << '\n';
            out.flush();
        }
    } catch (const SiteStoreError& e) {
        Broken(e);
    }
    // Refills the freed port, or ends the round.
    StartCalls();
}

void CheckRunner::Stop() {
    stopping = true;
    // Recorded for Run's message and exit code.
    stopSignal = StopSignalNumber();
    // Each check hangs up its call and ends.
    for (const auto& call : calls) call->process->terminate();
    if (calls.empty() && done) done();
}

void CheckRunner::Broken(const SiteStoreError& e) {
    // Only the first store error is printed.
    if (!broken) err << "varnex: check-due failed: " << e.what() << '\n';
    broken = true;
    if (calls.empty() && done) done();
}

}  // namespace varnex
