#pragma once
#include <QString>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "params/ControlDesc.h"
#include "params/ModuleRecord.h"

class QProgressBar;
class QWidget;

namespace varnex {

class CommandProtocol;

// Reads the whole configuration from the module into the window's controls
// and writes it back, one parameter per exchange in catalogue order. The
// window's controls stay the only copy of the configuration: this object
// holds the window's `busy` flag and the raw replies of the last read.
class ConfigurationTransfer {
public:
    using LinkStateRefresh = std::function<void(const char* reason)>;
    using Report = std::function<void(const QString& line)>;

    ConfigurationTransfer(CommandProtocol& protocol, const ControlDescList& parameters, QProgressBar* progress,
                          QWidget* window, LinkStateRefresh updateLinkState);

    // Each returns the outcome line for the status bar. A value the codec
    // cannot convert throws ConversionError, after busy has been cleared and
    // the link state refreshed; `report` then gets the outcome line first.
    QString ReadFromDevice(const Report& report = nullptr);
    QString WriteToDevice(const Report& report = nullptr);
    // Writes only the settings whose control differs from the module's known
    // value, in catalogue order, with the sets a full write sends for them.
    // Without a complete record of the module it sends nothing and says so.
    QString WriteChangesToDevice(const Report& report = nullptr);

    // A write sends nothing while a setting it would send is not valid,
    // unless the module holds that very value already (nobody changed what
    // it gave); `refused` then lists them. With `allowInvalid` it sends them
    // as they stand, all but a value that can never be sent (a line break,
    // another control character, a reply marker): that one refuses the
    // write whatever is allowed.
    bool allowInvalid = false;
    struct InvalidSetting {
        int row;         // in the catalogue
        QString value;   // as the control gives it
        QString why;     // in the window's language
        bool unsendable;
    };
    // What a write (of the changes only, or of all) would refuse, in
    // catalogue order, without sending anything.
    std::vector<InvalidSetting> InvalidToWrite(bool changesOnly) const;
    // What the last write refused; empty when it was not refused.
    std::vector<InvalidSetting> refused;
    // Each set the last write sent, in order: the module's value before it
    // as far as known, the value sent, and whether the module confirmed it.
    struct SentValue {
        QString key;
        std::optional<QString> before;
        QString value;
        bool confirmed;
    };
    std::vector<SentValue> sent;
    // Reads every setting from the module without changing the window,
    // records what the module holds (so the marks show where the window
    // differs), and lists the differences in `differences`.
    QString VerifyWithDevice(const Report& report = nullptr);
    struct Difference {
        QString key;
        QString window;  // the value texts, as the control gives them
        QString module;
    };
    // What the last verify found, in catalogue order.
    std::vector<Difference> differences;

    // The rows, in order, whose control differs from the module's known
    // value (or whose value is not known).
    std::vector<int> ChangedRows() const;

    bool busy = false;
    // Asks the read or write in progress to stop after the exchange in
    // flight. Safe from a signal handler.
    // The exchange waiting for an answer gives up at once, so a module that
    // stays silent holds nobody up.
    void Cancel();
    bool Cancelled() const { return cancelled; }
    // The last read or verify stopped because the module stopped answering.
    bool StoppedSilent() const { return silent; }
    // Exchanges without an answer in a row that stop a read or verify.
    static constexpr int kUnansweredInARow = 3;
    // What the module holds, from the latest read and the sets it confirmed.
    ModuleRecord record;
    QStringList readReplies;
    // Whether the last read applied, or the last write sent, every setting.
    bool complete = false;

private:
    // Sets busy for `work` and clears it, refreshing the link state before
    // and after, however the work ends.
    QString RunBusy(const char* start, const char* end, const std::function<QString()>& work);
    struct Warnings {
        int invalid = 0;     // settings sent though not valid, as allowed
        int unstorable = 0;  // texts with characters the module cannot store
        QString Suffix() const;
    };
    Warnings WarnBeforeWrite(const std::vector<InvalidSetting>& invalid, const Report& report) const;
    // Refuses the write when it must; the outcome line then, else empty.
    QString Refusal(const std::vector<InvalidSetting>& invalid);
    QString WhyUnconfirmed(int result) const;
    // One set; the record follows what the module confirmed.
    int SendSetting(const ControlDesc& row);
    void RecordRead(const QSet<const ControlDesc*>& received, bool whole);
    enum class Stop { None, Cancelled, LoggedOut, LinkLost, Silent };
    // Asks for every setting in catalogue order into readReplies, until the
    // end, a cancel, a log-out or the loss of the link.
    Stop QueryAll();
    // The setting a reply names, and its value; nullptr for an unusable reply.
    const ControlDesc* ParseReply(const QString& text, QString* value) const;
    QString Read(const Report& report);
    QString Verify(const Report& report);
    QString WriteRows(const Report& report, bool changesOnly);
    void RepairHolders();
    // The protocol's link: a read or write stops once it is down, before the
    // next exchange or at the one it cut.
    bool LinkDown() const;

    // Set by Cancel, cleared when a transfer starts and read between exchanges.
    std::atomic<bool> cancelRequested{false};
    bool cancelled = false;  // the last transfer stopped on a cancel
    bool silent = false;     // the last read or verify stopped on silence

    CommandProtocol& protocol;
    const ControlDescList& parameters;
    QProgressBar* progress;
    QWidget* window;
    LinkStateRefresh updateLinkState;
};

}  // namespace varnex
