#pragma once
#include <QString>
#include <QtGlobal>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace varnex {

// A store that cannot be opened, read or written: the message says what and
// where, for the user.
class SiteStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
    bool operator==(const SiteDetails&) const = default;
};

struct Site {
    qint64 id = 0;
    SiteDetails details;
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
};

struct SiteEvent {
    qint64 id = 0;
    qint64 siteId = 0;
    qint64 atMs = 0;
    QString operatorName, host, link, kind, outcome;
    bool complete = false;
    bool hasConfiguration = false;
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
    static std::unique_ptr<SiteStore> OpenPostgres(const QString& connection, int upToVersion = -1);
    // A server's address opens the server, anything else is a file.
    static bool IsServer(const QString& where);
    static std::unique_ptr<SiteStore> Open(const QString& where);
    ~SiteStore();
    SiteStore(const SiteStore&) = delete;
    SiteStore& operator=(const SiteStore&) = delete;

    QString Where() const { return where; }
    int SchemaVersion() const;

    // Creates a site, with its first event when one is given, both or neither.
    qint64 CreateSite(const SiteDetails& details, const std::optional<NewEvent>& first = std::nullopt);
    void UpdateSite(qint64 id, const SiteDetails& details);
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

private:
    class Impl;
    explicit SiteStore(std::unique_ptr<Impl> impl, const QString& where);
    std::unique_ptr<Impl> impl;
    QString where;
};

// Milliseconds since the epoch now, UTC.
qint64 NowMs();
// The system user and this machine, as events record them.
QString SystemUserName();
QString HostName();

}  // namespace varnex
