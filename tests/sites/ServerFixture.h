#pragma once
// The throw-away PostgreSQL cluster the test run starts (see
// scripts/pg-test-cluster.sh): a database of its own for each case.
#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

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

}  // namespace varnex::sitetest
