// What keeps a server's book whole when the server is out of reach: the
// queue of events that wait for it in the embedded store, the sites it was
// last seen with, and moving a whole book from one store into another.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "lang/Texts.h"
#include "sites/StoreImpl.h"

namespace varnex {

namespace {

// An absent value becomes JSON null, which EventFromText reads back as no value.
QJsonValue Optional(const std::optional<QString>& s) { return s ? QJsonValue(*s) : QJsonValue(); }

// Serializes a queued event as compact JSON. The time is written as a decimal string so that the
// 64-bit millisecond count comes back exactly rather than through a JSON double. The configuration
// is nested as an object, and the sent settings keep their order in an array.
QString EventText(const NewEvent& e) {
    QJsonObject o{{QStringLiteral("at"), QString::number(e.atMs)},
                  {QStringLiteral("operator"), e.operatorName},
                  {QStringLiteral("host"), e.host},
                  {QStringLiteral("link"), e.link},
                  {QStringLiteral("kind"), e.kind},
                  {QStringLiteral("outcome"), e.outcome},
                  {QStringLiteral("complete"), e.complete},
                  {QStringLiteral("origin"), e.origin}};
    if (e.configuration)
        o.insert(QStringLiteral("configuration"), QJsonDocument::fromJson(Body(*e.configuration)).object());
    QJsonArray sent;
    for (const SentSetting& s : e.sent)
        sent.append(QJsonObject{{QStringLiteral("key"), s.key},
                                {QStringLiteral("before"), Optional(s.before)},
                                {QStringLiteral("after"), s.after},
                                {QStringLiteral("confirmed"), s.confirmed}});
    o.insert(QStringLiteral("sent"), sent);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

NewEvent EventFromText(const QString& text) {
    // Text that is not a JSON object yields an empty object, and every field then takes its empty
    // or zero value.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    NewEvent e;
    e.atMs = o.value(QStringLiteral("at")).toString().toLongLong();
    e.operatorName = o.value(QStringLiteral("operator")).toString();
    e.host = o.value(QStringLiteral("host")).toString();
    e.link = o.value(QStringLiteral("link")).toString();
    e.kind = o.value(QStringLiteral("kind")).toString();
    e.outcome = o.value(QStringLiteral("outcome")).toString();
    e.complete = o.value(QStringLiteral("complete")).toBool();
    e.origin = o.value(QStringLiteral("origin")).toString();
    // A missing configuration key leaves the event without one, which is distinct from an empty
    // configuration.
    if (o.contains(QStringLiteral("configuration")))
        e.configuration = FromBody(QJsonDocument(o.value(QStringLiteral("configuration")).toObject()).toJson());
    for (const QJsonValue& v : o.value(QStringLiteral("sent")).toArray()) {
        const QJsonObject s = v.toObject();
        SentSetting sent;
        sent.key = s.value(QStringLiteral("key")).toString();
        // A JSON null "before" stays unset, matching what Optional wrote.
        if (!s.value(QStringLiteral("before")).isNull()) sent.before = s.value(QStringLiteral("before")).toString();
        sent.after = s.value(QStringLiteral("after")).toString();
        sent.confirmed = s.value(QStringLiteral("confirmed")).toBool();
        e.sent.push_back(std::move(sent));
    }
    return e;
}

}  // namespace

// A fresh random UUID without braces names an event across stores, so each store that receives it
// can recognize it and record it only once.
QString NewOrigin() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

void SiteStore::Queue(const QString& server, qint64 siteId, const QString& siteName, const NewEvent& event) {
    // The event as it happened: when, by whom and where it is sent later
    // does not change that.
    NewEvent e = event;
    // These are filled here, at queuing time, so that a later send does not stamp the sender's
    // time, user or host. The origin given here is what lets a repeated send be recognized.
    if (!e.atMs) e.atMs = NowMs();
    if (e.operatorName.isEmpty()) e.operatorName = SystemUserName();
    if (e.host.isEmpty()) e.host = HostName();
    if (e.origin.isEmpty()) e.origin = NewOrigin();
    Impl::Transaction t(*impl);
    impl->Run(QStringLiteral("INSERT INTO outbox (server, site_id, site_name, event) VALUES (?, ?, ?, ?)"),
              {Stored(server), siteId, Stored(siteName), EventText(e)});
    t.Commit();
}

// Ordered by id, which is the order of queuing, so each site's events reach the server in the
// order they happened.
std::vector<QueuedEvent> SiteStore::Queued(const QString& server) const {
    QSqlQuery q = impl->Run(
        QStringLiteral("SELECT id, site_id, site_name, event FROM outbox WHERE server = ? ORDER BY id"), {server});
    std::vector<QueuedEvent> queued;
    while (q.next())
        queued.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(),
                          EventFromText(q.value(3).toString())});
    return queued;
}

int SiteStore::QueuedCount(const QString& server) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT COUNT(*) FROM outbox WHERE server = ?"), {server});
    // 0 is returned when no row comes back.
    return q.next() ? q.value(0).toInt() : 0;
}

void SiteStore::Unqueue(qint64 queuedId) {
    Impl::Transaction t(*impl);
    impl->Run(QStringLiteral("DELETE FROM outbox WHERE id = ?"), {queuedId});
    t.Commit();
}

// Replaces the whole list kept for the server in one transaction. An empty list clears it, and a
// failed insert rolls back to the previous list rather than leaving half of the new one.
void SiteStore::KeepSitesOf(const QString& server, const std::vector<SiteSummary>& sites) {
    Impl::Transaction t(*impl);
    impl->Run(QStringLiteral("DELETE FROM server_sites WHERE server = ?"), {server});
    QSqlQuery insert(impl->Db());
    // Prepared once and run for each site; the twelve values bind by position, so their order must
    // follow the column list.
    if (!insert.prepare(QStringLiteral("INSERT INTO server_sites (server, site_id, name, customer, address, phone, "
                                       "port, account, last_at_ms, last_kind, last_outcome, last_complete) "
                                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        impl->Fail(insert.lastError());
    for (const SiteSummary& s : sites) {
        const QVariant values[] = {Stored(server),      s.id,           Stored(s.name),        Stored(s.customer),
                                   Stored(s.address),   Stored(s.phone), Stored(s.port),        Stored(s.account),
                                   s.lastAtMs,          Stored(s.lastKind), Stored(s.lastOutcome), s.lastComplete ? 1 : 0};
        for (int i = 0; i < 12; ++i) insert.bindValue(i, values[i]);
        if (!insert.exec()) impl->Fail(insert.lastError());
    }
    t.Commit();
}

std::vector<SiteSummary> SiteStore::SitesOf(const QString& server) const {
    // Reads back what KeepSitesOf stored, ordered by name as the engine sorts it.
    QSqlQuery q = impl->Run(QStringLiteral("SELECT site_id, name, customer, address, phone, port, account, "
                                           "last_at_ms, last_kind, last_outcome, last_complete FROM "
                                           "server_sites WHERE server = ? ORDER BY name"),
                            {server});
    std::vector<SiteSummary> sites;
    while (q.next()) {
        SiteSummary s;
        s.id = q.value(0).toLongLong();
        s.name = q.value(1).toString();
        s.customer = q.value(2).toString();
        s.address = q.value(3).toString();
        s.phone = q.value(4).toString();
        s.port = q.value(5).toString();
        s.account = q.value(6).toString();
        s.lastAtMs = q.value(7).toLongLong();
        s.lastKind = q.value(8).toString();
        s.lastOutcome = q.value(9).toString();
        s.lastComplete = q.value(10).toInt() != 0;
        sites.push_back(std::move(s));
    }
    return sites;
}

// Sends what waits for this server in queue order and returns how many were sent and removed. An
// unreachable server ends the run by rethrowing, which leaves the rest queued for the next Flush.
// Any other store error, or a site found neither by id nor by name, leaves that one event queued
// and moves on to the next.
int SendQueued(SiteStore& local, SiteStore& server) {
    int sent = 0;
    for (const QueuedEvent& q : local.Queued(server.Where())) {
        try {
            // The site may have been renamed (found by id) or moved to the
            // server anew (found by name).
            std::optional<qint64> site;
            // By id first, because a renamed site keeps its id. By name second, because a site
            // moved to the server anew has a new id but its old name.
            if (server.SiteById(q.siteId)) site = q.siteId;
            else if (const auto named = server.FindSite(q.siteName)) site = named->id;
            if (!site) continue;
            // Sent twice (the answer lost on the way) it is still kept once:
            // the origin says it is there already.
            server.Record(*site, q.event);
        } catch (const SiteServerUnreachable&) {
            // Caught ahead of the general store error, so a lost server stops the loop instead of
            // being counted as one refused event.
            throw;
        } catch (const SiteStoreError&) {
            // Refused, or its site gone: it keeps waiting, counted, rather
            // than being lost or holding up the others.
            continue;
        }
        // Removed only after the server has recorded it, so an event leaves the queue only once it
        // is stored there.
        local.Unqueue(q.id);
        ++sent;
    }
    return sent;
}

// Copies every site of another store into this one, with one transaction per site. A site whose
// name exists here is merged into it; otherwise it is created. Its events are added oldest first.
// Events already here, found by origin, are counted and skipped, so moving the same store again
// adds nothing twice. The counts in Moved say how each site and event went.
SiteStore::Moved SiteStore::MoveFrom(const SiteStore& from) {
    Moved moved;
    const QString identity = from.Identity();
    for (const SiteSummary& summary : from.Sites()) {
        const auto site = from.SiteById(summary.id);
        // A site that is listed but gone by the time it is read is skipped.
        if (!site) continue;
        Impl::Transaction t(*impl);
        // The events keep who recorded them, where the server allows it.
        if (impl->Server()) impl->Run(QStringLiteral("SELECT set_config('varnex.keep_operator', 'on', true)"));
        qint64 id = 0;
        if (const auto here = FindSite(site->details.name)) {
            id = here->id;
            ++moved.sitesMerged;
        } else {
            id = impl->InsertSite(site->details);
            ++moved.sitesCreated;
        }
        const std::vector<SiteEvent> history = from.History(summary.id);
        // History comes newest first; walking it backwards inserts the oldest first, so the ids
        // here keep the original order.
        for (auto e = history.rbegin(); e != history.rend(); ++e) {
            NewEvent event;
            event.atMs = e->atMs;
            event.operatorName = e->operatorName;
            event.host = e->host;
            event.link = e->link;
            event.kind = e->kind;
            event.outcome = e->outcome;
            event.complete = e->complete;
            event.configuration = from.ConfigurationOf(e->id);
            event.sent = from.SentBy(e->id);
            event.origin = e->origin;
            // An event moved before keeps the name it was moved under.
            if (event.origin.isEmpty()) event.origin = QStringLiteral("%1:%2").arg(identity).arg(e->id);
            QSqlQuery known = impl->Run(QStringLiteral("SELECT 1 FROM events WHERE origin = ?"), {event.origin});
            if (known.next()) {
                ++moved.eventsThereAlready;
                continue;
            }
            // The lookup's result is released before Record runs its own statements on the same
            // connection.
            known.finish();
            impl->Record(id, event);
            ++moved.events;
        }
        MoveArchive(from, summary.id, id, moved);
        t.Commit();
    }
    return moved;
}

}  // namespace varnex
