#pragma once
#include <QObject>
#include <QString>
#include <map>
#include <vector>

#include "params/Transfer.h"

namespace varnex {

// The kinds of transfer between the window's settings and the module.
enum class TransferKind { Read, Write, WriteChanges, Verify };
// The road the commands took: the USB cable, a data call, or none.
enum class LinkKind { None, Usb, Call };

// A transfer that ended, however it ended.
struct TransferFinished {
    TransferKind kind = TransferKind::Read;
    LinkKind link = LinkKind::None;
    // Every setting was read, sent or compared.
    bool complete = false;
    bool cancelled = false;
    // It stopped because the module stopped answering.
    bool silent = false;
    // How far it came: the settings whose value in the module is known now,
    // of all of them.
    int known = 0;
    int total = 0;
    // What the module holds as far as known, by key, as the window's
    // controls give it.
    std::map<QString, QString> moduleValues;
    // What a write sent, set by set, in order; empty for the others.
    std::vector<ConfigurationTransfer::SentValue> sent;
    // The outcome line.
    QString line;
};

// A settings file opened into the window or saved from it.
struct FileFinished {
    enum class Kind { Open, Save } kind = Kind::Open;
    QString path;
    // The settings as the file now holds them (save) or as they came into
    // the window (open), by key, as the window's controls give them.
    std::map<QString, QString> values;
    QString line;
};

// What the program's work tells whoever listens, without knowing who does:
// the window's marks and status page, batch mode, and whatever keeps a
// record of the modules. Window thread only; every signal is emitted when the
// thing has happened.
class Notifications : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void transferFinished(const varnex::TransferFinished& transfer);
    // A file opened or saved in full.
    void fileFinished(const varnex::FileFinished& file);
    // The link now leads to another module, or to none: the cable was
    // pulled, or a call began or ended. What was known of the module is gone.
    void linkChanged();
    // A status value the module sent or answered, with its key, as it came,
    // and the road it came by.
    void statusValue(const QString& key, const QString& value, varnex::LinkKind road);
    // A line of the module's log, with its picks for the second and third
    // panes (empty where it has none).
    void logLine(const QString& line, const QString& pane2, const QString& pane3);
    // An operation's one-line outcome, for the status bar.
    void outcome(const QString& line);
};

}  // namespace varnex
