#include "ui/Batch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <exception>
#include <atomic>
#include <iterator>

#include "lang/Texts.h"
#include "link/CommandProtocol.h"
#include "params/SettingsFile.h"
#include "ui/MainController.h"
#include <QComboBox>
#include <QPlainTextEdit>

#include "ui/ErrorDisplay.h"
#include "ui/PwdForm.h"
#include "ui/RemoteConnection.h"

namespace varnex {

namespace {

// The signal that ends the run, once one came; the transfer it stops.
std::atomic<int> signalled{0};
std::atomic<ConfigurationTransfer*> interruptible{nullptr};

extern "C" void OnStopSignal(int number) {
    signalled = number;
    // Stops the read or write at once, the exchange in flight given up.
    if (ConfigurationTransfer* transfer = interruptible.load()) transfer->Cancel();
}

// The signals that end a run: a closed terminal (HUP), Ctrl+C (INT), the
// quit key (QUIT), kill (TERM). Each stops the run cleanly: a call is hung
// up first.
constexpr int kStopSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

const char* SignalName(int number) {
    switch (number) {
        case SIGHUP: return "SIGHUP";
        case SIGINT: return "SIGINT";
        case SIGQUIT: return "SIGQUIT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}

// The stop signals end the run cleanly while it lasts, and a reader that
// went away (SIGPIPE) is a failed write, not the end of the program; the
// previous handlers come back after it.
class StopSignals {
public:
    explicit StopSignals(ConfigurationTransfer& transfer) {
        signalled = 0;
        interruptible = &transfer;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &action, &previous[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previousPipe);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &previous[i], nullptr);
        sigaction(SIGPIPE, &previousPipe, nullptr);
        interruptible = nullptr;
    }

private:
    struct sigaction previous[std::size(kStopSignals)] {};
    struct sigaction previousPipe {};
};

// How often a wait looks at its condition again without an event: what it
// waits for may change on another thread with none (the USB connection, a
// signal), and a signal must end the wait soon.
constexpr int kLookAgainMs = 20;

// Sleeps until an event or the next look, never spinning: a wait of seconds
// for a module that is not there costs next to no processor time.
// A signal ends the wait too, unless the wait is the one that follows it
// (the hang-up).
bool PumpUntil(const std::function<bool()>& done, int ms, bool endOnSignal = true) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer lookAgain;
    lookAgain.start(kLookAgainMs);
    while (!done()) {
        if (elapsed.elapsed() > ms || (endOnSignal && signalled)) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::string Text(const QString& s) { return s.toStdString(); }

// Control characters and the line and paragraph separators as escapes, so
// a value never breaks its line; backslashes too where a value must be read
// back unambiguously (reasons are prose and leave them).
QString Escaped(const QString& value, bool backslashes) {
    QString s;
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

QString OneLine(const QString& value) { return Escaped(value, true); }

QString Quoted(const QString& value) {
    return QLatin1Char('"') + OneLine(value).replace(QLatin1Char('"'), QStringLiteral("\\\"")) + QLatin1Char('"');
}

int RunBatch(MainController& controller, const BatchOptions& options, std::ostream& out, std::ostream& err,
             int moduleWaitMs) {
    controller.execPasswordWindow = [&options](QDialog& dialog) {
        auto& form = static_cast<TPwdForm&>(dialog);
        form.ppassword->setText(options.password);
        form.btPasswAction->click();
    };
    controller.execUsbConnectWindow = [](QDialog&) {};
    // Nobody is there to pick a file or close a box: what would be shown
    // goes to standard error, and an error fails the run.
    controller.chooseOpenFile = [] { return QString(); };
    controller.chooseSaveFile = [] { return QString(); };
    controller.chooseExportFile = [](const QString&) { return QString(); };
    controller.askToConfirm = [](const QString&, const QString&) { return false; };
    if (controller.modemPage)
        controller.modemPage->execMessageBox = [&err](QMessageBox& box) {
            err << "varnex: " << Text(box.windowTitle().toLower()) << ": " << Text(box.text()) << '\n';
        };
    QStringList errorsShown;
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
    } displayScope{controller,
                   SetErrorDisplay([&errorsShown](QWidget*, const QString& message) { errorsShown << message; })};
    auto fail = [&](const QString& step, const QString& line, int status) {
        err << "varnex: " << Text(step) << " failed: " << Text(line) << '\n';
        return status;
    };
    // An error that a window would have shown ends the run after the step
    // it came in.
    auto failOnShownError = [&](const QString& step) {
        if (errorsShown.isEmpty()) return false;
        fail(step, errorsShown.join(QStringLiteral(" ")), kBatchStepFailed);
        return true;
    };

    const bool remote = !options.modemPort.isEmpty();
    // For this run only: the controller may be the caller's for longer.
    struct AllowInvalidScope {
        ConfigurationTransfer& t;
        bool previous;
        ~AllowInvalidScope() { t.allowInvalid = previous; }
    } allowInvalidScope{controller.transfer, controller.transfer.allowInvalid};
    controller.transfer.allowInvalid = options.allowInvalid;
    StopSignals stopSignals(controller.transfer);
    // 128 and the signal's number, as a shell reports a program it stopped.
    auto interrupted = [&](const QString& step) {
        if (!signalled) return 0;
        fail(step, QStringLiteral("interrupted by %1.").arg(QLatin1String(SignalName(signalled))), 0);
        return 128 + signalled.load();
    };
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
    QObject::connect(&signalWatch, &QTimer::timeout, &signalWatch, [&controller, &signalWatch] {
        if (!signalled || !controller.modemPage) return;
        const auto phase = controller.modemPage->CurrentPhase();
        if (phase == ModemPage::Phase::Dialling || phase == ModemPage::Phase::LoggingIn) {
            controller.modemPage->btCSDDisconnectClick();
            signalWatch.stop();
        }
    });
    signalWatch.start(kLookAgainMs);
    // What goes to standard output must get there: a reader that went away
    // or a full disk fails the step.
    auto outputFailed = [&](const QString& step) {
        out.flush();
        if (out) return false;
        fail(step, "standard output could not be written.", kBatchStepFailed);
        return true;
    };

    if (options.NeedsModule() && remote) {
        const std::string port = options.modemPort.toStdString();
        controller.serialPorts = [port] { return std::vector<std::string>{port}; };
        controller.RefreshSerialPortList();
        if (controller.window.cbModemPortSel->count() == 0)
            return fail("dial", QStringLiteral("the serial port %1 does not open.").arg(options.modemPort), kBatchNoLink);
        controller.window.edCSDPhnr->setText(options.phone);
        err << "varnex: dialling " << Text(options.phone) << " on " << port << '\n';
        controller.lastLoginResult = 0;
        controller.modemPage->btCSDConnectClick();
        PumpUntil([&] {
            const auto phase = controller.modemPage->CurrentPhase();
            return phase != ModemPage::Phase::Dialling && phase != ModemPage::Phase::LoggingIn;
        }, 180000);
        if (const int status = interrupted("dial")) return status;
        if (controller.modemPage->CurrentPhase() != ModemPage::Phase::Connected) {
            const QString log = controller.window.edATLogWin->toPlainText();
            if (controller.modemPage->LastCallDropped())
                return fail("login", "the call dropped during the login.", kBatchNoLink);
            if (log.contains("CONNECT 9600")) {
                if (controller.lastLoginResult == 0)
                    return fail("login", "the module did not answer the login.", kBatchNoLink);
                return fail("login", "the module refused the password.", kBatchLoginRefused);
            }
            QString last;
            for (const QString& line : log.split('\n'))
                if (!line.trimmed().isEmpty()) last = line.trimmed();
            return fail("dial", QStringLiteral("the call was not set up (the modem's last line: %1).")
                                    .arg(last.isEmpty() ? QStringLiteral("none") : last),
                        kBatchNoLink);
        }
        if (failOnShownError("login")) return kBatchStepFailed;
        err << "varnex: logged in over the call\n";
    } else if (options.NeedsModule()) {
        err << "varnex: waiting for the module\n";
        if (!PumpUntil([&] { return controller.usbConnection && controller.usbConnection->IsConnected(); },
                       moduleWaitMs)) {
            if (const int status = interrupted("connect")) return status;
            return fail("connect", "no module found on USB.", kBatchNoLink);
        }
        // The automatic login runs as soon as the window hears of the module.
        if (!PumpUntil([&] { return controller.loggedIn; }, 60000) || controller.lastLoginResult != 1) {
            if (const int status = interrupted("login")) return status;
            if (failOnShownError("login")) return kBatchStepFailed;
            if (controller.lastLoginResult == 0)
                return fail("login", "the module did not answer the login.", kBatchNoLink);
            return fail("login", "the module refused the password.", kBatchLoginRefused);
        }
        if (failOnShownError("login")) return kBatchStepFailed;
        err << "varnex: logged in\n";
    }

    bool differed = false;  // a verify or compare found a difference
    for (const auto& step : options.steps) {
        const QString name = step.argument.isEmpty() ? step.name : step.name + " " + step.argument;
        try {
            if (step.name == "open") {
                controller.OpenSettingsFile(step.argument);
            } else if (step.name == "save") {
                controller.SaveSettingsFile(step.argument);
            } else if (step.name == "read" || step.name == "write" || step.name == "write-changes") {
                if (step.name == "read") controller.ReadFromDevice();
                else if (step.name == "write") controller.WriteToDevice();
                else controller.WriteChangesToDevice();
                if (!controller.transfer.complete) {
                    if (controller.transfer.Cancelled() && signalled) {
                        err << "varnex: " << Text(name) << ": " << Text(controller.Outcome()) << '\n';
                        return interrupted(name);
                    }
                    // Refused before anything was sent: each setting, then the step.
                    if (step.name != "read" && !controller.transfer.refused.empty()) {
                        for (const auto& s : controller.transfer.refused)
                            err << Text(controller.window.parameterList.At(s.row).key) << ": " << Text(Quoted(s.value))
                                << ": " << Text(Escaped(s.why, false)) << '\n';
                        return fail(name, controller.Outcome(), kBatchInvalid);
                    }
                    return fail(name, controller.Outcome(),
                                controller.transfer.StoppedSilent() ? kBatchNoLink : kBatchStepFailed);
                }
            } else if (step.name == "report") {
                controller.SaveReport(step.argument);
            } else if (step.name == "compare") {
                const auto differences = CompareWithSettingsFile(step.argument, controller.window.parameterList);
                for (const auto& d : differences)
                    out << Text(d.row->key) << ": window " << Text(Quoted(d.window)) << " file " << Text(Quoted(d.file))
                        << '\n';
                if (outputFailed(name)) return kBatchStepFailed;
                const QString file = QFileInfo(step.argument).fileName();
                const auto count = static_cast<int>(differences.size());
                controller.ShowOutcome(count == 0   ? varnex::Text("txtFileMatches").arg(file)
                                       : count == 1 ? varnex::Text("txtFileDiffersOne").arg(file)
                                                    : varnex::Text("txtFileDiffers").arg(QString::number(count), file));
                if (count > 0) differed = true;
            } else if (step.name == "verify") {
                controller.VerifyWithDevice();
                for (const auto& d : controller.transfer.differences)
                    out << Text(d.key) << ": window " << Text(Quoted(d.window)) << " module "
                        << Text(Quoted(d.module)) << '\n';
                if (outputFailed(name)) return kBatchStepFailed;
                if (!controller.transfer.complete) {
                    if (controller.transfer.Cancelled() && signalled) {
                        err << "varnex: " << Text(name) << ": " << Text(controller.Outcome()) << '\n';
                        return interrupted(name);
                    }
                    return fail(name, controller.Outcome(),
                                controller.transfer.StoppedSilent() ? kBatchNoLink : kBatchStepFailed);
                }
                if (!controller.transfer.differences.empty()) differed = true;
            } else if (step.name == "test-report") {
                if (controller.protocol.SetParameter(L"EVM:New", L"10") != 1)
                    return fail(name, "the module did not confirm the test report request.", kBatchStepFailed);
                controller.ShowOutcome(QStringLiteral("The module was asked for a test report."));
            } else if (step.name == "status" && remote) {
                int answered = 0;
                for (const QString& key : options.remoteStatusKeys) {
                    const std::wstring reply = controller.protocol.QueryParameter(key.toStdWString());
                    if (reply.empty() || reply == CommandProtocol::DeviceNotAvailableText) continue;
                    out << Text(key) << '='
                        << Text(OneLine(QString::fromStdWString(CommandProtocol::ExtractReplyValue(reply)))) << '\n';
                    ++answered;
                }
                if (outputFailed(name)) return kBatchStepFailed;
                if (answered < options.remoteStatusKeys.size())
                    return fail(name, QStringLiteral("the module answered %1 of %2 status queries.")
                                          .arg(answered)
                                          .arg(options.remoteStatusKeys.size()),
                                kBatchStepFailed);
                controller.ShowOutcome(QStringLiteral("Printed %1 status values.").arg(answered));
            } else if (step.name == "status") {
                controller.reportedStatus.clear();
                controller.protocol.SetParameter(L"Slots:Mainlog", L"1");
                controller.statusChannel->WriteString("R");
                const int total = controller.window.statusList.Count();
                PumpUntil([&] { return static_cast<int>(controller.reportedStatus.size()) >= total; }, 3000);
                for (int i = 0; i < total; ++i) {
                    const QString& key = controller.window.statusList.At(i).key;
                    auto it = controller.reportedStatus.find(key);
                    if (it != controller.reportedStatus.end()) out << Text(key) << '=' << Text(OneLine(it->second)) << '\n';
                }
                if (outputFailed(name)) return kBatchStepFailed;
                const int got = static_cast<int>(controller.reportedStatus.size());
                if (got < total)
                    return fail(name, QStringLiteral("the module reported %1 of %2 status values.").arg(got).arg(total),
                                kBatchStepFailed);
                controller.ShowOutcome(QStringLiteral("Printed %1 status values.").arg(total));
            }
        } catch (const std::exception& e) {
            return fail(name, QString::fromUtf8(e.what()), kBatchStepFailed);
        } catch (...) {
            return fail(name, QStringLiteral("an unexpected error."), kBatchStepFailed);
        }
        if (const int status = interrupted(name)) return status;
        if (failOnShownError(name)) return kBatchStepFailed;
        err << "varnex: " << Text(name) << ": " << Text(controller.Outcome()) << '\n';
    }
    return differed ? kBatchDiffers : kBatchOk;
}

}  // namespace varnex
