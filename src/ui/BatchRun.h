#pragma once
#include <QStringList>
#include <QMessageBox>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ui/Batch.h"
#include "ui/BatchSignals.h"
#include "ui/MainController.h"
#include "ui/RemoteConnection.h"
#include "lang/Texts.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

class SiteStore;

// One batch run: the hooks that keep every question and box from waiting
// for a person, the signals that stop it, the hang-up at its end, and one
// function per step. A step's function returns the run's exit status when
// the run ends with it, nothing when the next step may follow.
class BatchRun {
public:
    BatchRun(MainController& controller, const BatchOptions& options, std::ostream& out, std::ostream& err);
    int Run(int moduleWaitMs);

    using StepFunction = std::optional<int> (BatchRun::*)(const BatchStep& step, const QString& name);
    // The function of each step of the table, by its name.
    static const std::map<QString, StepFunction>& StepFunctions();

private:
    std::optional<int> Open(const BatchStep& step, const QString& name);
    std::optional<int> Save(const BatchStep& step, const QString& name);
    std::optional<int> Read(const BatchStep& step, const QString& name);
    std::optional<int> Write(const BatchStep& step, const QString& name);
    std::optional<int> WriteChanges(const BatchStep& step, const QString& name);
    std::optional<int> Verify(const BatchStep& step, const QString& name);
    std::optional<int> Compare(const BatchStep& step, const QString& name);
    std::optional<int> Report(const BatchStep& step, const QString& name);
    std::optional<int> TestReport(const BatchStep& step, const QString& name);
    std::optional<int> Status(const BatchStep& step, const QString& name);
    std::optional<int> SiteSet(const BatchStep& step, const QString& name);
    std::optional<int> Check(const BatchStep& step, const QString& name);
    std::optional<int> CheckDue(const BatchStep& step, const QString& name);
    // A check that could not be made (the call, the login): recorded as such.
    int CheckNotMade(int status);
    // Records the check's event: its result first in the outcome line.
    void RecordCheck(const QString& result, const QString& detail, NewEvent event,
                     std::optional<int> signal = std::nullopt, std::optional<int> supplyMv = std::nullopt);
    std::optional<int> DbInit(const BatchStep& step, const QString& name);
    std::optional<int> DbImport(const BatchStep& step, const QString& name);
    // Sends the events that wait for the book's server, and says how many
    // went and how many still wait.
    void SendWaiting();
    std::optional<int> Sites(const BatchStep& step, const QString& name);
    std::optional<int> History(const BatchStep& step, const QString& name);
    std::optional<int> Load(const BatchStep& step, const QString& name);
    std::optional<int> Diff(const BatchStep& step, const QString& name);
    std::optional<int> ImportFolder(const BatchStep& step, const QString& name);

    // Opens the site book and finds (or creates) the site of --site, whose
    // events the run's operations then are.
    std::optional<int> ChooseSite();
    // The configuration a version names: an event's id, or "window".
    std::optional<Configuration> Version(const QString& name, QString* why);

    std::optional<int> Dial();
    std::optional<int> WaitForUsbModule(int moduleWaitMs);
    // What a read or write that did not complete ends the run with.
    std::optional<int> Transferred(const OperationOutcome& outcome, const QString& name, bool listRefused);
    // Whether a signal stopped the transfer that just ended.
    std::optional<int> Stopped(const QString& name);

    int Fail(const QString& step, const QString& line, int status) {
        err << "varnex: " << step.toStdString() << " failed: " << line.toStdString() << '\n';
        lastFailure = line;
        return status;
    }
    // An error that a window would have shown ends the run after the step
    // it came in.
    bool FailOnShownError(const QString& step) {
        if (errorsShown.isEmpty()) return false;
        Fail(step, errorsShown.join(QStringLiteral(" ")), kBatchStepFailed);
        return true;
    }
    // 128 and the signal's number, as a shell reports a program it stopped.
    int Interrupted(const QString& step) {
        if (!StopSignalNumber()) return 0;
        Fail(step, QStringLiteral("interrupted by %1.").arg(QLatin1String(SignalName(StopSignalNumber()))), 0);
        return 128 + StopSignalNumber();
    }
    // What goes to standard output must get there: a reader that went away
    // or a full disk fails the step.
    bool OutputFailed(const QString& step) {
        out.flush();
        if (out) return false;
        Fail(step, "standard output could not be written.", kBatchStepFailed);
        return true;
    }

    MainController& controller;
    Operations& operations;
    DeviceSession& session;
    const BatchOptions& options;
    std::ostream& out;
    std::ostream& err;
    const bool remote;
    bool differed = false;  // a verify or compare found a difference
    std::optional<qint64> site;  // the site of --site
    QStringList errorsShown;
    // What the run dials and logs in with: the options', or for a check the
    // site's own.
    QString phone, password;
    // A check's yardstick: the site's last recorded configuration.
    std::optional<Configuration> checkAgainst;
    QString lastFailure;  // the line of the last Fail

    // Neither hook may outlive the run: the streams are the caller's. Scripts
    // read standard error: its sentences are English, whatever a window speaks.
    struct DisplayScope {
        MainController& c;
        ErrorDisplay previous;
        TextSource previousTexts = SetTextSource(nullptr);
        ~DisplayScope() {
            SetTextSource(std::move(previousTexts));
            SetErrorDisplay(std::move(previous));
            if (c.modemPage) c.modemPage->execMessageBox = [](QMessageBox&) {};
        }
    } displayScope;
    StopSignals stopSignals;
    // Hangs up at the end, however the run ends: a paid call is never left up,
    // whatever signal ended the run.
    struct HangUp {
        MainController& c;
        ~HangUp() {
            if (c.modemPage && c.modemPage->CurrentPhase() != ModemPage::Phase::Idle) {
                c.modemPage->btCSDDisconnectClick();
                PumpUntil([&] { return c.modemPage->CurrentPhase() == ModemPage::Phase::Idle; }, 10000, false);
            }
        }
    } hangUp{controller};
    // A signal in the middle of a dial or a login over the call cuts it short
    // (its waits keep the events going), so the hang-up comes at once.
    QTimer signalWatch;
};


}  // namespace varnex
