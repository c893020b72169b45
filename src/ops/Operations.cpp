/*
 * Runs the user-level work on the module's settings: transfers with the module through the
 * configuration transfer, opening, saving and comparing settings files, saving or printing
 * reports, saving the log, and status queries. Edits to the window's controls are grouped into one
 * undo step by a scoped Step object. Each operation's outcome line goes to the notifications and
 * is returned with a completeness flag. A transfer always emits a TransferFinished built from the
 * transfer's state, even when its work throws. The session's forgetModule hook is wired here to
 * drop the transfer's record of the module's values.
 */
#include "ops/Operations.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "lang/Texts.h"
#include "link/CommandProtocol.h"
#include "modem/TModem.h"
#include "ops/DeviceSession.h"
#include "ops/ReportDocument.h"
#include "params/ControlCodec.h"
#include "params/SettingsRules.h"

namespace varnex {

// One step of the undo history for as long as it lives, when there is a
// history and the operation has a step's name.
class Operations::Step {
public:
    // A null name key means no step even when a history exists; the destructor ends exactly the
    // step the constructor began, exceptions included.
    Step(EditSteps* steps, const char* nameKey) : steps(nameKey ? steps : nullptr) {
        if (this->steps) this->steps->BeginStep(Text(nameKey));
    }
    ~Step() {
        if (steps) steps->EndStep();
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    EditSteps* steps;
};

namespace {

// A write allowed to send values that are not valid, for as long as it runs.
struct AllowInvalid {
    ConfigurationTransfer& transfer;
    bool before;
    AllowInvalid(ConfigurationTransfer& t, bool allow) : transfer(t), before(t.allowInvalid) {
        // OR-ed with the earlier value, so a nested scope can never switch off an outer allowance;
        // the destructor puts the earlier value back.
        t.allowInvalid = before || allow;
    }
    ~AllowInvalid() { transfer.allowInvalid = before; }
};

// Says the line of an error before it goes on.
template <typename Work>
auto Saying(Notifications& notifications, Work&& work) {
    // Only a SettingsFileError gets its message reported before being rethrown; any other
    // exception passes through unreported.
    try {
        return work();
    } catch (const SettingsFileError& e) {
        emit notifications.outcome(QString::fromUtf8(e.what()));
        throw;
    }
}

}  // namespace

Operations::Operations(DeviceSession& session, const ControlDescList& parameters, QProgressBar* progress,
                       QWidget* window, Notifications& notifications)
    : session(session),
      parameters(parameters),
      notifications(notifications),
      transfer(session.Protocol(), parameters, progress, window,
               [&session](const char* reason) { session.UpdateLinkState(reason); }) {
    // Each time the session decides the link may lead to another module, the transfer forgets what
    // it had recorded of the module's values.
    session.forgetModule = [this] { transfer.record.Drop(); };
}

void Operations::ShowOutcome(const QString& line) { emit notifications.outcome(line); }

std::map<QString, QString> Operations::WindowValues() const {
    std::map<QString, QString> values;
    for (int i = 0; i < parameters.Count(); ++i)
        values.emplace(parameters.At(i).key, GetControlValue(parameters.At(i).control));
    return values;
}

void Operations::FileDone(FileFinished::Kind kind, const QString& path, const QString& line) {
    FileFinished f;
    f.kind = kind;
    f.path = path;
    // Read after the operation, so the values are what the window holds now.
    f.values = WindowValues();
    f.line = line;
    emit notifications.fileFinished(f);
}

void Operations::MarkClean() {
    if (editSteps) editSteps->MarkClean();
}

LinkKind Operations::CommandRoad() const {
    const TModem* modem = session.Modem();
    // Call only while the modem carries the commands; otherwise USB if the cable's module is
    // there, else None.
    if (modem && session.Protocol().CommandChannel() == modem) return LinkKind::Call;
    return session.UsbUp() ? LinkKind::Usb : LinkKind::None;
}

OperationOutcome Operations::RunTransfer(TransferKind kind, const char* stepName,
                                         const std::function<QString(const ConfigurationTransfer::Report&)>& work) {
    // Taken before the work, so the report names the road the transfer started on even if the link
    // changes during it.
    const LinkKind road = CommandRoad();
    const auto finished = [&](const QString& line) {
        TransferFinished f;
        f.kind = kind;
        f.link = road;
        f.complete = transfer.complete;
        f.cancelled = transfer.Cancelled();
        f.silent = transfer.StoppedSilent();
        f.total = parameters.Count();
        // Known values come from the transfer's record at the moment of reporting; keys with no
        // recorded value are left out of moduleValues.
        f.known = transfer.record.KnownCount();
        for (int i = 0; i < parameters.Count(); ++i) {
            const QString& key = parameters.At(i).key;
            if (const std::wstring* value = transfer.record.Value(key.toStdWString()))
                f.moduleValues.emplace(key, QString::fromStdWString(*value));
        }
        if (kind == TransferKind::Write || kind == TransferKind::WriteChanges) f.sent = transfer.sent;
        f.line = line;
        emit notifications.transferFinished(f);
    };
    QString last;
    // Keeps the latest line so that a transfer that throws still reports what it last said.
    const ConfigurationTransfer::Report report = [&](const QString& line) {
        last = line;
        ShowOutcome(line);
    };
    QString line;
    try {
        // A verify changes no setting; the others are one step each.
        const Step step(editSteps, stepName);
        line = work(report);
    } catch (...) {
        // The notification goes out before the exception continues.
        finished(last);
        throw;
    }
    finished(line);
    return {transfer.complete, line};
}

OperationOutcome Operations::Read() {
    struct Clean {
        Operations& o;
        // Whatever the read applied replaced the settings, as asked, however
        // it ended.
        ~Clean() {
            // Runs after the return value is built, whether the read returned or threw; any
            // applied reply means the window was overwritten from the module.
            if (!o.transfer.readReplies.isEmpty()) o.MarkClean();
        }
    } clean{*this};
    return RunTransfer(TransferKind::Read, "btnRead",
                       [&](const auto& report) { return transfer.ReadFromDevice(report); });
}

OperationOutcome Operations::Write(bool allowInvalid) {
    const AllowInvalid allow(transfer, allowInvalid);
    // The holders a write repairs first: one step with it.
    const OperationOutcome outcome = RunTransfer(TransferKind::Write, "btnWrite",
                                                 [&](const auto& report) { return transfer.WriteToDevice(report); });
    // A partial write leaves the settings marked as changed.
    if (outcome.complete) MarkClean();
    return outcome;
}

OperationOutcome Operations::WriteChanges(bool allowInvalid) {
    const AllowInvalid allow(transfer, allowInvalid);
    const OperationOutcome outcome = RunTransfer(
        TransferKind::WriteChanges, "btnWriteChanges",
        [&](const auto& report) { return transfer.WriteChangesToDevice(report); });
    if (outcome.complete) MarkClean();
    return outcome;
}

OperationOutcome Operations::Verify() {
    // No step name, so a verify adds nothing to the undo history.
    return RunTransfer(TransferKind::Verify, nullptr,
                       [&](const auto& report) { return transfer.VerifyWithDevice(report); });
}

OperationOutcome Operations::Open(const QString& path) {
    try {
        QString line;
        {
            const Step step(editSteps, "btnOpen");
            // The inner scope ends the undo step before the settings are marked clean.
            line = OpenSettingsFile(path, parameters);
        }
        ShowOutcome(line);
        MarkClean();
        FileDone(FileFinished::Kind::Open, path, line);
        return {true, line};
    } catch (const ConversionError& e) {
        // A conversion failure is reported with the file's path, and no FileFinished is emitted
        // for a failed open.
        ShowOutcome(Text("txtOpenStopped").arg(path, QString::fromUtf8(e.what())));
        throw;
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
}

OperationOutcome Operations::Save(const QString& path) {
    // On a SettingsFileError the message is shown and the exception rethrown, so nothing is marked
    // clean.
    const QString line = Saying(notifications, [&] { return SaveSettingsFile(path, parameters); });
    ShowOutcome(line);
    MarkClean();
    FileDone(FileFinished::Kind::Save, path, line);
    return {true, line};
}

OperationOutcome Operations::LoadConfiguration(const std::map<QString, QString>& values, const QString& line) {
    {
        const Step step(editSteps, "btnLoadVersion");
        for (int i = 0; i < parameters.Count(); ++i) {
            const ControlDesc& row = parameters.At(i);
            // Keys not in the map leave their control as it is; keys in the map that match no
            // parameter are ignored.
            if (const auto it = values.find(row.key); it != values.end()) SetControlValue(row.control, it->second);
        }
    }
    ShowOutcome(line);
    return {true, line};
}

OperationOutcome Operations::CompareWithFile(const QString& path, const DifferenceChooser& choose) {
    const QString name = QFileInfo(path).fileName();
    const std::vector<FileDifference> differences =
        Saying(notifications, [&] { return CompareWithSettingsFile(path, parameters); });
    const auto say = [&](const QString& line, bool complete) {
        ShowOutcome(line);
        return OperationOutcome{complete, line};
    };
    if (differences.empty()) return say(Text("txtFileMatches").arg(name), true);
    // Without a chooser, or when it declines, nothing is taken and only the number of differences
    // is reported.
    const std::optional<std::vector<FileDifference>> chosen = choose ? choose(differences) : std::nullopt;
    if (!chosen) {
        const auto count = static_cast<int>(differences.size());
        // Three differences give the "differs" text with 3 and the file name.
        return say(count == 1 ? Text("txtFileDiffersOne").arg(name)
                              : Text("txtFileDiffers").arg(QString::number(count), name),
                   true);
    }
    // An empty selection is reported as incomplete.
    if (chosen->empty()) return say(Text("txtTookNone").arg(name), false);
    int taken = 0;
    try {
        const Step step(editSteps, "btnTakeSelected");
        for (const FileDifference& d : *chosen) {
            SetControlValue(d.row->control, d.stored);
            // Counts only values actually set; a conversion error leaves the earlier ones applied
            // inside the step.
            ++taken;
        }
    } catch (const ConversionError& e) {
        ShowOutcome(Text("txtOpenStopped").arg(path, QString::fromUtf8(e.what())));
        throw;
    }
    QString line = taken == 1 ? Text("txtTookOne").arg(name) : Text("txtTookMany").arg(QString::number(taken), name);
    // The invalid count covers only the chosen differences.
    const auto invalid = std::count_if(chosen->begin(), chosen->end(),
                                       [](const FileDifference& d) { return !InvalidFileValue(d).isEmpty(); });
    if (invalid == 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidOne");
    else if (invalid > 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidMany").arg(invalid);
    return say(line, true);
}

OperationOutcome Operations::SaveReport(const QString& html, const QString& path) {
    Saying(notifications, [&] { SaveConfigurationReport(html, path); });
    const QString line = Text("txtReportSaved").arg(QFileInfo(path).fileName());
    ShowOutcome(line);
    return {true, line};
}

OperationOutcome Operations::PrintReport(const QString& html, QPagedPaintDevice& printer, const QString& where) {
    PrintConfigurationReport(html, printer);
    const QString line = Text("txtReportPrinted").arg(where);
    ShowOutcome(line);
    return {true, line};
}

OperationOutcome Operations::SaveLog(const QString& text, const QString& path) {
    QByteArray bytes = text.toUtf8();
    // An empty log saves as an empty file instead of a single newline.
    if (!bytes.isEmpty()) bytes.append('\n');
    Saying(notifications, [&] { SaveExportFile(path, bytes); });
    const QString line = Text("txtLogSaved").arg(QFileInfo(path).fileName());
    ShowOutcome(line);
    return {true, line};
}

void Operations::AskForStatus() {
    session.Protocol().SetParameter(L"Slots:Mainlog", L"1");
    // Neither result is checked; the report request is skipped when there is no status channel or
    // the window is closing.
    session.AskForStatusReport();
}

int Operations::QueryStatus(const std::vector<QString>& keys, const std::function<bool()>& goOn,
                            const std::function<void(const QString& key, const QString& value)>& answered) {
    int count = 0;
    const LinkKind road = CommandRoad();
    for (const QString& key : keys) {
        // Checked before each key, so stopping skips every key not yet asked.
        if (goOn && !goOn()) break;
        const std::wstring reply = session.Protocol().QueryParameter(key.toStdWString());
        // No answer (a module logged out, a reply lost on the air).
        if (reply.empty() || reply == CommandProtocol::DeviceNotAvailableText) continue;
        const QString value = QString::fromStdWString(CommandProtocol::ExtractReplyValue(reply));
        // An answer with an empty value still counts and still reaches the answered callback.
        ++count;
        if (answered) answered(key, value);
        // An answer without a value tells nothing of the module's state.
        if (!value.isEmpty()) emit notifications.statusValue(key, value, road);
    }
    return count;
}

// True only when the module's reply code is 1.
bool Operations::TestReport() { return session.Protocol().SetParameter(L"EVM:New", L"10") == 1; }

}  // namespace varnex
