#pragma once
// The throw-away PostgreSQL cluster the test run starts (see
// scripts/pg-test-cluster.sh): a database of its own for each case.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QProcess>
#include <QString>
#include <functional>
#include <ostream>
#include <QTemporaryDir>

namespace varnex::sitetest {

// The server's address ("host=… port=… user=varnex"); empty without one.
inline QString TestServer() {
    QFile state(QStringLiteral(VARNEX_TEST_SERVER));
    if (!state.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(state.readAll()).trimmed();
}

// Runs statements on the server as its superuser, in `database`; the first
// error, or empty.
inline QString AsSuperuser(const QString& server, const QString& database, const QStringList& statements) {
    QString error;
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("server-admin"));
        admin.setConnectOptions(server + QStringLiteral(" dbname=") + database);
        if (!admin.open()) error = admin.lastError().text();
        for (const QString& sql : statements) {
            QSqlQuery q(admin);
            if (error.isEmpty() && !q.exec(sql)) error = q.lastError().text();
        }
        admin.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("server-admin"));
    return error;
}

// The address of a new, empty database on `server` (the test server when
// empty); empty when there is no server.
inline QString FreshServerDatabase(QString server = {}) {
    if (server.isEmpty()) server = TestServer();
    if (server.isEmpty()) return {};
    static int made = 0;
    const QString name = QStringLiteral("sites_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    AsSuperuser(server, QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE %1").arg(name)});
    return server + QStringLiteral(" dbname=") + name;
}

// A login of this test program in one of the book's roles (made by
// InitServer), made when missing; its name. Roles belong to the whole
// server, so the name carries the program's number.
inline QString LoginAs(const char* role) {
    const QString login =
        QStringLiteral("test_%1_%2").arg(QLatin1String(role)).arg(QCoreApplication::applicationPid());
    const QString error = AsSuperuser(
        TestServer(), QStringLiteral("postgres"),
        {QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                        "CREATE ROLE %1 LOGIN; END IF; END $$")
             .arg(login),
         QStringLiteral("GRANT varnex_%1 TO %2").arg(QLatin1String(role), login)});
    return error.isEmpty() ? login : QString();
}

// A cluster of the test's own, which it may stop and start.
class OwnServer {
public:
    OwnServer() {
        state = dir.path() + QStringLiteral("/state");
        started = Run(QStringLiteral("start"));
    }
    ~OwnServer() { Run(QStringLiteral("stop")); }
    bool Run(const QString& action, const QStringList& more = {}) const {
        QProcess script;
        script.start(QStringLiteral("bash"), QStringList{QStringLiteral(VARNEX_CLUSTER_SCRIPT), action, state} + more);
        return script.waitForFinished(120000) && script.exitCode() == 0;
    }
    QString Address() const {
        QFile f(state);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    QTemporaryDir dir;
    QString state;
    bool started = false;
};

// The engines a table of cases runs on: each gives the address of a fresh
// book (empty: no test server, the case is skipped).
struct Engine {
    const char* name;
    std::function<QString(const QString& folder)> address;
};

inline const Engine kEngines[] = {
    {"sqlite", [](const QString& folder) { return folder + QStringLiteral("/sites.db"); }},
    {"postgres", [](const QString&) { return FreshServerDatabase(); }},
};

inline void PrintTo(const Engine& engine, std::ostream* os) { *os << engine.name; }

}  // namespace varnex::sitetest
