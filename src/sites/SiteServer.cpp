// What only a server store does: the team's roles and their rights, and
// telling every program of a change.
#include <QObject>
#include <QSqlDriver>
#include <QTimer>
#include <memory>

#include "sites/StoreImpl.h"

namespace varnex {

void SiteStore::InitServer() {
    if (!impl->Server()) return;
    Impl::Transaction t(*impl, Impl::Transaction::Kind::Schema);
    // The rights are the server's own, so they hold for any client: a viewer
    // sees the book but not the module passwords; a technician also records,
    // creates and edits sites and reads the passwords; an administrator also
    // deletes. Each role has the rights of the one before.
    const QStringList statements = {
        // Roles belong to the whole server: another database's set-up may
        // be making them at the same moment.
        QStringLiteral("DO $$ DECLARE r TEXT; BEGIN "
                       "FOREACH r IN ARRAY ARRAY['varnex_viewer', 'varnex_technician', 'varnex_admin'] LOOP "
                       "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = r) THEN "
                       "BEGIN EXECUTE format('CREATE ROLE %I NOLOGIN', r); "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; END LOOP; "
                       "IF NOT pg_has_role('varnex_technician', 'varnex_viewer', 'MEMBER') THEN "
                       "BEGIN GRANT varnex_viewer TO varnex_technician; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
                       "IF NOT pg_has_role('varnex_admin', 'varnex_technician', 'MEMBER') THEN "
                       "BEGIN GRANT varnex_technician TO varnex_admin; "
                       "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END; END IF; "
                       "EXECUTE format('GRANT USAGE ON SCHEMA %I TO varnex_viewer', current_schema()); "
                       "END $$"),
        QStringLiteral("REVOKE ALL ON schema_version, store_identity, sites, site_secrets, events, configurations, "
                       "event_settings, outbox, server_sites, site_checks, status_blocks, site_log FROM PUBLIC"),
        QStringLiteral("GRANT SELECT ON schema_version, store_identity, sites, events, configurations, "
                       "event_settings, site_checks, status_blocks, site_log TO varnex_viewer"),
        QStringLiteral("GRANT INSERT, UPDATE ON sites TO varnex_technician"),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE ON site_secrets TO varnex_technician"),
        QStringLiteral("GRANT INSERT ON events, configurations, event_settings TO varnex_technician"),
        // A technician runs the checks: claims a site, says how it went.
        QStringLiteral("GRANT INSERT, UPDATE ON site_checks TO varnex_technician"),
        // A site's open block of status samples is added to in place (and
        // only added to: see the schema's trigger).
        QStringLiteral("GRANT INSERT, UPDATE ON status_blocks TO varnex_technician"),
        QStringLiteral("GRANT INSERT ON site_log TO varnex_technician"),
        QStringLiteral("GRANT DELETE ON sites, site_secrets, events, event_settings, site_checks, status_blocks, "
                       "site_log TO varnex_admin"),
    };
    for (const QString& statement : statements) impl->Run(statement);
    t.Commit();
    impl->LearnRights();
}

void SiteStore::Watch(QObject* context, std::function<void(const QString& what)> changed, int pollMs) {
    if (impl->Server()) {
        QSqlDriver* driver = impl->Db().driver();
        const QString channel = QString::fromLatin1(kChangeChannel);
        // A server not reached yet is listened to once it is (Reconnect).
        if (impl->connected && !driver->subscribedToNotifications().contains(channel))
            driver->subscribeToNotification(channel);
        impl->watching = true;
        QObject::connect(driver, &QSqlDriver::notification, context,
                         [changed = std::move(changed)](const QString& name, QSqlDriver::NotificationSource source,
                                                        const QVariant& payload) {
                             // This program's own changes it knows already.
                             if (source == QSqlDriver::SelfSource) return;
                             if (name == QLatin1String(kChangeChannel)) changed(payload.toString());
                         });
        return;
    }
    // A file tells nobody: its data version moves when another connection
    // commits to it.
    impl->poll = std::make_unique<QTimer>();
    QTimer* timer = impl->poll.get();
    auto last = std::make_shared<qint64>(-1);
    const auto version = [this]() -> qint64 {
        try {
            QSqlQuery q = impl->Run(QStringLiteral("PRAGMA data_version"));
            return q.next() ? q.value(0).toLongLong() : -1;
        } catch (const SiteStoreError&) {
            return -1;
        }
    };
    *last = version();
    QObject::connect(timer, &QTimer::timeout, context, [version, last, changed = std::move(changed)] {
        const qint64 now = version();
        if (now == *last) return;
        *last = now;
        changed(QString());
    });
    timer->start(pollMs);
}

}  // namespace varnex
