#include "params/Transfer.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <map>
#include <utility>

#include "link/CommandProtocol.h"
#include "params/ControlCodec.h"
#include "params/SettingsRules.h"
#include "params/ValueRules.h"
#include "lang/Texts.h"

namespace varnex {
namespace {

std::wstring Wide(const QString& s) { return s.toStdWString(); }
QString FromWide(const std::wstring& s) { return QString::fromStdWString(s); }

}  // namespace

QString ConfigurationTransfer::RunBusy(const char* start, const char* end, const std::function<QString()>& work) {
    std::exception_ptr error;
    QString line;
    busy = true;
    cancelRequested = false;
    cancelled = false;
    silent = false;
    protocol.abandon = false;
    try {
        if (updateLinkState) updateLinkState(start);
        line = work();
    } catch (...) {
        error = std::current_exception();
    }
    // Clears busy and refreshes the link state however the work ended, but
    // outside the unwinding: the refresh may log in and open a window, and an
    // error of its own must not meet the one on its way out.
    busy = false;
    // A cancel is this transfer's: the commands after it wait as ever.
    protocol.abandon = false;
    try {
        if (updateLinkState) updateLinkState(end);
    } catch (...) {
        if (!error) error = std::current_exception();
    }
    if (error) std::rethrow_exception(error);
    return line;
}

ConfigurationTransfer::ConfigurationTransfer(CommandProtocol& protocol, const ControlDescList& parameters,
                                             QProgressBar* progress, QWidget* window,
                                             LinkStateRefresh updateLinkState)
    : protocol(protocol),
      parameters(parameters),
      progress(progress),
      window(window),
      updateLinkState(std::move(updateLinkState)) {}

std::vector<ConfigurationTransfer::InvalidSetting> ConfigurationTransfer::InvalidToWrite(bool changesOnly) const {
    std::vector<InvalidSetting> invalid;
    std::vector<int> rows;
    if (changesOnly) rows = ChangedRows();
    else
        for (int i = 0; i < parameters.Count(); ++i) rows.push_back(i);
    for (int i : rows) {
        const ControlDesc& row = parameters.At(i);
        const ParamDef* def = FindParameter(row.key.toStdString());
        if (!def) continue;
        const QString value = GetControlValue(row.control);
        const ValueProblem problem = CheckValue(*def, value.toStdWString());
        if (problem.Valid()) continue;
        // What the module gave and nobody changed goes back as it came;
        // what could never be sent, never.
        const std::wstring* held = record.Value(Wide(row.key));
        if (!problem.Unsendable() && held && *held == Wide(value)) continue;
        invalid.push_back({i, value, WhyNotValid(problem), problem.Unsendable()});
    }
    return invalid;
}

QString ConfigurationTransfer::Refusal(const std::vector<InvalidSetting>& invalid) {
    refused.clear();
    sent.clear();
    const bool unsendable =
        std::any_of(invalid.begin(), invalid.end(), [](const InvalidSetting& s) { return s.unsendable; });
    if (invalid.empty() || (allowInvalid && !unsendable)) return {};
    refused = invalid;
    const QString first = parameters.At(invalid.front().row).key;
    return invalid.size() == 1 ? Text("txtWriteRefusedOne").arg(first)
                               : Text("txtWriteRefusedMany").arg(QString::number(invalid.size()), first);
}

bool ConfigurationTransfer::LinkDown() const { return protocol.LinkDown(); }

void ConfigurationTransfer::Cancel() {
    cancelRequested = true;
    protocol.abandon = true;
}

void ConfigurationTransfer::RecordRead(const QSet<const ControlDesc*>& received, bool whole) {
    // Once every reply is in and the rules have run: what the controls show
    // of the module's values is what a change is measured against.
    for (const ControlDesc* row : received) record.Read(Wide(row->key), Wide(GetControlValue(row->control)));
    record.EndRead(whole);
}

QString ConfigurationTransfer::ReadFromDevice(const Report& report) {
    complete = false;
    return RunBusy("ReadStart", "ReadEnd", [&] { return Read(report); });
}

ConfigurationTransfer::Stop ConfigurationTransfer::QueryAll() {
    readReplies.clear();
    if (progress) progress->setValue(0);
    int unanswered = 0;
    for (int i = 0; i < parameters.Count(); ++i) {
        if (cancelRequested) {
            cancelled = true;
            return Stop::Cancelled;
        }
        // Without a link every further query would sit out its time-outs.
        if (LinkDown()) return Stop::LinkLost;
        const std::wstring reply = protocol.QueryParameter(Wide(parameters.At(i).key));
        if (reply == CommandProtocol::DeviceNotAvailableText) return Stop::LoggedOut;
        if (reply.empty() && LinkDown()) return Stop::LinkLost;
        if (reply.empty() && cancelRequested) {
            cancelled = true;
            return Stop::Cancelled;
        }
        // A module that has stopped answering would hold every setting left
        // to its four tries: half an hour for a read.
        unanswered = reply.empty() ? unanswered + 1 : 0;
        if (unanswered >= kUnansweredInARow) {
            silent = true;
            return Stop::Silent;
        }
        readReplies.append(FromWide(reply));
        if (progress) progress->setValue(progress->value() + 1);
    }
    return Stop::None;
}

const ControlDesc* ConfigurationTransfer::ParseReply(const QString& text, QString* value) const {
    const int c = text.indexOf('=');
    const int d = text.indexOf("->PASS");
    if (c < 0 || d < 0) return nullptr;
    // A value that holds the marker itself cannot be told from its reply's
    // end: it would read as a shorter value, or none. No usable reply.
    if (text.indexOf("->PASS", d + 1) >= 0) return nullptr;
    // The reply's own key, not the row that asked, picks the control.
    const ControlDesc* row = parameters.Find(text.left(c));
    if (row) *value = FromWide(CommandProtocol::ExtractReplyValue(Wide(text)));
    return row;
}

QString ConfigurationTransfer::Read(const Report& report) {
    record.BeginRead();
    const Stop stop = QueryAll();
    const int total = parameters.Count();

    // Settings that received a value. Replies that name another key than the
    // one asked would otherwise count a setting twice and hide one never read.
    QSet<const ControlDesc*> received;
    for (int i = 0; i < readReplies.size(); ++i) {
        QString value;
        const ControlDesc* row = ParseReply(readReplies.at(i), &value);
        if (!row) continue;
        try {
            SetControlValue(row->control, value);
        } catch (const ConversionError& e) {
            RecordRead(received, false);
            if (report)
                report(Text("txtReadStoppedAt")
                           .arg(QString::number(i + 1), QString::number(total), row->key,
                                QString::fromUtf8(e.what())));
            throw;  // the replies after it are not applied
        }
        received.insert(row);
    }
    const int applied = static_cast<int>(received.size());

    complete = stop == Stop::None && applied == total;
    RecordRead(received, complete);
    // A module that logged out may hold anything by its next login.
    if (stop == Stop::LoggedOut) record.Drop();
    QString line;
    // Settings that received a value, as the complete read counts them.
    if (stop == Stop::Cancelled)
        line = Text("txtReadCancelled").arg(applied);
    else if (stop == Stop::LoggedOut)
        line = Text("txtReadStoppedLoggedOut").arg(applied);
    else if (stop == Stop::LinkLost)
        line = Text("txtReadStoppedLinkLost").arg(applied);
    else if (stop == Stop::Silent)
        line = Text("txtReadStoppedSilent").arg(applied);
    else if (applied == total)
        line = Text("txtReadDone").arg(applied).arg(total);
    else
        line = Text("txtReadPartly").arg(applied).arg(total).arg(total - applied);
    // What the module holds that it should not: shown as it came, and said.
    int invalid = 0;
    for (const ControlDesc* row : std::as_const(received))
        if (const ParamDef* def = FindParameter(row->key.toStdString());
            def && !CheckValue(*def, Wide(GetControlValue(row->control))).Valid())
            ++invalid;
    if (invalid == 1) line += QLatin1Char(' ') + Text("txtReadInvalidOne");
    else if (invalid > 1) line += QLatin1Char(' ') + Text("txtReadInvalidMany").arg(invalid);
    if (report) report(line);
    return line;
}

QString ConfigurationTransfer::VerifyWithDevice(const Report& report) {
    complete = false;
    differences.clear();
    return RunBusy("ReadStart", "ReadEnd", [&] { return Verify(report); });
}

QString ConfigurationTransfer::Verify(const Report& report) {
    record.BeginRead();
    const Stop stop = QueryAll();
    const int total = parameters.Count();

    // The module's values as the window would show them once read; a value
    // no control can take stands as it came, and so differs.
    std::map<const ControlDesc*, QString> module;
    for (const QString& reply : std::as_const(readReplies)) {
        QString value;
        const ControlDesc* row = ParseReply(reply, &value);
        if (!row) continue;
        try {
            value = ValueAsShownBy(row->control, value);
        } catch (const ConversionError&) {
        }
        module[row] = value;
    }
    for (int i = 0; i < total; ++i) {
        const ControlDesc& row = parameters.At(i);
        auto it = module.find(&row);
        if (it == module.end()) continue;
        record.Read(Wide(row.key), Wide(it->second));
        const QString window = GetControlValue(row.control);
        if (window != it->second) differences.push_back({row.key, window, it->second});
    }
    const int compared = static_cast<int>(module.size());
    complete = stop == Stop::None && compared == total;
    record.EndRead(complete);
    if (stop == Stop::LoggedOut) record.Drop();

    const int differ = static_cast<int>(differences.size());
    const QString differing = differ == 0   ? Text("txtNoChanges")
                              : differ == 1 ? Text("txtSettingDiffersOne")
                                            : Text("txtSettingsDiffer").arg(differ);
    QString line;
    if (stop == Stop::Cancelled)
        line = Text("txtVerifyCancelled").arg(compared);
    else if (stop == Stop::LoggedOut)
        line = Text("txtVerifyStoppedLoggedOut").arg(compared);
    else if (stop == Stop::LinkLost)
        line = Text("txtVerifyStoppedLinkLost").arg(compared);
    else if (stop == Stop::Silent)
        line = Text("txtVerifyStoppedSilent").arg(compared);
    else if (compared == total)
        line = Text("txtVerified").arg(total);
    else
        line = Text("txtVerifiedPartly").arg(compared).arg(total).arg(total - compared);
    // Where it stopped early, "none differs" would speak of settings never compared.
    if (complete || differ > 0) line += QLatin1Char(' ') + differing;
    if (report) report(line);
    return line;
}

void ConfigurationTransfer::RepairHolders() {
    // The module needs a polarity and a control mode even when none was set.
    for (const char* name : {"_edIN1", "_edIN2"})
        if (auto* e = window->findChild<QLineEdit*>(QString::fromLatin1(name)); e && e->text().size() < 2)
            e->setText(QStringLiteral("NO"));
    for (const char* name : {"_edRelay1Control", "_edRelay2Control"})
        if (auto* e = window->findChild<QLineEdit*>(QString::fromLatin1(name)); e && e->text().isEmpty())
            e->setText(QStringLiteral("1"));
}

QString ConfigurationTransfer::WriteToDevice(const Report& report) {
    complete = false;
    refused.clear();
    sent.clear();
    return RunBusy("WriteStart", "WriteEnd", [&] { return WriteRows(report, false); });
}

ConfigurationTransfer::Warnings ConfigurationTransfer::WarnBeforeWrite(const std::vector<InvalidSetting>& invalid,
                                                                      const Report& report) const {
    Warnings w;
    w.invalid = static_cast<int>(invalid.size());
    if (w.invalid > 0 && report)
        report(w.invalid == 1 ? Text("txtWritingInvalidOne") : Text("txtWritingInvalidMany").arg(w.invalid));
    // The module keeps texts in Windows-1250; characters it has no byte for
    // go out as "?", and the write goes on as it does for invalid codes.
    w.unstorable = UnstorableTextCount(parameters);
    if (w.unstorable > 0 && report)
        report(w.unstorable == 1 ? Text("txtWritingUnstorableOne")
                                 : Text("txtWritingUnstorableMany").arg(w.unstorable));
    return w;
}

QString ConfigurationTransfer::Warnings::Suffix() const {
    QString suffix;
    if (invalid > 0)
        suffix += QLatin1Char(' ') +
                  (invalid == 1 ? Text("txtFieldMarkedInvalid") : Text("txtFieldsMarkedInvalid").arg(invalid));
    if (unstorable > 0)
        suffix += QLatin1Char(' ') +
                  (unstorable == 1 ? Text("txtTextUnstorable") : Text("txtTextsUnstorable").arg(unstorable));
    return suffix;
}

QString ConfigurationTransfer::WhyUnconfirmed(int result) const {
    return result < 0                    ? Text("txtWhyLoggedOut")
           : LinkDown()                 ? Text("txtWhyLinkLost")
           : !protocol.LastAnswered()   ? Text("txtWhyStoppedAnswering")
                                        : Text("txtWhyNotConfirmed");
}

int ConfigurationTransfer::SendSetting(const ControlDesc& row) {
    const QString value = GetControlValue(row.control);
    std::optional<QString> before;
    if (const std::wstring* known = record.Value(Wide(row.key))) before = QString::fromStdWString(*known);
    const int result = LinkDown() ? 0 : protocol.SetParameter(Wide(row.key), Wide(value));
    sent.push_back({row.key, std::move(before), value, result == 1});
    if (result == 1) record.Confirmed(Wide(row.key), Wide(value));
    // A module that logged out may hold anything by its next login.
    else if (result < 0) record.Drop();
    // A set given up in flight may or may not have been made.
    else record.Forget(Wide(row.key));
    return result;
}

std::vector<int> ConfigurationTransfer::ChangedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < parameters.Count(); ++i) {
        const ControlDesc& row = parameters.At(i);
        const std::wstring* known = record.Value(Wide(row.key));
        if (!known || *known != Wide(GetControlValue(row.control))) rows.push_back(i);
    }
    return rows;
}

QString ConfigurationTransfer::WriteChangesToDevice(const Report& report) {
    complete = false;
    refused.clear();
    sent.clear();
    // Without the module's values there is nothing to compare with: the
    // full write is the way then.
    if (!record.Known()) {
        const QString line = Text(record.state() == ModuleRecord::State::Incomplete ? "txtChangesIncomplete"
                                                                                    : "txtChangesUnknown");
        if (report) report(line);
        return line;
    }
    return RunBusy("WriteStart", "WriteEnd", [&] { return WriteRows(report, true); });
}

// A full write sends every setting; a write of changes the same sets for the
// settings that differ from the module, in the same order. Either stops at a
// cancel (after the exchange in flight) or at the first set not confirmed.
QString ConfigurationTransfer::WriteRows(const Report& report, bool changesOnly) {
    if (progress) progress->setValue(0);
    const std::vector<InvalidSetting> invalid = InvalidToWrite(changesOnly);
    if (const QString refusal = Refusal(invalid); !refusal.isEmpty()) {
        complete = false;
        if (report) report(refusal);
        return refusal;
    }
    const Warnings warnings = WarnBeforeWrite(invalid, report);
    RepairHolders();
    std::vector<int> rows;
    if (changesOnly) rows = ChangedRows();
    else
        for (int i = 0; i < parameters.Count(); ++i) rows.push_back(i);
    const int count = static_cast<int>(rows.size());
    QString line = !changesOnly ? Text("txtWriteDone").arg(count)
                   : count == 0 ? Text("txtNoChanges")
                   : count == 1 ? Text("txtWroteChangeOne")
                                : Text("txtWroteChanges").arg(count);
    const char* stopped = changesOnly ? "txtWriteChangesStopped" : "txtWriteStopped";
    const char* cancelledAfter = changesOnly ? "txtWriteChangesCancelled" : "txtWriteCancelled";
    complete = true;
    for (int n = 0; n < count; ++n) {
        const ControlDesc& row = parameters.At(rows[static_cast<std::size_t>(n)]);
        // After the exchange in flight: the settings before it are written.
        if (cancelRequested && n > 0) {
            const ControlDesc& last = parameters.At(rows[static_cast<std::size_t>(n - 1)]);
            line = Text(cancelledAfter).arg(QString::number(n), QString::number(count), last.key);
            cancelled = true;
            complete = false;
            break;
        }
        const int result = SendSetting(row);
        if (result != 1 && cancelRequested) {
            // Given up in flight: the settings before it are written.
            const ControlDesc& last = n > 0 ? parameters.At(rows[static_cast<std::size_t>(n - 1)]) : row;
            line = Text(cancelledAfter).arg(QString::number(n), QString::number(count), last.key);
            cancelled = true;
            complete = false;
            break;
        }
        if (result != 1) {
            // Four copies without a word back: the module has stopped answering.
            silent = result == 0 && !LinkDown() && !protocol.LastAnswered();
            line = Text(stopped).arg(QString::number(n + 1), QString::number(count), row.key, WhyUnconfirmed(result));
            complete = false;
            break;
        }
        if (progress) progress->setValue((n + 1) * parameters.Count() / count);
    }
    if (progress && count == 0) progress->setValue(parameters.Count());
    line += warnings.Suffix();
    if (report) report(line);
    return line;
}

}  // namespace varnex
