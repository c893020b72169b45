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
};
const Dialect& SqliteDialect();
const Dialect& PostgresDialect();

// The schema's migrations, oldest first: migration i takes a database from
// version i to version i + 1. A migration is never changed once released;
// a change of the schema is a new one at the end.
std::vector<QStringList> Migrations(const Dialect& dialect);

}  // namespace varnex
