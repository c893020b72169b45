#include "sites/SiteOutbox.h"

namespace varnex {

std::optional<qint64> SiteOutbox::Record(qint64 siteId, const QString& siteName, NewEvent event) {
    // Named before the first try: should the server keep it but its answer
    // be lost, sending it again from the queue does not make it twice.
    if (event.origin.isEmpty()) event.origin = NewOrigin();
    if (!event.atMs) event.atMs = NowMs();
    if (local && book.OnServer()) {
        // What waits goes first, so that a site's events stay in order. A
        // server that was away is not tried here: finding it again is for
        // Flush, which the owner calls when it may take its time.
        if (reachable && Pending() > 0) Flush();
        if (reachable) {
            try {
                return book.Record(siteId, event);
            } catch (const SiteServerUnreachable& e) {
                reachable = false;
                why = QString::fromUtf8(e.what());
            }
        }
        local->Queue(book.Where(), siteId, siteName, event);
        return std::nullopt;
    }
    return book.Record(siteId, event);
}

int SiteOutbox::Flush() {
    if (!local || !book.OnServer()) return 0;
    if (!reachable) {
        if (!book.Reconnect()) return 0;
        reachable = true;
        why.clear();
    }
    try {
        return SendQueued(*local, book);
    } catch (const SiteServerUnreachable& e) {
        reachable = false;
        why = QString::fromUtf8(e.what());
    }
    return 0;
}

int SiteOutbox::Pending() const {
    if (!local || !book.OnServer()) return 0;
    return local->QueuedCount(book.Where());
}

}  // namespace varnex
