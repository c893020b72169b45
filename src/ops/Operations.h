#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ops/Notifications.h"
#include "params/ControlDesc.h"
#include "params/SettingsFile.h"
#include "params/Transfer.h"

class QPagedPaintDevice;
class QProgressBar;
class QWidget;

namespace varnex {

class DeviceSession;

// Where an operation that changes the settings begins and ends a step of
// the window's undo history, and where the settings are in safe hands.
class EditSteps {
public:
    virtual ~EditSteps() = default;
    virtual void BeginStep(const QString& name) = 0;
    virtual void EndStep() = 0;
    virtual void MarkClean() = 0;
};

// What an operation did: whether it did all it set out to, and its line for
// the status bar (also told as an outcome notification).
struct OperationOutcome {
    bool complete = false;
    QString line;
};

// The program's work on the module and on files, the same for the window
// and for batch mode: each call does one thing, returns its outcome and
// tells the notifications. A call that meets an error it cannot go on from
// (a file that cannot be read, a value the codec cannot convert) says so as
// an outcome first and throws it on. No call asks anybody anything: the
// questions before an operation are the window's.
class Operations {
public:
    Operations(DeviceSession& session, const ControlDescList& parameters, QProgressBar* progress, QWidget* window,
               Notifications& notifications);
    Operations(const Operations&) = delete;
    Operations& operator=(const Operations&) = delete;

    // The window's undo history, when it has one.
    EditSteps* editSteps = nullptr;

    OperationOutcome Read();
    // `allowInvalid`: send values that are not valid, as they stand.
    OperationOutcome Write(bool allowInvalid = false);
    OperationOutcome WriteChanges(bool allowInvalid = false);
    // Compares the settings with the module; the differences end up in
    // Transfer().differences and marked.
    OperationOutcome Verify();
    OperationOutcome Open(const QString& path);
    OperationOutcome Save(const QString& path);
    // Puts a stored configuration into the settings as one step of the undo
    // history, in catalogue order; a setting it lacks keeps its value. A
    // value the codec cannot convert throws ConversionError, as Open does;
    // `line` is the outcome then said.
    OperationOutcome LoadConfiguration(const std::map<QString, QString>& values, const QString& line);

    // Given what differs from a file, the differences to take into the
    // settings, or none to only say how many differ.
    using DifferenceChooser =
        std::function<std::optional<std::vector<FileDifference>>(const std::vector<FileDifference>& differences)>;
    OperationOutcome CompareWithFile(const QString& path, const DifferenceChooser& choose);

    // The configuration report (its document made by the window) as a PDF
    // file, or laid out on a printer named `where`.
    OperationOutcome SaveReport(const QString& html, const QString& path);
    OperationOutcome PrintReport(const QString& html, QPagedPaintDevice& printer, const QString& where);
    // A log pane's text as UTF-8.
    OperationOutcome SaveLog(const QString& text, const QString& path);

    // Asks the module for a status report over USB; the values come as
    // status notifications.
    void AskForStatus();
    // Asks for each key over the command channel, one after another, while
    // `goOn` holds; each answer is given to `answered`, then told as a status
    // notification unless its value is empty. Returns how many were answered.
    int QueryStatus(const std::vector<QString>& keys, const std::function<bool()>& goOn,
                    const std::function<void(const QString& key, const QString& value)>& answered = nullptr);
    // Asks the module to send a test report; true when it confirmed.
    bool TestReport();

    // Says an outcome line without an operation.
    void ShowOutcome(const QString& line);
    // Every setting's value as the window's control gives it, by key.
    std::map<QString, QString> WindowValues() const;

    ConfigurationTransfer& Transfer() { return transfer; }
    const ConfigurationTransfer& Transfer() const { return transfer; }
    // What the module holds, as far as known.
    ModuleRecord& Record() { return transfer.record; }
    const ModuleRecord& Record() const { return transfer.record; }
    bool Busy() const { return transfer.busy; }
    void Cancel() { transfer.Cancel(); }

private:
    class Step;
    void MarkClean();
    void FileDone(FileFinished::Kind kind, const QString& path, const QString& line);
    LinkKind CommandRoad() const;
    // Runs a transfer and tells how it finished, however it finished.
    OperationOutcome RunTransfer(TransferKind kind, const char* stepName,
                                 const std::function<QString(const ConfigurationTransfer::Report&)>& work);

    DeviceSession& session;
    const ControlDescList& parameters;
    Notifications& notifications;
    ConfigurationTransfer transfer;
};

}  // namespace varnex
