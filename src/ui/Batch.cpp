/*
 * Runs the window's operations with nobody at the screen. BatchRun takes over the controller's
 * dialogs: the password form is filled and confirmed, file pickers return nothing, confirmations
 * are refused, and modem message boxes go to standard error. Run then picks a site if one is
 * needed, connects by dialling or over USB, and runs each step by looking its name up in
 * StepFunctions and calling that member. A step returns an exit status to end the run, or nullopt
 * to go on. Values printed to the output pass through OneLine or Quoted so each stays on one line.
 */
#include "ui/Batch.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <map>
#include <optional>

#include "lang/Texts.h"
#include "link/CommandProtocol.h"
#include "params/SettingsFile.h"
#include "ui/BatchRun.h"
#include "ui/BatchSignals.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"
#include "ui/RemoteConnection.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

namespace {

// toStdString gives UTF-8, so text reaches the streams as UTF-8 bytes.
std::string Text(const QString& s) { return s.toStdString(); }


// Control characters and the line and paragraph separators as escapes, so
// a value never breaks its line; backslashes too where a value must be read
// back unambiguously (reasons are prose and leave them).
QString Escaped(const QString& value, bool backslashes) {
    // Newline, carriage return and tab get their short escapes before the category test, although
    // they are controls too. Any other control or separator becomes hex: U+0007 gives "\x07",
    // U+0085 gives "\x85", and U+2028 (above 0xFF) gives "\x{2028}".
    QString s;
    // Only a lower bound: each escape makes the result longer than the input.
    s.reserve(value.size());
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const QChar::Category category = c.category();
        if (u == u'\\' && backslashes) s += QStringLiteral("\\\\");
        else if (u == u'\n') s += QStringLiteral("\\n");
        else if (u == u'\r') s += QStringLiteral("\\r");
        else if (u == u'\t') s += QStringLiteral("\\t");
        else if (category == QChar::Other_Control || category == QChar::Separator_Line ||
                 category == QChar::Separator_Paragraph) {
            const QString hex = QString::number(u, 16).toUpper();
            s += u <= 0xFF ? QStringLiteral("\\x") + hex.rightJustified(2, QLatin1Char('0'))
                           : QStringLiteral("\\x{") + hex + QLatin1Char('}');
        } else {
            s += c;
        }
    }
    return s;
}

}  // namespace

// Backslashes are doubled, so text that already holds a backslash and an n reads back as "\\n",
// never as an escaped newline.
QString OneLine(const QString& value) { return Escaped(value, true); }

QString Quoted(const QString& value) {
    // Quotes are escaped after OneLine has doubled the backslashes; the other order would double
    // the backslash added before each quote. For example, say "hi" becomes "say \"hi\"".
    return QLatin1Char('"') + OneLine(value).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
}

// Built once, on first use. The keys must be the names of BatchSteps, which EveryBatchStepRuns
// checks.
const std::map<QString, BatchRun::StepFunction>& BatchRun::StepFunctions() {
    static const std::map<QString, StepFunction> functions{
        {"open", &BatchRun::Open},       {"save", &BatchRun::Save},
        {"read", &BatchRun::Read},       {"write", &BatchRun::Write},
        {"write-changes", &BatchRun::WriteChanges},
        {"verify", &BatchRun::Verify},   {"compare", &BatchRun::Compare},
        {"report", &BatchRun::Report},   {"test-report", &BatchRun::TestReport},
        {"status", &BatchRun::Status},
        {"site-set", &BatchRun::SiteSet}, {"sites", &BatchRun::Sites},
        {"history", &BatchRun::History},  {"load", &BatchRun::Load},
        {"diff", &BatchRun::Diff},        {"import-folder", &BatchRun::ImportFolder},
        {"check", &BatchRun::Check},
        {"check-due", &BatchRun::CheckDue},
        {"db-init", &BatchRun::DbInit},   {"db-import", &BatchRun::DbImport},
    };
    return functions;
}

// The run is remote exactly when a modem port was given. The error display is replaced for the
// run's lifetime, so errors are collected in errorsShown instead of being shown, and are judged
// after each step.
BatchRun::BatchRun(MainController& controller, const BatchOptions& options, std::ostream& out, std::ostream& err)
    : controller(controller),
      operations(controller.operations),
      session(controller.session),
      options(options),
      out(out),
      err(err),
      remote(!options.modemPort.isEmpty()),
      phone(options.phone),
      password(options.password),
      displayScope{controller, SetErrorDisplay([this](QWidget*, const QString& message) { errorsShown << message; })},
      stopSignals(controller.operations.Transfer()) {
    // The dialog is cast to TPwdForm without a check, so this handler relies on the password
    // window being that form.
    controller.execPasswordWindow = [this](QDialog& dialog) {
        auto& form = static_cast<TPwdForm&>(dialog);
        form.ppassword->setText(password);
        form.btPasswAction->click();
    };
    // Nothing is shown and nothing is asked; the USB wait in WaitForUsbModule decides instead.
    controller.execUsbConnectWindow = [](QDialog&) {};
    // Nobody is there to pick a file or close a box: what would be shown
    // goes to standard error, and an error fails the run.
    controller.chooseOpenFile = [] { return QString(); };
    controller.chooseSaveFile = [] { return QString(); };
    controller.chooseExportFile = [](const QString&) { return QString(); };
    controller.askToConfirm = [](const QString&, const QString&) { return false; };
    // Hooked only when a modem page exists; the box's title is lowercased to read as the message's
    // prefix.
    if (controller.modemPage)
        controller.modemPage->execMessageBox = [&err](QMessageBox& box) {
            err << "varnex: " << Text(box.windowTitle().toLower()) << ": " << Text(box.text()) << '\n';
        };
    // Every kLookAgainMs the timer checks for a stop signal. It hangs up only while dialling or
    // logging in, since those waits run outside any transfer that Stopped could see as cancelled.
    // It then stops watching.
    QObject::connect(&signalWatch, &QTimer::timeout, &signalWatch, [this] {
        if (!StopSignalNumber() || !this->controller.modemPage) return;
        const auto phase = this->controller.modemPage->CurrentPhase();
        if (phase == ModemPage::Phase::Dialling || phase == ModemPage::Phase::LoggingIn) {
            this->controller.modemPage->btCSDDisconnectClick();
            signalWatch.stop();
        }
    });
    signalWatch.start(kLookAgainMs);
}

int BatchRun::Run(int moduleWaitMs) {
    // The site book first: a run that would record nowhere dials nobody.
    if (options.NeedsStore()) {
        // A nonempty status means no site could be chosen; the run ends before AtEnd exists, so
        // nothing is sent.
        if (const auto status = ChooseSite()) return *status;
    }
    // However the run ends, what waits for the server is tried once more.
    struct AtEnd {
        BatchRun& run;
        ~AtEnd() { run.SendWaiting(); }
    } atEnd{*this};
    if (options.NeedsModule()) {
        if (const auto status = remote ? Dial() : WaitForUsbModule(moduleWaitMs)) {
            // A check that could not be made is recorded as such.
            if (options.Checks() && site && !StopSignalNumber()) return CheckNotMade(*status);
            return *status;
        }
    }
    for (const auto& step : options.steps) {
        // A step with only a single argument is treated as a one-item list. For example, compare
        // with b.cfg is named "compare b.cfg" in every message.
        const QStringList arguments = step.arguments.isEmpty() && !step.argument.isEmpty() ? QStringList{step.argument}
                                                                                          : step.arguments;
        const QString name = arguments.isEmpty() ? step.name : step.name + " " + arguments.join(" ");
        const auto function = StepFunctions().find(step.name);
        // An unknown name is a usage error, not a step failure, and ends the run before any later
        // step runs.
        if (function == StepFunctions().end()) return Fail(name, QStringLiteral("no such step."), kBatchUsage);
        try {
            if (const auto status = (this->*(function->second))(step, name)) return *status;
        } catch (const std::exception& e) {
            // A thrown exception ends the run with its message, as a failed step.
            return Fail(name, QString::fromUtf8(e.what()), kBatchStepFailed);
        } catch (...) {
            return Fail(name, QStringLiteral("an unexpected error."), kBatchStepFailed);
        }
        // The order is interruption first, then any error the window showed, and only then the
        // outcome line, so a step with a shown error never reports success.
        if (const int status = Interrupted(name)) return status;
        if (FailOnShownError(name)) return kBatchStepFailed;
        err << "varnex: " << Text(name) << ": " << Text(controller.Outcome()) << '\n';
    }
    // Verify and compare set differed; all steps succeeded, but the exit status still says there
    // were differences.
    return differed ? kBatchDiffers : kBatchOk;
}

std::optional<int> BatchRun::Dial() {
    const std::string port = options.modemPort.toStdString();
    // The port list is narrowed to the given port. An empty box after the refresh means that port
    // is not available.
    controller.serialPorts = [port] { return std::vector<std::string>{port}; };
    controller.RefreshSerialPortList();
    if (controller.window.cbModemPortSel->count() == 0)
        return Fail("dial", QStringLiteral("the serial port %1 does not open.").arg(options.modemPort), kBatchNoLink);
    controller.window.edCSDPhnr->setText(phone);
    err << "varnex: dialling " << Text(phone) << " on " << port << '\n';
    // Cleared so that LastLoginResult below describes this call and not an earlier one.
    session.ForgetLoginResult();
    ModemPage& page = *controller.modemPage;
    page.btCSDConnectClick();
    // Waits up to 180000 ms (three minutes) for the modem page to leave dialling and login.
    PumpUntil([&] {
        const auto phase = page.CurrentPhase();
        return phase != ModemPage::Phase::Dialling && phase != ModemPage::Phase::LoggingIn;
    }, 180000);
    if (const int status = Interrupted("dial")) return status;
    if (page.CurrentPhase() != ModemPage::Phase::Connected) {
        const QString log = controller.window.edATLogWin->toPlainText();
        // A dropped call is judged first. "CONNECT 9600" in the log means the carrier came up, so
        // the failure was the login: result 0 means no answer, and any other value means refused.
        // Without it, the call itself failed.
        if (page.LastCallDropped()) return Fail("login", "the call dropped during the login.", kBatchNoLink);
        if (log.contains("CONNECT 9600")) {
            if (session.LastLoginResult() == 0)
                return Fail("login", "the module did not answer the login.", kBatchNoLink);
            return Fail("login", "the module refused the password.", kBatchLoginRefused);
        }
        QString last;
        // The last nonblank line of the AT log is kept; an empty log yields "none".
        for (const QString& line : log.split('\n'))
            if (!line.trimmed().isEmpty()) last = line.trimmed();
        return Fail("dial", QStringLiteral("the call was not set up (the modem's last line: %1).")
                                .arg(last.isEmpty() ? QStringLiteral("none") : last),
                    kBatchNoLink);
    }
    if (FailOnShownError("login")) return kBatchStepFailed;
    err << "varnex: logged in over the call\n";
    return std::nullopt;
}

std::optional<int> BatchRun::WaitForUsbModule(int moduleWaitMs) {
    err << "varnex: waiting for the module\n";
    // Two waits: the module must appear within moduleWaitMs, then log in within 60000 ms. A login
    // result of 1 means accepted, 0 no answer, and anything else refused.
    if (!PumpUntil([&] { return session.UsbUp(); }, moduleWaitMs)) {
        if (const int status = Interrupted("connect")) return status;
        return Fail("connect", "no module found on USB.", kBatchNoLink);
    }
    // The automatic login runs as soon as the window hears of the module.
    if (!PumpUntil([&] { return session.LoggedIn(); }, 60000) || session.LastLoginResult() != 1) {
        if (const int status = Interrupted("login")) return status;
        if (FailOnShownError("login")) return kBatchStepFailed;
        if (session.LastLoginResult() == 0) return Fail("login", "the module did not answer the login.", kBatchNoLink);
        return Fail("login", "the module refused the password.", kBatchLoginRefused);
    }
    if (FailOnShownError("login")) return kBatchStepFailed;
    err << "varnex: logged in\n";
    return std::nullopt;
}

std::optional<int> BatchRun::Stopped(const QString& name) {
    // Only a cancelled transfer together with a stop signal counts as stopped; a cancel without a
    // signal falls through to the ordinary failure.
    if (!operations.Transfer().Cancelled() || !StopSignalNumber()) return std::nullopt;
    err << "varnex: " << Text(name) << ": " << Text(controller.Outcome()) << '\n';
    return Interrupted(name);
}

std::optional<int> BatchRun::Transferred(const OperationOutcome& outcome, const QString& name, bool listRefused) {
    // Failures are ranked: stopped by a signal, then settings refused before sending (only where
    // the caller asks), then a silent stop as no link, and otherwise a failed step.
    if (outcome.complete) return std::nullopt;
    if (const auto status = Stopped(name)) return status;
    const ConfigurationTransfer& transfer = operations.Transfer();
    // Refused before anything was sent: each setting, then the step.
    if (listRefused && !transfer.refused.empty()) {
        for (const auto& s : transfer.refused)
            err << Text(controller.window.parameterList.At(s.row).key) << ": " << Text(Quoted(s.value)) << ": "
                << Text(Escaped(s.why, false)) << '\n';
        return Fail(name, controller.Outcome(), kBatchInvalid);
    }
    return Fail(name, controller.Outcome(), transfer.StoppedSilent() ? kBatchNoLink : kBatchStepFailed);
}

std::optional<int> BatchRun::Open(const BatchStep& step, const QString&) {
    operations.Open(step.argument);
    return std::nullopt;
}

std::optional<int> BatchRun::Save(const BatchStep& step, const QString&) {
    operations.Save(step.argument);
    return std::nullopt;
}

std::optional<int> BatchRun::Read(const BatchStep&, const QString& name) {
    return Transferred(operations.Read(), name, false);
}

std::optional<int> BatchRun::Write(const BatchStep&, const QString& name) {
    return Transferred(operations.Write(options.allowInvalid), name, true);
}

std::optional<int> BatchRun::WriteChanges(const BatchStep&, const QString& name) {
    return Transferred(operations.WriteChanges(options.allowInvalid), name, true);
}

std::optional<int> BatchRun::Verify(const BatchStep&, const QString& name) {
    const OperationOutcome outcome = operations.Verify();
    const auto& differences = operations.Transfer().differences;
    // Differences are printed before the outcome is judged, so any found before a failed verify
    // still appear; differed is set only when the verify finished.
    for (const auto& d : differences)
        out << Text(d.key) << ": window " << Text(Quoted(d.window)) << " module " << Text(Quoted(d.module)) << '\n';
    if (OutputFailed(name)) return kBatchStepFailed;
    if (const auto status = Transferred(outcome, name, false)) return status;
    if (!differences.empty()) differed = true;
    return std::nullopt;
}

std::optional<int> BatchRun::Compare(const BatchStep& step, const QString& name) {
    bool printed = false;
    operations.CompareWithFile(step.argument, [&](const std::vector<FileDifference>& differences) {
        for (const auto& d : differences)
            out << Text(d.row->key) << ": window " << Text(Quoted(d.window)) << " file " << Text(Quoted(d.file))
                << '\n';
        printed = true;
        differed = true;
        // Only compared: nothing is taken.
        return std::optional<std::vector<FileDifference>>{};
    });
    // The output stream is checked only if the callback printed something.
    if (printed && OutputFailed(name)) return kBatchStepFailed;
    return std::nullopt;
}

std::optional<int> BatchRun::Report(const BatchStep& step, const QString&) {
    controller.SaveReport(step.argument);
    return std::nullopt;
}

std::optional<int> BatchRun::TestReport(const BatchStep&, const QString& name) {
    if (!operations.TestReport())
        return Fail(name, "the module did not confirm the test report request.", kBatchStepFailed);
    operations.ShowOutcome(QStringLiteral("The module was asked for a test report."));
    return std::nullopt;
}

std::optional<int> BatchRun::Status(const BatchStep&, const QString& name) {
    // Example: with five keys and three answers, the step fails with "answered 3 of 5" after
    // printing the three.
    if (remote) {
        // A call carries no status reports: each value is asked for.
        const std::vector<QString> keys(options.remoteStatusKeys.cbegin(), options.remoteStatusKeys.cend());
        const int answered = operations.QueryStatus(keys, nullptr, [&](const QString& key, const QString& value) {
            out << Text(key) << '=' << Text(OneLine(value)) << '\n';
        });
        if (OutputFailed(name)) return kBatchStepFailed;
        if (answered < options.remoteStatusKeys.size())
            return Fail(name, QStringLiteral("the module answered %1 of %2 status queries.")
                                  .arg(answered)
                                  .arg(options.remoteStatusKeys.size()),
                        kBatchStepFailed);
        operations.ShowOutcome(QStringLiteral("Printed %1 status values.").arg(answered));
        return std::nullopt;
    }
    // Over USB the module sends one report with every value.
    std::map<QString, QString> reported;
    // Only values that came over USB are kept; a repeated key keeps its last value.
    const QMetaObject::Connection listening =
        QObject::connect(&controller.notifications, &Notifications::statusValue,
                         [&reported](const QString& key, const QString& value, LinkKind road) {
                             if (road == LinkKind::Usb) reported[key] = value;
                         });
    // Holds the connection by reference, so the lambda stops listening on every return below.
    struct Disconnect {
        const QMetaObject::Connection& connection;
        ~Disconnect() { QObject::disconnect(connection); }
    } disconnect{listening};
    operations.AskForStatus();
    const ControlDescList& statusList = controller.window.statusList;
    const int total = statusList.Count();
    // Waits up to 3000 ms for as many keys as the status list holds. Values are then printed in
    // the list's order, and only for keys of the list.
    PumpUntil([&] { return static_cast<int>(reported.size()) >= total; }, 3000);
    for (int i = 0; i < total; ++i) {
        const QString& key = statusList.At(i).key;
        if (const auto it = reported.find(key); it != reported.end())
            out << Text(key) << '=' << Text(OneLine(it->second)) << '\n';
    }
    if (OutputFailed(name)) return kBatchStepFailed;
    const int got = static_cast<int>(reported.size());
    if (got < total)
        return Fail(name, QStringLiteral("the module reported %1 of %2 status values.").arg(got).arg(total),
                    kBatchStepFailed);
    operations.ShowOutcome(QStringLiteral("Printed %1 status values.").arg(total));
    return std::nullopt;
}

int RunBatch(MainController& controller, const BatchOptions& options, std::ostream& out, std::ostream& err,
             int moduleWaitMs) {
    BatchRun run(controller, options, out, err);
    return run.Run(moduleWaitMs);
}

bool EveryBatchStepRuns() {
    // Each step kind must have a function, and the sizes must be equal, so the table holds no step
    // name beyond BatchSteps.
    for (const BatchStepKind& kind : BatchSteps())
        if (!BatchRun::StepFunctions().count(QLatin1String(kind.name))) return false;
    return BatchRun::StepFunctions().size() == BatchSteps().size();
}

}  // namespace varnex
