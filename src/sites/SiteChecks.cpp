// Where each site's unattended checks stand, and the leases by which the
// runners share them.
#include "sites/StoreImpl.h"

namespace varnex {

namespace {
// A site that may be taken: a phone to call, due unless all are asked, no
// live lease, not tried in this round. Binds now, round start, all.
const QString kTakable = QStringLiteral(
    "s.phone <> '' AND (? = 1 OR (s.check_days > 0 AND COALESCE(c.due_ms, 0) <= ?)) "
    "AND COALESCE(c.claimed_until_ms, 0) < ? AND COALESCE(c.last_try_ms, 0) < ?");
}  // namespace

// Lists the sites a runner may try now, soonest due first, then by name; a site never scheduled
// counts as due at 0. The four values fill kTakable's placeholders in order. A site with no
// site_checks row joins as all zeros, so it is takable whenever it has a phone and either all is
// set or check_days is above zero. Example: with round start 1000, a row whose last_try_ms is 1200
// stays out until a round that starts after 1200.
std::vector<CheckCandidate> SiteStore::CheckCandidates(qint64 nowMs, qint64 roundStartMs, bool all) const {
    QSqlQuery q = impl->Run(
        QStringLiteral("SELECT s.id, s.name, s.phone, s.check_days, s.check_window, COALESCE(c.tries, 0), "
                       "COALESCE(c.due_ms, 0), COALESCE(c.last_try_ms, 0) FROM sites s "
                       "LEFT JOIN site_checks c ON c.site_id = s.id WHERE %1 "
                       "ORDER BY COALESCE(c.due_ms, 0), s.name")
            .arg(kTakable),
        {all ? 1 : 0, nowMs, nowMs, roundStartMs});
    std::vector<CheckCandidate> candidates;
    while (q.next())
        candidates.push_back({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toInt(),
                              q.value(4).toString(), q.value(5).toInt(), q.value(6).toLongLong(),
                              q.value(7).toLongLong()});
    return candidates;
}

bool SiteStore::ClaimCheck(qint64 siteId, const QString& runner, qint64 nowMs, qint64 leaseMs, qint64 roundStartMs,
                           bool all) {
    // The placeholder row and the conditional update form one unit: a failure in either rolls both
    // back.
    Impl::Transaction t(*impl);
    // Gives the update below a row to hit for a site never checked; an existing row is left as it
    // is.
    impl->Run(QStringLiteral("INSERT INTO site_checks (site_id, due_ms, tries, last_try_ms, claimed_by, "
                             "claimed_until_ms) VALUES (?, 0, 0, 0, '', 0) ON CONFLICT (site_id) DO NOTHING"),
              {siteId});
    // One statement decides: two runners after the same site both get to
    // it, and the server lets the second see the first's lease before it
    // decides (a file has one writer at a time anyway).
    QSqlQuery q = impl->Run(
        QStringLiteral("UPDATE site_checks SET claimed_by = ?, claimed_until_ms = ? WHERE site_id = ? AND site_id IN "
                       "(SELECT s.id FROM sites s LEFT JOIN site_checks c ON c.site_id = s.id WHERE s.id = ? AND %1) "
                       "AND claimed_until_ms < ? AND last_try_ms < ?")
            .arg(kTakable),
        {runner, nowMs + leaseMs, siteId, siteId, all ? 1 : 0, nowMs, nowMs, roundStartMs, nowMs, roundStartMs});
    // Exactly one changed row means this runner now holds the lease until nowMs plus leaseMs. Zero
    // means another runner holds it, the site was tried this round, or it is no longer takable.
    const bool claimed = q.numRowsAffected() == 1;
    t.Commit();
    return claimed;
}

void SiteStore::RenewClaims(const QString& runner, qint64 untilMs) {
    // Pushes out every lease this runner still names. Rows whose lease FinishCheck or ReleaseCheck
    // ended hold 0 and are left alone.
    impl->Run(QStringLiteral("UPDATE site_checks SET claimed_until_ms = ? WHERE claimed_by = ? AND claimed_until_ms > 0"),
              {untilMs, runner});
}

void SiteStore::FinishCheck(qint64 siteId, const QString& runner, qint64 atMs, int tries, qint64 dueMs) {
    // Ends the lease and records the try only while this runner is still the holder; if another
    // runner took the site after the lease ran out, nothing changes. Setting last_try_ms to atMs
    // keeps the site out of the rest of any round that began before atMs.
    impl->Run(QStringLiteral("UPDATE site_checks SET due_ms = ?, tries = ?, last_try_ms = ?, claimed_by = '', "
                             "claimed_until_ms = 0 WHERE site_id = ? AND claimed_by = ?"),
              {dueMs, tries, atMs, siteId, runner});
}

void SiteStore::ReleaseCheck(qint64 siteId, const QString& runner) {
    impl->Run(QStringLiteral("UPDATE site_checks SET claimed_by = '', claimed_until_ms = 0 "
                             "WHERE site_id = ? AND claimed_by = ?"),
              {siteId, runner});
}

void SiteStore::NoteCheck(qint64 siteId, qint64 atMs, const QString& outcome, std::optional<int> signal,
                          std::optional<int> supplyMv) {
    // A null typed as an integer, bound where a reading is absent so that the column gets SQL
    // NULL.
    const QVariant noNumber(QMetaType(QMetaType::Int));
    const QVariant s = signal ? QVariant(*signal) : noNumber, v = supplyMv ? QVariant(*supplyMv) : noNumber;
    // On an existing row only the last-check columns change, so a lease or schedule held there is
    // not disturbed. A new row starts with zeros: unclaimed and due.
    impl->Run(QStringLiteral("INSERT INTO site_checks (site_id, due_ms, tries, last_try_ms, claimed_by, claimed_until_ms, "
                             "last_check_ms, last_outcome, last_signal, last_supply_mv) VALUES (?, 0, 0, 0, '', 0, ?, ?, ?, ?) "
                             "ON CONFLICT (site_id) DO UPDATE SET last_check_ms = excluded.last_check_ms, "
                             "last_outcome = excluded.last_outcome, last_signal = excluded.last_signal, "
                             "last_supply_mv = excluded.last_supply_mv"),
              {siteId, atMs, Stored(outcome), s, v});
}

std::optional<CheckState> SiteStore::CheckStateOf(qint64 siteId) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT due_ms, tries, last_try_ms, claimed_by, claimed_until_ms "
                                           "FROM site_checks WHERE site_id = ?"),
                            {siteId});
    // No row means the site was never claimed or noted.
    if (!q.next()) return std::nullopt;
    return CheckState{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toLongLong(), q.value(3).toString(),
                      q.value(4).toLongLong()};
}

}  // namespace varnex
