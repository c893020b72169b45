/*
 * Keeps sites, their events, the configurations and settings those events carry, and each site's
 * password, either in a SQLite file or on a PostgreSQL server, through one Qt SQL connection per
 * store. Every statement goes through Impl::Run, which binds values and hands errors to Fail,
 * which throws a refusal, a lost server or a general store error. Writes run inside
 * Impl::Transaction. Opening creates or checks the file, connects, migrates the schema and then
 * learns the session's rights; those rights decide whether passwords are read or written. Connect,
 * Reconnect and Probe deal with a server that comes and goes.
 */
#include "sites/SiteStore.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lang/Texts.h"
#include "sites/Schema.h"
#include "sites/StoreImpl.h"

namespace varnex {

namespace {

// The kinds whose configuration is the module's own, not a file's.
const char* const kModuleKinds = "('read', 'write', 'write-changes', 'verify')";

// Qt needs a distinct name for each open connection; the atomic counter gives "varnex-sites-1",
// "varnex-sites-2" and so on, even when stores open on several threads.
QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("varnex-sites-%1").arg(++counter);
}


// A file only its owner may read, made before the engine opens it: the
// engine would make it with the user's default mode.
void CreateOwnerOnly(const QString& path) {
    // The folder is made owner-only only when this call creates it; an existing folder keeps its
    // mode.
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    if (!folder.exists()) {
        if (!QDir().mkpath(folder.absolutePath()))
            throw SiteStoreError(Text("txtSitesNoFolder").arg(folder.absolutePath()).toStdString());
        ::chmod(QFile::encodeName(folder.absolutePath()).constData(), 0700);
    }
    if (info.exists()) return;
    // O_EXCL with EEXIST accepted covers another program creating the file between the exists
    // check and this open; in either case the engine then opens an existing file instead of making
    // its own.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    else if (errno != EEXIST)
        throw SiteStoreError(Text("txtSitesCannotOpen").arg(path, QString::fromLocal8Bit(strerror(errno))).toStdString());
}

// A unique name taken, as each engine says it.
bool NameTaken(const QSqlError& error) {
    // One code for each engine, plus the message text for a driver that gives no code.
    const QString code = error.nativeErrorCode();
    return code == QLatin1String("23505") || code == QLatin1String("2067") ||
           error.text().contains(QLatin1String("UNIQUE constraint failed"));
}

// Errors of the server that say the connection is gone, not the statement
// wrong: no SQLSTATE at all (libpq's own), a connection exception (08),
// the server shutting down (57P).
bool ConnectionLost(const QSqlError& error) {
    // Example: a code starting "08" counts as a lost connection; a syntax or missing-table code
    // does not. An empty code counts as lost.
    const QString code = error.nativeErrorCode();
    return code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P"));
}

}  // namespace

// QJsonObject keeps its keys sorted, so equal configurations give the same bytes.
// StoreConfiguration relies on this for its digest, and SitesHolding relies on it for its
// patterns.
QByteArray Body(const Configuration& configuration) {
    QJsonObject object;
    for (const auto& [key, value] : configuration) object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A body that is not a JSON object gives an empty configuration; a non-string value becomes an
// empty string.
Configuration FromBody(const QByteArray& body) {
    Configuration configuration;
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    for (auto it = object.begin(); it != object.end(); ++it) configuration.emplace(it.key(), it.value().toString());
    return configuration;
}

// A null QString would bind as SQL NULL; it is sent as an empty string instead, so absent text is
// stored as ''.
QVariant Stored(const QString& s) { return s.isNull() ? QVariant(QString(QLatin1String(""))) : QVariant(s); }

// The handle in the inner scope is dropped before removeDatabase, because Qt expects no
// QSqlDatabase copy to be alive when a connection is removed.
SiteStore::Impl::~Impl() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isValid()) db.close();
    }
    if (!connection.isEmpty()) QSqlDatabase::removeDatabase(connection);
}

// Always throws. On a server, an insufficient-privilege SQLSTATE becomes a refusal naming the
// session user, and a lost connection becomes SiteServerUnreachable, which callers catch in order
// to queue or reconnect. Everything else, and every file error, is a plain SiteStoreError.
void SiteStore::Impl::Fail(const QSqlError& error) const {
    const QString text = error.text().trimmed();
    if (Server()) {
        if (error.nativeErrorCode() == QLatin1String("42501"))
            throw SiteRefused(Text("txtSitesRefused").arg(sessionUser, text).toStdString());
        if (ConnectionLost(error)) throw SiteServerUnreachable(Text("txtSitesUnreachable").arg(where, text).toStdString());
    }
    throw SiteStoreError(Text("txtSitesFailed").arg(where, text).toStdString());
}

// The query is forward-only, so rows are read once without being buffered. Values bind in order to
// the "?" placeholders, so callers must list them in placeholder order.
QSqlQuery SiteStore::Impl::Run(const QString& sql, const QVariantList& values) const {
    QSqlQuery query(Db());
    query.setForwardOnly(true);
    // A statement without values runs as it is: the server prepares no
    // schema statement. Every value is bound, never spliced in.
    if (values.isEmpty()) {
        if (!query.exec(sql)) Fail(query.lastError());
        return query;
    }
    if (!query.prepare(sql)) Fail(query.lastError());
    for (const QVariant& v : values) query.addBindValue(v);
    if (!query.exec()) Fail(query.lastError());
    return query;
}

// On a server, a schema transaction also takes a transaction-scoped advisory lock on a fixed key,
// so two programs setting up the same database wait for each other. The lock ends with commit or
// rollback.
SiteStore::Impl::Transaction::Transaction(const Impl& impl, Kind kind)
    : impl(impl), sqlite(!impl.Server()) {
    // SQLite's own "BEGIN IMMEDIATE" takes the write lock at once: a reader
    // that later writes would otherwise find the file changed under it and
    // fail, and two programs opening a new file would both build its schema.
    if (sqlite) {
        impl.Run(QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    if (!impl.Db().transaction()) impl.Fail(impl.Db().lastError());
    // The server's own lock, held to the end of the transaction.
    if (kind == Kind::Schema) impl.Run(QStringLiteral("SELECT pg_advisory_xact_lock(7402)"));
}

// Rolls back whatever was not committed, for example when a statement threw. On a file it bypasses
// Run, so a failing ROLLBACK cannot throw from a destructor.
SiteStore::Impl::Transaction::~Transaction() {
    if (done) return;
    if (sqlite) QSqlQuery(impl.Db()).exec(QStringLiteral("ROLLBACK"));
    else impl.Db().rollback();
}

void SiteStore::Impl::Transaction::Commit() {
    if (sqlite) impl.Run(QStringLiteral("COMMIT"));
    else if (!impl.Db().commit()) impl.Fail(impl.Db().lastError());
    // Set only after the commit succeeded; if the commit threw, the destructor still rolls back.
    done = true;
}

// 0 means a store with no schema_version table or no row in it.
int SiteStore::Impl::Version() const {
    if (!Db().tables().contains(QStringLiteral("schema_version"))) return 0;
    QSqlQuery q = Run(QStringLiteral("SELECT version FROM schema_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

// Brings the schema to upTo, or to the newest known version when upTo is negative, and never
// lowers it. Example: with 5 migrations, upTo 3 and a store at 5, the first check returns at once.
// A store at 7 passes that check and then fails as newer than this program. The version is read
// again under the schema lock because another program may have migrated in between. migrations[i]
// takes version i to i+1.
void SiteStore::Impl::Migrate(int upTo) {
    const std::vector<QStringList> migrations = Migrations(dialect);
    const int known = static_cast<int>(migrations.size());
    const int target = upTo < 0 ? known : std::min(upTo, known);
    // Most openings find the schema as it should be: they need no lock.
    if (const int seen = Version(); seen >= target && seen <= known) return;
    Transaction t(*this, Transaction::Kind::Schema);
    int version = Version();
    // Tables but no version means the database belongs to something else; nothing is created in
    // it.
    if (version == 0 && !Db().tables().isEmpty())
        throw SiteStoreError(Text("txtSitesNotOurs").arg(where).toStdString());
    if (version > known) throw SiteStoreError(Text("txtSitesNewer").arg(where).arg(version).arg(known).toStdString());
    if (version >= target) return;
    if (version == 0) Run(QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
    for (; version < target; ++version)
        for (const QString& statement : migrations[static_cast<std::size_t>(version)]) Run(statement);
    // schema_version is kept to a single row holding the reached version.
    Run(QStringLiteral("DELETE FROM schema_version"));
    Run(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {target});
    t.Commit();
}

// Configurations are stored once per distinct body, keyed by its SHA-256 digest. Inserting with DO
// NOTHING and then selecting returns the same id whether this call or an earlier one, from any
// program, stored the body.
qint64 SiteStore::Impl::StoreConfiguration(const Configuration& configuration) const {
    const QByteArray body = Body(configuration);
    const QString digest = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    Run(QStringLiteral("INSERT INTO configurations (digest, body) VALUES (?, ?) ON CONFLICT (digest) DO NOTHING"),
        {digest, QString::fromUtf8(body)});
    QSqlQuery q = Run(QStringLiteral("SELECT id FROM configurations WHERE digest = ?"), {digest});
    if (!q.next()) Fail(q.lastError());
    return q.value(0).toLongLong();
}

// Returns the id of the stored event. An event whose origin is already present returns that
// event's id and changes nothing, so a resend adds no second row. A zero time or an empty operator
// or host is filled from this machine now. An empty origin is stored as NULL, not ''.
qint64 SiteStore::Impl::Record(qint64 siteId, const NewEvent& event) const {
    // An event that is here already (sent before, its answer lost) is not
    // recorded again.
    if (!event.origin.isEmpty()) {
        QSqlQuery known = Run(QStringLiteral("SELECT id FROM events WHERE origin = ?"), {event.origin});
        if (known.next()) return known.value(0).toLongLong();
    }
    // A null typed as a 64-bit integer, so that an event without a configuration stores NULL in
    // configuration_id.
    QVariant configuration(QMetaType::fromType<qint64>());
    if (event.configuration) configuration = StoreConfiguration(*event.configuration);
    QSqlQuery q = Run(
        QStringLiteral("INSERT INTO events (site_id, at_ms, operator, host, link, kind, outcome, complete, "
                       "configuration_id, origin) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
        {siteId, event.atMs ? event.atMs : NowMs(),
         Stored(event.operatorName.isEmpty() ? SystemUserName() : event.operatorName),
         Stored(event.host.isEmpty() ? HostName() : event.host), Stored(event.link), Stored(event.kind),
         Stored(event.outcome), event.complete ? 1 : 0, configuration,
         event.origin.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(event.origin)});
    if (!q.next()) Fail(q.lastError());
    const qint64 id = q.value(0).toLongLong();
    // The RETURNING result is finished before the settings' statement runs on the same connection.
    q.finish();
    // One statement for every setting sent: prepared once, run for each.
    if (!event.sent.empty()) {
        QSqlQuery insert(Db());
        if (!insert.prepare(QStringLiteral("INSERT INTO event_settings (event_id, position, setting, before_value, "
                                           "after_value, confirmed) VALUES (?, ?, ?, ?, ?, ?)")))
            Fail(insert.lastError());
        int position = 0;
        for (const SentSetting& s : event.sent) {
            insert.bindValue(0, id);
            // Positions count 0, 1, 2… in the order given, which is the order SentBy reads them
            // back.
            insert.bindValue(1, position++);
            insert.bindValue(2, Stored(s.key));
            insert.bindValue(3, s.before ? Stored(*s.before) : QVariant(QMetaType::fromType<QString>()));
            insert.bindValue(4, Stored(s.after));
            insert.bindValue(5, s.confirmed ? 1 : 0);
            if (!insert.exec()) Fail(insert.lastError());
        }
    }
    return id;
}

// The column indexes follow kEventColumns; both must change together.
SiteEvent SiteStore::Impl::EventFrom(const QSqlQuery& q) {
    SiteEvent e;
    e.id = q.value(0).toLongLong();
    e.siteId = q.value(1).toLongLong();
    e.atMs = q.value(2).toLongLong();
    e.operatorName = q.value(3).toString();
    e.host = q.value(4).toString();
    e.link = q.value(5).toString();
    e.kind = q.value(6).toString();
    e.outcome = q.value(7).toString();
    e.complete = q.value(8).toInt() != 0;
    e.hasConfiguration = !q.value(9).isNull();
    e.origin = q.value(10).toString();
    return e;
}

// A file has no rights of its own: the default StoreRights, with the operator taken from the
// system user. On a server, the four booleans are read from the server's own privileges and
// assigned by position, so their order must follow the fields of StoreRights. seeSecrets comes
// from SELECT on site_secrets.
void SiteStore::Impl::LearnRights() {
    if (!Server()) {
        rights = {};
        sessionUser = SystemUserName();
        return;
    }
    QSqlQuery q = Run(QStringLiteral(
        "SELECT session_user, has_table_privilege('site_secrets', 'SELECT'), has_table_privilege('events', 'INSERT'), "
        "has_table_privilege('sites', 'UPDATE') AND has_table_privilege('sites', 'INSERT'), "
        "has_table_privilege('sites', 'DELETE')"));
    if (!q.next()) Fail(q.lastError());
    sessionUser = q.value(0).toString();
    rights = {q.value(1).toBool(), q.value(2).toBool(), q.value(3).toBool(), q.value(4).toBool()};
}

namespace {
const QString kEventColumns = QStringLiteral(
    "id, site_id, at_ms, operator, host, link, kind, outcome, complete, configuration_id, origin");
// A site's columns; the password only for those who may see it (a server
// refuses the whole statement to anyone else).
QString SiteColumns(const StoreRights& rights) {
    // Without seeSecrets the password column is a literal '' and there is no join, so the
    // statement never touches site_secrets, yet column 12 still exists and SiteFrom's indexes
    // hold.
    return QStringLiteral("s.id, s.name, s.customer, s.address, s.contact, s.notes, s.phone, s.port, s.account, "
                          "s.revision, s.changed_by, s.changed_ms, %1, s.check_days, s.check_window FROM sites s %2")
        .arg(rights.seeSecrets ? QStringLiteral("COALESCE(k.password, '')") : QStringLiteral("''"),
             rights.seeSecrets ? QStringLiteral("LEFT JOIN site_secrets k ON k.site_id = s.id") : QString());
}

Site SiteFrom(const QSqlQuery& q) {
    Site s;
    s.id = q.value(0).toLongLong();
    SiteDetails& d = s.details;
    QString* fields[] = {&d.name, &d.customer, &d.address, &d.contact, &d.notes, &d.phone, &d.port, &d.account};
    // Columns 1 to 8 fill the eight text fields in the order they are listed above.
    for (int i = 0; i < 8; ++i) *fields[i] = q.value(i + 1).toString();
    s.revision = q.value(9).toLongLong();
    s.changedBy = q.value(10).toString();
    s.changedMs = q.value(11).toLongLong();
    d.password = q.value(12).toString();
    d.checkDays = q.value(13).toInt();
    d.checkWindow = q.value(14).toString();
    return s;
}

QVariantList Values(const SiteDetails& d) {
    // The order matches the first ten placeholders of both InsertSite and UpdateSite.
    return {Stored(d.name),  Stored(d.customer), Stored(d.address), Stored(d.contact), Stored(d.notes),
            Stored(d.phone), Stored(d.port),     Stored(d.account), d.checkDays,         Stored(d.checkWindow)};
}
}  // namespace

// Creates the site row, stamped as created and changed now by the session user, and returns its
// id. The password row is written only when the session may see secrets.
qint64 SiteStore::Impl::InsertSite(const SiteDetails& details) const {
    QVariantList values = Values(details);
    const qint64 now = NowMs();
    values << now << now << Stored(sessionUser);
    QSqlQuery q(Db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("INSERT INTO sites (name, customer, address, contact, notes, phone, port, account, "
                             "check_days, check_window, created_ms, changed_ms, changed_by) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"));
    for (const QVariant& v : values) q.addBindValue(v);
    // Another program may have taken the name since it was looked for: the
    // engine's own constraint decides, and the loser is told as if it had
    // been there all along.
    if (!q.exec()) {
        if (NameTaken(q.lastError())) throw SiteStoreError(Text("txtSiteExists").arg(details.name).toStdString());
        Fail(q.lastError());
    }
    if (!q.next()) Fail(q.lastError());
    const qint64 id = q.value(0).toLongLong();
    q.finish();
    if (rights.seeSecrets)
        Run(QStringLiteral("INSERT INTO site_secrets (site_id, password) VALUES (?, ?)"), {id, Stored(details.password)});
    return id;
}

// The number of migrations known for SQLite, which is the version a fully migrated file carries.
int SiteStore::CurrentSchemaVersion() { return static_cast<int>(Migrations(SqliteDialect()).size()); }

QString SiteStore::DefaultPath() {
    // A relative XDG_DATA_HOME is ignored, as the XDG base-directory rules require. With nothing
    // set, this gives ~/.local/share/varnex/sites.db.
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/varnex/sites.db");
}

std::unique_ptr<SiteStore> SiteStore::OpenSqlite(const QString& path, int upToVersion) {
    // The order matters: the file is created owner-only first, so the engine opens it instead of
    // creating it. Then come the connection settings, the migration and the rights.
    if (path.isEmpty()) throw SiteStoreError(Text("txtSitesCannotOpen").arg(path, QStringLiteral("no file")).toStdString());
    CreateOwnerOnly(path);
    auto impl = std::make_unique<Impl>(SqliteDialect(), path);
    impl->connection = NewConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(SqliteDialect().driver, impl->connection);
        if (!db.isValid())
            throw SiteStoreError(Text("txtSitesNoDriver").arg(SqliteDialect().driver).toStdString());
        db.setDatabaseName(path);
        // Another program writing the same file briefly is waited for, not
        // an error.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) impl->Fail(db.lastError());
    }
    // Readers do not wait for a writer; a write is whole once committed, even
    // if the program is killed the moment after.
    impl->Run(QStringLiteral("PRAGMA journal_mode=WAL"));
    impl->Run(QStringLiteral("PRAGMA foreign_keys=ON"));
    impl->Run(QStringLiteral("PRAGMA synchronous=NORMAL"));
    impl->Migrate(upToVersion);
    impl->LearnRights();
    return std::unique_ptr<SiteStore>(new SiteStore(std::move(impl), path));
}

bool SiteStore::IsServer(const QString& where) {
    // A URI prefix, or any "=" as in "host=db dbname=sites", means a server; a plain path such as
    // "/home/u/sites.db" means a file.
    return where.startsWith(QLatin1String("postgresql://")) || where.startsWith(QLatin1String("postgres://")) ||
           where.contains(QLatin1Char('='));
}

std::unique_ptr<SiteStore> SiteStore::Open(const QString& where, const QString& password) {
    return IsServer(where) ? OpenPostgres(where, -1, password) : OpenSqlite(where);
}

std::unique_ptr<SiteStore> SiteStore::OpenOrWait(const QString& where, const QString& password) {
    // When the server cannot be reached, this returns an unconnected store instead of throwing,
    // and Reconnect completes it later.
    return IsServer(where) ? OpenPostgresOrWait(where, password) : OpenSqlite(where);
}

namespace {
// The address with our time limits, unless it names its own: a server that
// does not answer is given up in seconds, not minutes, so that the program
// goes on with its queue.
QString WithTimeLimits(const QString& address) {
    // Example: for "host=db" this gives "connect_timeout=5 tcp_user_timeout=10000". libpq reads
    // the first in seconds and the second in milliseconds. A limit the address already names is
    // left out.
    QString limits;
    if (!address.contains(QLatin1String("connect_timeout"))) limits += QStringLiteral(" connect_timeout=5");
    if (!address.contains(QLatin1String("tcp_user_timeout"))) limits += QStringLiteral(" tcp_user_timeout=10000");
    return limits.trimmed();
}

// Points a connection at the address as libpq reads it.
void Address(QSqlDatabase& db, const QString& address, const QString& password) {
    // libpq takes a URI in place of a database name and expands it; the
    // options that follow it add to it. A key=value string goes as it is.
    if (address.contains(QLatin1String("://"))) {
        db.setDatabaseName(address);
        db.setConnectOptions(WithTimeLimits(address));
    } else {
        db.setConnectOptions((address + QLatin1Char(' ') + WithTimeLimits(address)).trimmed());
    }
    if (!password.isEmpty()) db.setPassword(password);
}
}  // namespace

// Opens (or opens again) a server connection; throws as the user should
// read it.
void SiteStore::Connect(Impl& impl) {
    // Sets connected before returning or throwing, so Connected() reflects the last attempt. The
    // error text is sorted by its wording: a password problem, a missing database or access rule,
    // or, in any other case, an unreachable server.
    QSqlDatabase db = impl.Db();
    Address(db, impl.address, impl.password);
    if (db.open()) {
        impl.connected = true;
        return;
    }
    impl.connected = false;
    const QString text = db.lastError().text().trimmed();
    // libpq says so when the server asked a password it was not given, or
    // refused the one it was given.
    if (text.contains(QLatin1String("password"), Qt::CaseInsensitive))
        throw SitePasswordNeeded(Text("txtSitesPassword").arg(impl.where, text).toStdString());
    if (text.contains(QLatin1String("does not exist")) || text.contains(QLatin1String("no pg_hba.conf entry")) ||
        text.contains(QLatin1String("permission denied")))
        throw SiteStoreError(Text("txtSitesFailed").arg(impl.where, text).toStdString());
    throw SiteServerUnreachable(Text("txtSitesUnreachable").arg(impl.where, text).toStdString());
}

std::unique_ptr<SiteStore> SiteStore::OpenPostgresOrWait(const QString& connection, const QString& password) {
    try {
        return OpenPostgres(connection, -1, password);
    } catch (const SiteServerUnreachable&) {
        // -2 makes OpenPostgres skip connecting, migrating and learning rights; Connected() stays
        // false until Reconnect succeeds.
        return OpenPostgres(connection, -2, password);
    }
}

std::unique_ptr<SiteStore> SiteStore::OpenPostgres(const QString& connection, int upToVersion,
                                                   const QString& password) {
    // What the user sees of the address: never a password written into it.
    QString shown = connection;
    shown.replace(QRegularExpression(QStringLiteral("(://[^:/@]*:)[^@]*@")), QStringLiteral("\\1***@"));
    shown.replace(QRegularExpression(QStringLiteral("password\\s*=\\s*\\S+")), QStringLiteral("password=***"));
    auto impl = std::make_unique<Impl>(PostgresDialect(), shown);
    impl->connection = NewConnectionName();
    impl->address = connection;
    impl->password = password;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(PostgresDialect().driver, impl->connection);
        if (!db.isValid())
            throw SiteStoreError(Text("txtSitesNoDriver").arg(PostgresDialect().driver).toStdString());
    }
    // -2: the caller waits for a server that cannot be reached now.
    if (upToVersion == -2) return std::unique_ptr<SiteStore>(new SiteStore(std::move(impl), shown));
    // Connecting comes first; the migration and rights queries need an open connection.
    Connect(*impl);
    impl->Migrate(upToVersion);
    impl->LearnRights();
    return std::unique_ptr<SiteStore>(new SiteStore(std::move(impl), shown));
}

SiteStore::SiteStore(std::unique_ptr<Impl> impl, const QString& where) : impl(std::move(impl)), where(where) {}
SiteStore::~SiteStore() = default;

int SiteStore::SchemaVersion() const { return impl->Version(); }
bool SiteStore::OnServer() const { return impl->Server(); }
QString SiteStore::Operator() const { return impl->sessionUser; }
StoreRights SiteStore::Rights() const { return impl->rights; }

// A file is always connected; a server is connected according to the last Connect.
bool SiteStore::Connected() const { return !impl->Server() || impl->connected; }

// The returned callable uses its own temporary connection, built from copies of the address and
// password, so the store's connection and state are untouched. That connection is closed and
// removed before it returns. A file always reports Reached.
std::function<SiteStore::Reach()> SiteStore::Probe() const {
    if (!impl->Server()) return [] { return Reach::Reached; };
    return [address = impl->address, password = impl->password] {
        const QString name = NewConnectionName();
        Reach reach = Reach::Unreachable;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(PostgresDialect().driver, name);
            Address(db, address, password);
            if (db.open()) reach = Reach::Reached;
            // As Connect reads libpq's words: the server answered, wanting
            // a password it was not given.
            else if (db.lastError().text().contains(QLatin1String("password"), Qt::CaseInsensitive))
                reach = Reach::WantsPassword;
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return reach;
    };
}

void SiteStore::SetPassword(const QString& password) { impl->password = password; }

// Closes the old connection and opens it again. The schema is migrated and the rights are learned
// again, because a store opened while the server was away skipped both. Notifications are
// subscribed again if Watch asked for them. Any store error along the way gives false.
bool SiteStore::Reconnect() {
    if (!impl->Server()) return true;
    impl->Db().close();
    try {
        Connect(*impl);
        // Opened first while the server was away: its schema is checked now.
        impl->Migrate(-1);
        impl->LearnRights();
        if (impl->watching) impl->Db().driver()->subscribeToNotification(QString::fromLatin1(kChangeChannel));
    } catch (const SiteStoreError&) {
        return false;
    }
    return true;
}

QString SiteStore::Identity() const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT id FROM store_identity"));
    // Empty when the store has no identity row.
    return q.next() ? q.value(0).toString() : QString();
}

// The name check, the insert and an optional first event are one transaction, so the site never
// exists without that event. InsertSite still turns a name taken by another program in the
// meantime into the same "exists" error.
qint64 SiteStore::CreateSite(const SiteDetails& details, const std::optional<NewEvent>& first) {
    if (details.name.trimmed().isEmpty()) throw SiteStoreError(Text("txtSiteNameEmpty").toStdString());
    Impl::Transaction t(*impl);
    if (FindSite(details.name)) throw SiteStoreError(Text("txtSiteExists").arg(details.name).toStdString());
    const qint64 id = impl->InsertSite(details);
    if (first) impl->Record(id, *first);
    t.Commit();
    return id;
}

// With a revision, the update applies only if nobody has saved the site since it was read; without
// one, the last save wins. A name used by another site is refused before anything is written.
void SiteStore::UpdateSite(qint64 id, const SiteDetails& details, std::optional<qint64> revision) {
    if (details.name.trimmed().isEmpty()) throw SiteStoreError(Text("txtSiteNameEmpty").toStdString());
    Impl::Transaction t(*impl);
    if (const auto other = FindSite(details.name); other && other->id != id)
        throw SiteStoreError(Text("txtSiteExists").arg(details.name).toStdString());
    QVariantList values = Values(details);
    values << NowMs() << Stored(impl->sessionUser) << id;
    QString sql = QStringLiteral("UPDATE sites SET name = ?, customer = ?, address = ?, contact = ?, notes = ?, "
                                 "phone = ?, port = ?, account = ?, check_days = ?, check_window = ?, "
                                 "changed_ms = ?, changed_by = ?, "
                                 "revision = revision + 1 WHERE id = ?");
    if (revision) {
        sql += QStringLiteral(" AND revision = ?");
        values << *revision;
    }
    QSqlQuery q(impl->Db());
    q.prepare(sql);
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) {
        if (NameTaken(q.lastError())) throw SiteStoreError(Text("txtSiteExists").arg(details.name).toStdString());
        impl->Fail(q.lastError());
    }
    // Example: read at revision 4, then saved by someone else so that it is now 5; "revision = 4"
    // matches no row, and the other saver and the time are reported. A deleted site also matches
    // no row.
    if (q.numRowsAffected() == 0) {
        // Saved by someone else since it was read, or deleted: say who and
        // when, and change nothing.
        const auto now = SiteById(id);
        if (!now) throw SiteStoreError(Text("txtSiteGone").arg(details.name).toStdString());
        throw SiteConflict(Text("txtSiteConflict")
                               .arg(now->details.name, now->changedBy,
                                    QDateTime::fromMSecsSinceEpoch(now->changedMs).toString(Qt::ISODate))
                               .toStdString(),
                           now->changedBy, now->changedMs);
    }
    // The password is written only by a session that may see it; otherwise the stored password is
    // left as it is.
    if (impl->rights.seeSecrets)
        impl->Run(QStringLiteral("INSERT INTO site_secrets (site_id, password) VALUES (?, ?) "
                                 "ON CONFLICT (site_id) DO UPDATE SET password = excluded.password"),
                  {id, Stored(details.password)});
    t.Commit();
}

void SiteStore::DeleteSite(qint64 id) {
    Impl::Transaction t(*impl);
    // An id that does not exist deletes nothing and is not an error.
    impl->Run(QStringLiteral("DELETE FROM sites WHERE id = ?"), {id});
    t.Commit();
}

std::optional<Site> SiteStore::FindSite(const QString& name) const {
    QSqlQuery q =
        impl->Run(QStringLiteral("SELECT %1 WHERE s.name = ?").arg(SiteColumns(impl->rights)), {name});
    if (!q.next()) return std::nullopt;
    return SiteFrom(q);
}

std::optional<Site> SiteStore::SiteById(qint64 id) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT %1 WHERE s.id = ?").arg(SiteColumns(impl->rights)), {id});
    if (!q.next()) return std::nullopt;
    return SiteFrom(q);
}

std::vector<SiteSummary> SiteStore::Sites() const {
    // The dialect supplies the join to each site's newest event as "e"; a site without events gets
    // NULLs there, and its last-contact fields stay unset.
    QSqlQuery q = impl->Run(QStringLiteral(
        "SELECT s.id, s.name, s.customer, s.address, s.phone, s.account, e.at_ms, e.kind, e.outcome, e.complete, "
        "s.port, c.last_check_ms, c.last_outcome, c.last_signal, c.last_supply_mv FROM sites s %1 "
        "LEFT JOIN site_checks c ON c.site_id = s.id").arg(impl->dialect.newestEventJoin));
    std::vector<SiteSummary> sites;
    while (q.next()) {
        SiteSummary s;
        s.id = q.value(0).toLongLong();
        s.name = q.value(1).toString();
        s.customer = q.value(2).toString();
        s.address = q.value(3).toString();
        s.phone = q.value(4).toString();
        s.account = q.value(5).toString();
        if (!q.value(6).isNull()) {
            s.lastAtMs = q.value(6).toLongLong();
            s.lastKind = q.value(7).toString();
            s.lastOutcome = q.value(8).toString();
            s.lastComplete = q.value(9).toInt() != 0;
        }
        s.port = q.value(10).toString();
        // Only a real check sets last_check_ms above 0; a row ClaimCheck made with zeros shows no
        // check.
        if (q.value(11).toLongLong() > 0) {
            s.lastCheckMs = q.value(11).toLongLong();
            s.lastCheckOutcome = q.value(12).toString();
            if (!q.value(13).isNull()) s.lastSignal = q.value(13).toInt();
            if (!q.value(14).isNull()) s.lastSupplyMv = q.value(14).toInt();
        }
        sites.push_back(std::move(s));
    }
    // Sorted here, case-insensitive with ties broken by exact order, so a file and a server give
    // the same order.
    std::sort(sites.begin(), sites.end(), [](const SiteSummary& a, const SiteSummary& b) {
        const int c = a.name.compare(b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return sites;
}

qint64 SiteStore::Record(qint64 siteId, const NewEvent& event) {
    Impl::Transaction t(*impl);
    const qint64 id = impl->Record(siteId, event);
    t.Commit();
    return id;
}

std::vector<SiteEvent> SiteStore::History(qint64 siteId, const QString& kind) const {
    // Newest first, by id; an empty kind means every kind.
    QSqlQuery q = kind.isEmpty()
                      ? impl->Run(QStringLiteral("SELECT %1 FROM events WHERE site_id = ? ORDER BY id DESC")
                                      .arg(kEventColumns),
                                  {siteId})
                      : impl->Run(QStringLiteral("SELECT %1 FROM events WHERE site_id = ? AND kind = ? ORDER BY id DESC")
                                      .arg(kEventColumns),
                                  {siteId, kind});
    std::vector<SiteEvent> events;
    while (q.next()) events.push_back(Impl::EventFrom(q));
    return events;
}

std::optional<SiteEvent> SiteStore::Event(qint64 eventId) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT %1 FROM events WHERE id = ?").arg(kEventColumns), {eventId});
    if (!q.next()) return std::nullopt;
    return Impl::EventFrom(q);
}

std::optional<Configuration> SiteStore::ConfigurationOf(qint64 eventId) const {
    // The inner join gives no row for an event without a configuration, so the result is nullopt.
    QSqlQuery q = impl->Run(QStringLiteral("SELECT c.body FROM events e JOIN configurations c ON "
                                           "c.id = e.configuration_id WHERE e.id = ?"),
                            {eventId});
    if (!q.next()) return std::nullopt;
    return FromBody(q.value(0).toString().toUtf8());
}

std::vector<SentSetting> SiteStore::SentBy(qint64 eventId) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT setting, before_value, after_value, confirmed FROM event_settings "
                                           "WHERE event_id = ? ORDER BY position"),
                            {eventId});
    std::vector<SentSetting> sent;
    while (q.next()) {
        SentSetting s;
        s.key = q.value(0).toString();
        if (!q.value(1).isNull()) s.before = q.value(1).toString();
        s.after = q.value(2).toString();
        s.confirmed = q.value(3).toInt() != 0;
        sent.push_back(std::move(s));
    }
    return sent;
}

std::optional<Configuration> SiteStore::LastConfiguration(qint64 siteId) const {
    // Only the module's own kinds count, so a configuration taken from a file does not count as
    // the site's last.
    QSqlQuery q = impl->Run(QStringLiteral("SELECT c.body FROM events e JOIN configurations c ON "
                                           "c.id = e.configuration_id WHERE e.site_id = ? AND e.kind IN %1 "
                                           "ORDER BY e.id DESC LIMIT 1")
                                .arg(QLatin1String(kModuleKinds)),
                            {siteId});
    if (!q.next()) return std::nullopt;
    return FromBody(q.value(0).toString().toUtf8());
}

// Returns the sites whose newest module configuration holds at least one of the given key and
// value pairs, in id order. An empty anyOf returns none.
std::vector<qint64> SiteStore::SitesHolding(const Configuration& anyOf) const {
    if (anyOf.empty()) return {};
    // A body is compact JSON with its keys in order: a pair stands in it as
    // the pair's own JSON text, which a LIKE pattern finds (its wildcards
    // escaped).
    QStringList tests;
    QVariantList values;
    for (const auto& [key, value] : anyOf) {
        QString pair = QString::fromUtf8(Body({{key, value}}));
        // Example: key "a" with value "1" gives the body {"a":"1"}; dropping the braces leaves
        // "a":"1", and the pattern becomes %"a":"1"%.
        pair = pair.mid(1, pair.size() - 2);
        // The backslash is escaped first, so the escapes added for % and _ are not doubled.
        pair.replace(QLatin1String("\\"), QLatin1String("\\\\"))
            .replace(QLatin1String("%"), QLatin1String("\\%"))
            .replace(QLatin1String("_"), QLatin1String("\\_"));
        tests << QStringLiteral("body LIKE ? ESCAPE '\\'");
        values << QStringLiteral("%") + pair + QStringLiteral("%");
    }
    QSqlQuery q = impl->Run(
        QStringLiteral("SELECT s.id FROM sites s JOIN events e ON e.id = (SELECT MAX(id) FROM events WHERE "
                       "site_id = s.id AND configuration_id IS NOT NULL AND kind IN %1) "
                       "WHERE e.configuration_id IN (SELECT id FROM configurations WHERE %2) ORDER BY s.id")
            .arg(QLatin1String(kModuleKinds), tests.join(QStringLiteral(" OR "))),
        values);
    std::vector<qint64> ids;
    while (q.next()) ids.push_back(q.value(0).toLongLong());
    return ids;
}

int SiteStore::ConfigurationCount() const {
    // Distinct bodies, not events, since equal configurations share one row.
    QSqlQuery q = impl->Run(QStringLiteral("SELECT COUNT(*) FROM configurations"));
    return q.next() ? q.value(0).toInt() : 0;
}

bool SiteStore::IntegrityCheck() const {
    // A server is not checked and always passes. A file passes only when the check returns exactly
    // one row, reading "ok".
    if (impl->dialect.driver != QLatin1String("QSQLITE")) return true;
    QSqlQuery q = impl->Run(QStringLiteral("PRAGMA integrity_check"));
    return q.next() && q.value(0).toString() == QLatin1String("ok") && !q.next();
}

// Compares the given keys first, in the given order, then every other key present in either
// configuration, in sorted order. A key present on one side only gives a difference with no value
// on the other side. Example: a {x:1}, b {x:1, y:2} and no keys give one difference, y: none
// versus 2.
std::vector<ConfigurationDifference> Differences(const Configuration& a, const Configuration& b,
                                                 const std::vector<QString>& keys) {
    const auto value = [](const Configuration& c, const QString& key) -> std::optional<QString> {
        const auto it = c.find(key);
        if (it == c.end()) return std::nullopt;
        return it->second;
    };
    std::vector<ConfigurationDifference> differences;
    const auto compare = [&](const QString& key) {
        auto va = value(a, key);
        auto vb = value(b, key);
        if (va != vb) differences.push_back({key, std::move(va), std::move(vb)});
    };
    const QSet<QString> ordered(keys.begin(), keys.end());
    for (const QString& key : keys) compare(key);
    std::set<QString> others;
    for (const Configuration* c : {&a, &b})
        for (const auto& [key, v] : *c)
            if (!ordered.contains(key)) others.insert(key);
    for (const QString& key : others) compare(key);
    return differences;
}

qint64 NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString SystemUserName() {
    // Falls back to $USER when the effective user has no passwd entry.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString HostName() { return QSysInfo::machineHostName(); }

}  // namespace varnex
