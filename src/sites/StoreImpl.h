#pragma once
// The store's own workings, shared by the files that make up SiteStore; no
// one else includes this.
#include <QByteArray>
#include <QTimer>
#include <memory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "sites/Schema.h"
#include "sites/SiteStore.h"

namespace varnex {

// A configuration as the store keeps it: compact JSON, its keys in order.
QByteArray Body(const Configuration& configuration);
Configuration FromBody(const QByteArray& body);
// A text as a value the engine keeps: an absent one is an empty one, not NULL.
QVariant Stored(const QString& s);

class SiteStore::Impl {
public:
    Impl(const Dialect& dialect, const QString& where) : dialect(dialect), where(where) {}
    ~Impl();

    QSqlDatabase Db() const { return QSqlDatabase::database(connection, false); }
    bool Server() const { return dialect.server; }

    // Throws the error as the user should read it: a server that cannot be
    // reached, or that refused the operator, or anything else.
    [[noreturn]] void Fail(const QSqlError& error) const;

    // A statement, its values bound in order, run.
    QSqlQuery Run(const QString& sql, const QVariantList& values = {}) const;

    // All or nothing: rolled back unless committed.
    class Transaction {
    public:
        enum class Kind {
            Write,   // takes the file's write lock at once, so that two writers
                     // never meet half-way
            Schema,  // also holds the server's own lock: one migration at a time
        };
        explicit Transaction(const Impl& impl, Kind kind = Kind::Write);
        ~Transaction();
        void Commit();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

    private:
        const Impl& impl;
        bool sqlite = false;
        bool done = false;
    };

    int Version() const;
    void Migrate(int upTo);
    qint64 StoreConfiguration(const Configuration& configuration) const;
    qint64 Record(qint64 siteId, const NewEvent& event) const;
    // A new site's row and its password; a name taken is SiteStoreError.
    qint64 InsertSite(const SiteDetails& details) const;
    static SiteEvent EventFrom(const QSqlQuery& q);
    // What the session may do, asked of the server once at opening.
    void LearnRights();

    const Dialect& dialect;
    QString where;
    QString connection;
    // The address as given, for opening again after the server was gone.
    QString address;
    QString password;
    StoreRights rights;
    QString sessionUser;
    bool connected = false;
    // Listening to the server's announcements (again after a reconnect).
    bool watching = false;
    // A file's look for other programs' changes; it dies with the store.
    std::unique_ptr<QTimer> poll;
};

}  // namespace varnex
