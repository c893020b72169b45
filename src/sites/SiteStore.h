#pragma once
#include <QString>
class QIODevice;
class QObject;
#include <QtGlobal>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sites/SiteArchive.h"

namespace varnex {

// A store that cannot be opened, read or written: the message says what and
// where, for the user.
class SiteStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// The server cannot be reached now (the network, the server down): what was
// to be recorded can wait for it.
class SiteServerUnreachable : public SiteStoreError {
public:
    using SiteStoreError::SiteStoreError;
};
// The server wants a password that libpq's own means did not give.
class SitePasswordNeeded : public SiteStoreError {
public:
    using SiteStoreError::SiteStoreError;
};
// The server refused what the operator's role may not do.
class SiteRefused : public SiteStoreError {
public:
    using SiteStoreError::SiteStoreError;
};
// A site's details were changed by someone else since they were read.
class SiteConflict : public SiteStoreError {
public:
    SiteConflict(const std::string& message, const QString& by, qint64 atMs)
        : SiteStoreError(message), by(by), atMs(atMs) {}
    QString by;
    qint64 atMs;
};

// A configuration of the module: every setting's value text by key, as the
// window's controls give it.
using Configuration = std::map<QString, QString>;

// What a site is known by. The password is kept for the calls to come and
// is never shown unless asked, never printed, never in a report or a log.
struct SiteDetails {
    QString name;  // unique
    QString customer{};
    QString address{};
    QString contact{};
    QString notes{};
    QString phone{};    // the module's SIM, for calls
    QString port{};     // the modem port to dial it with
    QString account{};  // the Contact-ID user number
    QString password{};
    // Unattended checks: every so many days (0: none), within a time of
    // day ("01:00-05:00"; empty: any time).
    int checkDays = 0;
    QString checkWindow{};
    bool operator==(const SiteDetails&) const = default;
};

struct Site {
    qint64 id = 0;
    SiteDetails details;
    // Counted up by every change of the details: a save names the revision
    // it started from, so that crossing edits are found.
    qint64 revision = 0;
    QString changedBy{};
    qint64 changedMs = 0;
};

// What the operator may do in this store. A file allows everything; on a
// server the operator's role decides (the server enforces it; this is what
// the window greys out).
struct StoreRights {
    bool seeSecrets = true;   // the module passwords
    bool record = true;       // record events
    bool editSites = true;    // create and edit sites
    bool deleteSites = true;  // delete sites and events
    bool operator==(const StoreRights&) const = default;
};

// A site in the list: what finding it and glancing at it needs.
struct SiteSummary {
    qint64 id = 0;
    QString name, customer, address, phone, account;
    // The last event, when there is one.
    qint64 lastAtMs = 0;  // milliseconds since the epoch, UTC
    QString lastKind{};
    QString lastOutcome{};
    bool lastComplete = false;
    QString port{};
    // The last check, when there was one: its outcome line, and the signal
    // (0 to 31) and supply (mV) the module gave then, as far as it did.
    qint64 lastCheckMs = 0;
    QString lastCheckOutcome{};
    std::optional<int> lastSignal{};
    std::optional<int> lastSupplyMv{};
    bool HasEvents() const { return lastAtMs != 0; }
};

// One setting a write sent: what the module held before, as far as known,
// and the value sent.
struct SentSetting {
    QString key;
    std::optional<QString> before;
    QString after;
    bool confirmed = false;
    bool operator==(const SentSetting&) const = default;
};

// What an event records. The kinds are the operations' names: read, write,
// write-changes, verify, open, save, import.
struct NewEvent {
    qint64 atMs = 0;  // 0: now
    QString operatorName;  // empty: the system user
    QString host;          // empty: this machine
    QString link;  // usb, call, none
    QString kind;
    QString outcome;  // the outcome line
    bool complete = false;
    // The configuration the module was left with, as far as known; for open,
    // save and import the file's.
    std::optional<Configuration> configuration;
    std::vector<SentSetting> sent;
    // Unique over every store: an event sent twice (a reply lost on the way,
    // a queue sent again) is kept once. Empty: none.
    QString origin{};
    bool operator==(const NewEvent&) const = default;
};
// A fresh origin for an event.
QString NewOrigin();

// An event that waits in the embedded store for its server.
struct QueuedEvent {
    qint64 id = 0;
    qint64 siteId = 0;
    QString siteName;
    NewEvent event;
};

struct SiteEvent {
    qint64 id = 0;
    qint64 siteId = 0;
    qint64 atMs = 0;
    QString operatorName, host, link, kind, outcome;
    bool complete = false;
    bool hasConfiguration = false;
    QString origin{};
};

// A site an unattended check may call, and where its checks stand.
struct CheckCandidate {
    qint64 siteId = 0;
    QString name, phone;
    int days = 0;
    QString window{};
    int tries = 0;        // failed tries in this period
    qint64 dueMs = 0;     // 0: never checked
    qint64 lastTryMs = 0;
};
struct CheckState {
    qint64 dueMs = 0;
    int tries = 0;
    qint64 lastTryMs = 0;
    QString claimedBy{};
    qint64 claimedUntilMs = 0;
};

// A difference between two configurations.
struct ConfigurationDifference {
    QString key;
    std::optional<QString> a;  // nothing: the key is not in it
    std::optional<QString> b;
};
// Where `a` and `b` differ, in the order of `keys` first (the catalogue's),
// then any other key by name.
std::vector<ConfigurationDifference> Differences(const Configuration& a, const Configuration& b,
                                                 const std::vector<QString>& keys = {});

// The sites, their events and the module's configurations, the latter kept
// once by content. Reached through Qt SQL; every value goes in as a bound
// parameter. Every call either does all it says or, throwing SiteStoreError,
// nothing. One thread: the one that opened it.
class SiteStore {
public:
    // The schema version this program builds and knows.
    static int CurrentSchemaVersion();
    // Where the embedded store lives: $XDG_DATA_HOME/varnex/sites.db.
    static QString DefaultPath();

    // Opens the SQLite file at `path`, creating it (readable only by its
    // owner, its folder too) and its schema on first use and upgrading one
    // an older version made. `upToVersion` stops the schema there (for
    // testing an upgrade); a database a newer version made is refused.
    static std::unique_ptr<SiteStore> OpenSqlite(const QString& path, int upToVersion = -1);
    // Opens the store on a PostgreSQL server: a libpq connection URI
    // (postgresql://host/db) or key=value connection string ("service=NAME",
    // "host=/run/postgresql dbname=sites"); the password comes from libpq's
    // own means (~/.pgpass, the service file). Its schema is made or
    // upgraded as for a file.
    // A server that asks a password throws SitePasswordNeeded unless
    // `password` gives it; one that cannot be reached SiteServerUnreachable.
    static std::unique_ptr<SiteStore> OpenPostgres(const QString& connection, int upToVersion = -1,
                                                   const QString& password = {});
    // As OpenPostgres, but a server that cannot be reached now gives a store
    // that is not connected (every call throws SiteServerUnreachable) until
    // Reconnect finds the server: its queue can be filled meanwhile.
    static std::unique_ptr<SiteStore> OpenPostgresOrWait(const QString& connection, const QString& password = {});
    // A server's address opens the server, anything else is a file.
    static bool IsServer(const QString& where);
    static std::unique_ptr<SiteStore> Open(const QString& where, const QString& password = {});
    // Open, waiting for a server that cannot be reached now.
    static std::unique_ptr<SiteStore> OpenOrWait(const QString& where, const QString& password = {});
    ~SiteStore();
    SiteStore(const SiteStore&) = delete;
    SiteStore& operator=(const SiteStore&) = delete;

    QString Where() const { return where; }
    int SchemaVersion() const;
    bool OnServer() const;
    // Who records here: the server's session user, or the system user.
    QString Operator() const;
    StoreRights Rights() const;
    // Makes the server ready for a team: the schema, and the roles
    // varnex_viewer, varnex_technician and varnex_admin with their rights.
    // Run by the database's owner; a file needs nothing of it.
    void InitServer();
    // After SiteServerUnreachable: opens the connection again; false while
    // the server is still gone.
    bool Reconnect();
    // Whether the server was reached (a file always is).
    bool Connected() const;
    // A look at whether the server can be reached now, without touching this
    // store: safe to run on another thread, so that a slow network never
    // holds up the window.
    enum class Reach { Reached, WantsPassword, Unreachable };
    std::function<Reach()> Probe() const;
    // The password to log in with from now on (one asked for once the
    // server was found to want it); never kept beyond the store.
    void SetPassword(const QString& password);
    // Calls `changed` (in the thread of `context`, while it lives) when
    // another program changed the book: a server announces it, a file is
    // looked at every `pollMs`. What changed is "site ID", "event SITE_ID"
    // or empty when unknown.
    void Watch(QObject* context, std::function<void(const QString& what)> changed, int pollMs = 1000);
    // This store's own identity, made with it.
    QString Identity() const;

    // Creates a site, with its first event when one is given, both or neither.
    qint64 CreateSite(const SiteDetails& details, const std::optional<NewEvent>& first = std::nullopt);
    // Saves the details; with `revision`, only if nobody changed them since
    // that revision (SiteConflict names who did, and when). The password is
    // saved only by an operator who may see it.
    void UpdateSite(qint64 id, const SiteDetails& details, std::optional<qint64> revision = std::nullopt);
    void DeleteSite(qint64 id);
    std::optional<Site> FindSite(const QString& name) const;
    std::optional<Site> SiteById(qint64 id) const;
    // Every site with its last event, by name.
    std::vector<SiteSummary> Sites() const;

    qint64 Record(qint64 siteId, const NewEvent& event);
    // A site's events, newest first; only those of `kind` unless it is empty.
    std::vector<SiteEvent> History(qint64 siteId, const QString& kind = {}) const;
    std::optional<SiteEvent> Event(qint64 eventId) const;
    // The configuration an event recorded; nothing when it recorded none.
    std::optional<Configuration> ConfigurationOf(qint64 eventId) const;
    // The settings a write event sent, in the order sent.
    std::vector<SentSetting> SentBy(qint64 eventId) const;
    // The configuration of the site's newest event that recorded one of the
    // module (read, write, write-changes, verify), or of any kind.
    std::optional<Configuration> LastConfiguration(qint64 siteId) const;
    // The sites whose last configuration of the module holds any of these
    // settings with that very value, by id.
    std::vector<qint64> SitesHolding(const Configuration& anyOf) const;
    // How many configurations are stored (each once, however many events).
    int ConfigurationCount() const;

    // The checks and repairs of the engine; true when the file is whole.
    bool IntegrityCheck() const;

    // The queue of events waiting for the server `server` (its Where()),
    // kept in this (embedded) store, oldest first.
    void Queue(const QString& server, qint64 siteId, const QString& siteName, const NewEvent& event);
    std::vector<QueuedEvent> Queued(const QString& server) const;
    int QueuedCount(const QString& server) const;
    void Unqueue(qint64 queuedId);
    // The sites a server had when last reached, to work on while it is not.
    void KeepSitesOf(const QString& server, const std::vector<SiteSummary>& sites);
    std::vector<SiteSummary> SitesOf(const QString& server) const;

    // Unattended checks. A runner takes a site by a lease that it renews
    // while the call goes on; one that dies leaves the site to be taken
    // again once the lease has run out. A round is one runner's run: a
    // site tried since `roundStartMs` is not called again in it, by any
    // runner.
    // The sites with a phone number that could be checked at `nowMs`: those
    // with a period that are due (`all`: every one), not held by a live
    // lease, not tried in this round; the most overdue first.
    std::vector<CheckCandidate> CheckCandidates(qint64 nowMs, qint64 roundStartMs, bool all) const;
    // Takes the site for `runner` until `nowMs + leaseMs`, if it still may
    // be taken as CheckCandidates says: true when this runner has it.
    bool ClaimCheck(qint64 siteId, const QString& runner, qint64 nowMs, qint64 leaseMs, qint64 roundStartMs,
                    bool all);
    // Moves the leases the runner holds on to `untilMs`.
    void RenewClaims(const QString& runner, qint64 untilMs);
    // The check was tried at `atMs`: the failed tries and when the site is due
    // next, and the lease given back. Nothing when the runner no longer
    // holds the site.
    void FinishCheck(qint64 siteId, const QString& runner, qint64 atMs, int tries, qint64 dueMs);
    // Gives the lease back without a try (a runner that stops first).
    void ReleaseCheck(qint64 siteId, const QString& runner);
    std::optional<CheckState> CheckStateOf(qint64 siteId) const;
    // How a check of the site went, for the site list: when, its outcome
    // line, and the signal and supply the module gave, if it did.
    void NoteCheck(qint64 siteId, qint64 atMs, const QString& outcome, std::optional<int> signal,
                   std::optional<int> supplyMv);

    // What moving a book into another brought.
    struct Moved {
        int sitesCreated = 0;
        int sitesMerged = 0;
        int events = 0;
        int eventsThereAlready = 0;
        // The archive: blocks of status samples and log lines moved.
        int statusBlocks = 0;
        int logLines = 0;
    };
    // Moves every site and event of `from` into this store: a site of the
    // same name takes the other's events; an event moved before is not
    // moved again, so a move cut short can be run again.
    Moved MoveFrom(const SiteStore& from);

    // ---- The archive of what each site's module reported (SiteArchive.cpp) ----
    // Periods are from `fromMs` to `toMs`, both included.

    // Keeps status samples under the site, after those it has. They come in
    // time order, none before the last one kept (SiteStoreError otherwise,
    // and nothing is kept); one call may bring one. Each value is kept to
    // its series' precision (archive::kScale); a value that is no number
    // is left out, and a sample left with no value is not kept.
    void ArchiveStatus(qint64 siteId, const std::vector<StatusSample>& samples);
    // The samples of a period, oldest first, about `points` at most: when
    // the period holds more, it is cut into points / 2 equal spans, and
    // each span with samples gives two, one with the lowest value of each
    // series at the span's first sample's time and one with the highest at
    // its last's (one sample alone is given as it is), so that a spike
    // stays visible however long the period.
    std::vector<StatusSample> StatusHistoryOf(qint64 siteId, qint64 fromMs, qint64 toMs, int points) const;
    std::optional<StatusSample> LatestStatus(qint64 siteId) const;
    // The times of the site's first and last sample; nothing without any.
    std::optional<std::pair<qint64, qint64>> StatusSpan(qint64 siteId) const;
    // Every sample of the period as CSV, in the columns of the status
    // page's own export; false when `out` refused to be written.
    bool WriteStatusCsv(qint64 siteId, qint64 fromMs, qint64 toMs, QIODevice& out) const;
    // Keeps log lines (time, text) under the site. A NUL in a text, which
    // a server cannot keep, is kept as U+FFFD.
    void ArchiveLog(qint64 siteId, const std::vector<std::pair<qint64, QString>>& lines);
    // The log lines of a period in time order (those of one millisecond in
    // the order they came), at most `limit`; with `after`, the line a page
    // ended with, those that follow it.
    std::vector<LogLine> LogOf(qint64 siteId, qint64 fromMs, qint64 toMs, int limit,
                               const std::optional<LogLine>& after = std::nullopt) const;
    // ---- End of the archive ----

private:
    // Moves a site's archive from another book; what is there already
    // (moved before) is not moved again. Within the caller's transaction.
    void MoveArchive(const SiteStore& from, qint64 fromSite, qint64 toSite, Moved& moved);
    class Impl;
    explicit SiteStore(std::unique_ptr<Impl> impl, const QString& where);
    static void Connect(Impl& impl);
    std::unique_ptr<Impl> impl;
    QString where;
};

// Sends the events `local` holds for `server`, in order, each exactly once,
// removing each from the queue once the server has it; the number sent. One
// the server refuses, or whose site is gone, keeps waiting; the server going
// away throws SiteServerUnreachable after the events before it were sent.
int SendQueued(SiteStore& local, SiteStore& server);

// Milliseconds since the epoch now, UTC.
qint64 NowMs();
// The system user and this machine, as events record them.
QString SystemUserName();
QString HostName();

}  // namespace varnex
