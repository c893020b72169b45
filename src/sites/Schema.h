#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace varnex {

// What differs between the engines the store runs on, in one place.
struct Dialect {
    QString driver;
    // A table's own key, numbered by the engine.
    QString idColumn;
    // An expression for a new random identifier, as text.
    QString randomId;
    // What only this engine has: on the server, the triggers that stamp an
    // event and a site's change with the session's own user and tell every
    // listening program of a change.
    bool server = false;
    // Joins each site `s` to its newest event `e` (at_ms, kind, outcome,
    // complete): the server walks each site's index backwards; SQLite, which
    // has no LATERAL, looks the newest id up.
    QString newestEventJoin;
    // A column of bytes.
    QString blob;
    // Added to a SELECT of rows the transaction is about to change, so that
    // a writer beside it waits; SQLite's writers are one at a time already.
    QString lockRows;
};
// The channel a server announces changes of the book on.
inline constexpr const char* kChangeChannel = "varnex_sites";
const Dialect& SqliteDialect();
const Dialect& PostgresDialect();

// The schema's migrations, oldest first: migration i takes a database from
// version i to version i + 1. A migration is never changed once released;
// a change of the schema is a new one at the end.
std::vector<QStringList> Migrations(const Dialect& dialect);

}  // namespace varnex
