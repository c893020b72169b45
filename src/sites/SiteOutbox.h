#pragma once
#include <QString>
#include <optional>

#include "sites/SiteStore.h"

namespace varnex {

// Records events in a server's book; while the server cannot be reached it
// keeps them in the embedded store instead and sends them, in order and
// each once, as soon as it can. With a file for a book it only records.
class SiteOutbox {
public:
    // `local` may be null: then what cannot be sent is an error.
    SiteOutbox(SiteStore& book, SiteStore* local) : book(book), local(local), reachable(book.Connected()) {}

    // The event's id in the book, or nothing when it waits in the queue
    // (the server was away, or went away now).
    // Throws what is not the server being away (a refusal, a gone site).
    std::optional<qint64> Record(qint64 siteId, const QString& siteName, NewEvent event);
    // Sends what waits, reconnecting first when the server was away; the
    // number sent. Never throws for the server being away.
    int Flush();
    int Pending() const;
    bool Reachable() const { return reachable; }
    // Told that the server went away or came back.
    void SetReachable(bool now) { reachable = now; }
    // Why the server was last not reached.
    QString Why() const { return why; }

private:
    SiteStore& book;
    SiteStore* local;
    bool reachable;
    QString why;
};

}  // namespace varnex
