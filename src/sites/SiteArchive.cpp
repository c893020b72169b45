// What each site's module reported, kept under the site: status samples in
// compact blocks with their own figures, log lines one a row.
#include "sites/SiteArchive.h"

#include <QIODevice>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

#include "lang/Texts.h"
#include "sites/StoreImpl.h"

namespace varnex {

namespace {

// Half an hour of reports at one every 5 s: a day's chart decodes a few
// dozen blocks, a year's reads the figures of the blocks and decodes only
// those that straddle the chart's spans.
constexpr int kBlockSamples = 360;
// Blocks a CSV export reads at a time.
constexpr int kExportPage = 200;

constexpr StatusSeries kAllSeries[] = {kStatusSignal, kStatusVoltage, kStatusSensorTemperature,
                                       kStatusModuleTemperature};

// A sample in its series' units, as blocks keep it.
struct Units {
    qint64 atMs = 0;
    std::optional<qint64> v[kStatusSeriesCount];
};

Units ToUnitsSample(const StatusSample& sample) {
    Units u{sample.atMs, {}};
    for (const StatusSeries s : kAllSeries)
        if (sample.values[s]) u.v[s] = archive::ToUnits(s, *sample.values[s]);
    return u;
}

StatusSample FromUnitsSample(const Units& u) {
    StatusSample sample{u.atMs, {}};
    for (const StatusSeries s : kAllSeries)
        if (u.v[s]) sample.values[s] = archive::FromUnits(s, *u.v[s]);
    return sample;
}

bool HasValue(const Units& u) {
    return std::any_of(std::begin(u.v), std::end(u.v), [](const auto& v) { return v.has_value(); });
}

// The body of a block. Each sample is written against the one before it
// (the first against zeros), in LEB128 varints (7 bits a byte, the lowest
// first, the top bit saying more follows) of zigzag-mapped signed numbers
// (0, -1, 1, -2 … as 0, 1, 2, 3 …), so that small changes take a byte:
//
//   head    varint: zigzag(D - D') << 5 | M << 4 | C
//           D: the milliseconds since the sample before (for the first, its
//              time itself); D': the same of the sample before (0 for the
//              first two), so that a steady rhythm costs nothing
//           M: the set of series present differs from the sample before's
//              (none present before the first)
//           C: bit i set when series i is present with a value other than
//              its last one in the block (0 before its first)
//   mask    one byte, only with M: bit i set when series i is present
//   values  for each series i with bit i of C, i from 0 up: varint
//           zigzag(value - its last value), in the series' units
//
// A steady report with only the voltage moving by a few mV takes two or
// three bytes. Every sample's encoding depends only on those before it, so
// a block added to keeps its old body as the beginning of the new one.
quint64 Zigzag(qint64 n) { return (quint64(n) << 1) ^ quint64(n >> 63); }
qint64 Unzigzag(quint64 u) { return qint64(u >> 1) ^ -qint64(u & 1); }

void PutVarint(QByteArray& out, quint64 u) {
    while (u >= 0x80) {
        out.append(char((u & 0x7F) | 0x80));
        u >>= 7;
    }
    out.append(char(u));
}

bool GetVarint(const QByteArray& in, qsizetype& at, quint64& u) {
    u = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const auto byte = quint8(in[at++]);
        u |= quint64(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

QByteArray EncodeUnits(const std::vector<Units>& samples) {
    QByteArray out;
    out.reserve(qsizetype(samples.size()) * 4 + 16);
    qint64 lastTime = 0, lastDelta = 0;
    int lastMask = 0;
    qint64 last[kStatusSeriesCount] = {};
    bool first = true;
    for (const Units& u : samples) {
        const qint64 delta = u.atMs - lastTime;
        int mask = 0, changed = 0;
        for (int s = 0; s < kStatusSeriesCount; ++s) {
            if (!u.v[s]) continue;
            mask |= 1 << s;
            if (*u.v[s] != last[s]) changed |= 1 << s;
        }
        PutVarint(out, Zigzag(delta - lastDelta) << 5 | quint64(mask != lastMask) << 4 | quint64(changed));
        if (mask != lastMask) out.append(char(mask));
        for (int s = 0; s < kStatusSeriesCount; ++s)
            if (changed & 1 << s) {
                PutVarint(out, Zigzag(*u.v[s] - last[s]));
                last[s] = *u.v[s];
            }
        lastTime = u.atMs;
        lastDelta = first ? 0 : delta;
        lastMask = mask;
        first = false;
    }
    return out;
}

// Appends the body's samples to `samples`; false when it stopped at damage.
bool DecodeUnits(const QByteArray& body, std::vector<Units>& samples) {
    qsizetype at = 0;
    qint64 lastTime = 0, lastDelta = 0;
    int mask = 0;
    qint64 last[kStatusSeriesCount] = {};
    bool first = true;
    while (at < body.size()) {
        quint64 head = 0;
        if (!GetVarint(body, at, head)) return false;
        const qint64 change = Unzigzag(head >> 5);
        if (change > 4 * archive::kTimeLimit || change < -4 * archive::kTimeLimit) return false;
        const qint64 delta = lastDelta + change;
        const qint64 time = lastTime + delta;
        if ((!first && delta < 0) || time > archive::kTimeLimit || time < -archive::kTimeLimit) return false;
        if (head & 0x10) {
            if (at >= body.size()) return false;
            mask = quint8(body[at++]);
            if (mask >= 1 << kStatusSeriesCount) return false;
        }
        const int changed = int(head & 0x0F);
        if (changed & ~mask) return false;
        Units u{time, {}};
        for (int s = 0; s < kStatusSeriesCount; ++s) {
            if (changed & 1 << s) {
                quint64 d = 0;
                if (!GetVarint(body, at, d)) return false;
                const qint64 value = qint64(quint64(last[s]) + quint64(Unzigzag(d)));
                if (value > archive::kUnitsLimit || value < -archive::kUnitsLimit) return false;
                last[s] = value;
            }
            if (mask & 1 << s) u.v[s] = last[s];
        }
        samples.push_back(u);
        lastTime = time;
        lastDelta = first ? 0 : delta;
        first = false;
    }
    return true;
}

// The lowest and highest value of each series over some samples.
struct Extremes {
    std::optional<qint64> low[kStatusSeriesCount], high[kStatusSeriesCount];
    void Add(const Units& u) {
        for (int s = 0; s < kStatusSeriesCount; ++s)
            if (u.v[s]) Add(s, *u.v[s], *u.v[s]);
    }
    void Add(int s, qint64 lo, qint64 hi) {
        low[s] = low[s] ? std::min(*low[s], lo) : lo;
        high[s] = high[s] ? std::max(*high[s], hi) : hi;
    }
};

QVariant Nullable(const std::optional<qint64>& v) {
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<qint64>());
}

// A span of a thinned chart: what fell into it.
struct Span {
    qint64 firstMs = std::numeric_limits<qint64>::max();
    qint64 lastMs = std::numeric_limits<qint64>::min();
    qint64 count = 0;
    Extremes extremes;
};

// The columns of a block's figures, in the order the queries read them.
const QString kFigures = QStringLiteral(
    "signal_min, signal_max, supply_mv_min, supply_mv_max, sensor_dc_min, sensor_dc_max, module_dc_min, "
    "module_dc_max");

// The status page's own time format: local time with its offset.
std::string IsoTime(qint64 atMs) {
    const std::time_t seconds = std::time_t(atMs >= 0 ? atMs / 1000 : (atMs - 999) / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string iso(text);
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
}

}  // namespace

namespace archive {

std::optional<qint64> ToUnits(StatusSeries series, double value) {
    const double units = std::round(value * kScale[series]);
    if (!std::isfinite(units) || std::fabs(units) > double(kUnitsLimit)) return std::nullopt;
    return qint64(units);
}

double FromUnits(StatusSeries series, qint64 units) {
    // One division, correctly rounded: 13800 mV comes back as the very
    // double that "13.8" reads as.
    return double(units) / kScale[series];
}

StatusSample Kept(const StatusSample& sample) { return FromUnitsSample(ToUnitsSample(sample)); }

QByteArray Encode(const std::vector<StatusSample>& samples) {
    std::vector<Units> units;
    units.reserve(samples.size());
    for (const StatusSample& s : samples) units.push_back(ToUnitsSample(s));
    return EncodeUnits(units);
}

std::vector<StatusSample> Decode(const QByteArray& body) {
    std::vector<Units> units;
    DecodeUnits(body, units);
    std::vector<StatusSample> samples;
    samples.reserve(units.size());
    for (const Units& u : units) samples.push_back(FromUnitsSample(u));
    return samples;
}

}  // namespace archive

void SiteStore::ArchiveStatus(qint64 siteId, const std::vector<StatusSample>& samples) {
    std::vector<Units> incoming;
    incoming.reserve(samples.size());
    for (const StatusSample& sample : samples) {
        const Units u = ToUnitsSample(sample);
        if (!HasValue(u)) continue;
        if (u.atMs > archive::kTimeLimit || u.atMs < -archive::kTimeLimit ||
            (!incoming.empty() && u.atMs < incoming.back().atMs))
            throw SiteStoreError(Text("txtSitesFailed")
                                     .arg(where, QStringLiteral("status samples out of time order"))
                                     .toStdString());
        incoming.push_back(u);
    }
    if (incoming.empty()) return;
    Impl::Transaction t(*impl);
    // The site's row held to the end: two programs adding to one site's open
    // block take turns, and a site deleted meanwhile is told as such.
    if (!impl->Run(QStringLiteral("SELECT id FROM sites WHERE id = ?") + impl->dialect.lockRows, {siteId}).next())
        throw SiteStoreError(Text("txtSiteGone").arg(siteId).toStdString());
    std::vector<Units> block;
    QVariant openId;
    {
        QSqlQuery open = impl->Run(QStringLiteral("SELECT id, last_ms, samples, body FROM status_blocks "
                                                  "WHERE site_id = ? ORDER BY first_ms DESC, id DESC LIMIT 1"),
                                   {siteId});
        if (open.next()) {
            // Blocks never overlap in time: a chart's span and the CSV
            // take them in order.
            if (incoming.front().atMs < open.value(1).toLongLong())
                throw SiteStoreError(Text("txtSitesFailed")
                                         .arg(where, QStringLiteral("status samples older than those kept"))
                                         .toStdString());
            // A damaged open block is left as it is and a new one begun.
            if (open.value(2).toInt() < kBlockSamples &&
                DecodeUnits(open.value(3).toByteArray(), block) && int(block.size()) == open.value(2).toInt())
                openId = open.value(0);
            else
                block.clear();
        }
    }
    const auto flush = [&] {
        Extremes e;
        for (const Units& u : block) e.Add(u);
        QVariantList values{block.back().atMs, qint64(block.size())};
        for (int s = 0; s < kStatusSeriesCount; ++s) values << Nullable(e.low[s]) << Nullable(e.high[s]);
        values << EncodeUnits(block);
        if (openId.isValid()) {
            impl->Run(QStringLiteral("UPDATE status_blocks SET last_ms = ?, samples = ?, signal_min = ?, "
                                     "signal_max = ?, supply_mv_min = ?, supply_mv_max = ?, sensor_dc_min = ?, "
                                     "sensor_dc_max = ?, module_dc_min = ?, module_dc_max = ?, body = ? WHERE id = ?"),
                      values << openId);
        } else {
            values.prepend(block.front().atMs);
            values.prepend(siteId);
            impl->Run(QStringLiteral("INSERT INTO status_blocks (site_id, first_ms, last_ms, samples, %1, body) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                          .arg(kFigures),
                      values);
        }
    };
    for (const Units& u : incoming) {
        block.push_back(u);
        if (int(block.size()) == kBlockSamples) {
            flush();
            block.clear();
            openId = QVariant();
        }
    }
    if (!block.empty()) flush();
    t.Commit();
}

std::optional<std::pair<qint64, qint64>> SiteStore::StatusSpan(qint64 siteId) const {
    QSqlQuery q = impl->Run(
        QStringLiteral("SELECT (SELECT first_ms FROM status_blocks WHERE site_id = ? ORDER BY first_ms, id LIMIT 1), "
                       "(SELECT last_ms FROM status_blocks WHERE site_id = ? ORDER BY first_ms DESC, id DESC LIMIT 1)"),
        {siteId, siteId});
    if (!q.next() || q.value(0).isNull()) return std::nullopt;
    return std::make_pair(q.value(0).toLongLong(), q.value(1).toLongLong());
}

std::optional<StatusSample> SiteStore::LatestStatus(qint64 siteId) const {
    QSqlQuery q = impl->Run(QStringLiteral("SELECT body FROM status_blocks WHERE site_id = ? "
                                           "ORDER BY first_ms DESC, id DESC LIMIT 1"),
                            {siteId});
    if (!q.next()) return std::nullopt;
    std::vector<Units> block;
    DecodeUnits(q.value(0).toByteArray(), block);
    if (block.empty()) return std::nullopt;
    return FromUnitsSample(block.back());
}

std::vector<StatusSample> SiteStore::StatusHistoryOf(qint64 siteId, qint64 fromMs, qint64 toMs, int points) const {
    // The period narrowed to what is kept: the spans are spent on samples,
    // and no span's arithmetic overflows however wide the period asked.
    const auto span = StatusSpan(siteId);
    if (!span) return {};
    fromMs = std::max(fromMs, span->first);
    toMs = std::min(toMs, span->second);
    if (toMs < fromMs) return {};
    // The block a period begins in may begin before it.
    qint64 start = fromMs;
    {
        QSqlQuery q = impl->Run(
            QStringLiteral("SELECT MAX(first_ms) FROM status_blocks WHERE site_id = ? AND first_ms <= ?"),
            {siteId, fromMs});
        if (q.next() && !q.value(0).isNull()) start = q.value(0).toLongLong();
    }
    const auto inPeriod = [&](const Units& u) { return u.atMs >= fromMs && u.atMs <= toMs; };
    points = std::max(points, 2);
    qint64 total = 0;
    {
        QSqlQuery q = impl->Run(QStringLiteral("SELECT SUM(samples) FROM status_blocks WHERE site_id = ? "
                                               "AND first_ms BETWEEN ? AND ?"),
                                {siteId, start, toMs});
        if (q.next()) total = q.value(0).toLongLong();
    }
    std::vector<StatusSample> samples;
    // The blocks the period begins and ends in may hold more than it does:
    // a few blocks are counted sample by sample.
    if (total <= qint64(points) + 2 * kBlockSamples) {
        QSqlQuery q = impl->Run(QStringLiteral("SELECT body FROM status_blocks WHERE site_id = ? "
                                               "AND first_ms BETWEEN ? AND ? ORDER BY first_ms, id"),
                                {siteId, start, toMs});
        std::vector<Units> block;
        while (q.next()) {
            block.clear();
            DecodeUnits(q.value(0).toByteArray(), block);
            for (const Units& u : block)
                if (inPeriod(u)) samples.push_back(FromUnitsSample(u));
        }
        if (qsizetype(samples.size()) <= points) return samples;
        samples.clear();
    }
    const qint64 spans = points / 2;
    const qint64 width = (toMs - fromMs) / spans + 1;
    std::map<qint64, Span> chart;
    // Blocks wholly inside one span: their figures, summed by the engine.
    const QString within = QStringLiteral(
        "first_ms >= ? AND last_ms <= ? AND (first_ms - ?) / ? = (last_ms - ?) / ?");
    const QVariantList withinValues{fromMs, toMs, fromMs, width, fromMs, width};
    {
        QSqlQuery q = impl->Run(
            QStringLiteral("SELECT (first_ms - ?) / ? AS span, MIN(first_ms), MAX(last_ms), SUM(samples), "
                           "MIN(signal_min), MAX(signal_max), MIN(supply_mv_min), MAX(supply_mv_max), "
                           "MIN(sensor_dc_min), MAX(sensor_dc_max), MIN(module_dc_min), MAX(module_dc_max) "
                           "FROM status_blocks WHERE site_id = ? AND first_ms BETWEEN ? AND ? AND %1 GROUP BY span")
                .arg(within),
            QVariantList{fromMs, width, siteId, fromMs, toMs} + withinValues);
        while (q.next()) {
            Span& s = chart[q.value(0).toLongLong()];
            s.firstMs = std::min(s.firstMs, q.value(1).toLongLong());
            s.lastMs = std::max(s.lastMs, q.value(2).toLongLong());
            s.count += q.value(3).toLongLong();
            for (int series = 0; series < kStatusSeriesCount; ++series)
                if (!q.value(4 + 2 * series).isNull())
                    s.extremes.Add(series, q.value(4 + 2 * series).toLongLong(), q.value(5 + 2 * series).toLongLong());
        }
    }
    // The others, sample by sample.
    {
        QSqlQuery q = impl->Run(QStringLiteral("SELECT body FROM status_blocks WHERE site_id = ? "
                                               "AND first_ms BETWEEN ? AND ? AND NOT (%1)")
                                    .arg(within),
                                QVariantList{siteId, start, toMs} + withinValues);
        std::vector<Units> block;
        while (q.next()) {
            block.clear();
            DecodeUnits(q.value(0).toByteArray(), block);
            for (const Units& u : block) {
                if (!inPeriod(u)) continue;
                Span& s = chart[(u.atMs - fromMs) / width];
                s.firstMs = std::min(s.firstMs, u.atMs);
                s.lastMs = std::max(s.lastMs, u.atMs);
                ++s.count;
                s.extremes.Add(u);
            }
        }
    }
    samples.reserve(chart.size() * 2);
    for (const auto& [index, s] : chart) {
        Units low{s.firstMs, {}}, high{s.lastMs, {}};
        for (int series = 0; series < kStatusSeriesCount; ++series) {
            low.v[series] = s.extremes.low[series];
            high.v[series] = s.extremes.high[series];
        }
        samples.push_back(FromUnitsSample(low));
        if (s.count > 1) samples.push_back(FromUnitsSample(high));
    }
    return samples;
}

bool SiteStore::WriteStatusCsv(qint64 siteId, qint64 fromMs, qint64 toMs, QIODevice& out) const {
    if (out.write("time,gsm_signal,supply_voltage_v,sensor_temperature_c,module_temperature_c\n") < 0) return false;
    if (toMs < fromMs) return true;
    qint64 start = fromMs;
    {
        QSqlQuery q = impl->Run(
            QStringLiteral("SELECT MAX(first_ms) FROM status_blocks WHERE site_id = ? AND first_ms <= ?"),
            {siteId, fromMs});
        if (q.next() && !q.value(0).isNull()) start = q.value(0).toLongLong();
    }
    // A page of blocks at a time, each page after the last block of the one
    // before: a year's export never holds the year in memory.
    qint64 afterFirst = std::numeric_limits<qint64>::min(), afterId = std::numeric_limits<qint64>::min();
    std::vector<Units> block;
    std::string text;
    for (;;) {
        QSqlQuery q = impl->Run(QStringLiteral("SELECT first_ms, id, body FROM status_blocks WHERE site_id = ? "
                                               "AND first_ms BETWEEN ? AND ? AND (first_ms > ? OR "
                                               "(first_ms = ? AND id > ?)) ORDER BY first_ms, id LIMIT ?"),
                                {siteId, start, toMs, afterFirst, afterFirst, afterId, kExportPage});
        int rows = 0;
        text.clear();
        while (q.next()) {
            ++rows;
            afterFirst = q.value(0).toLongLong();
            afterId = q.value(1).toLongLong();
            block.clear();
            DecodeUnits(q.value(2).toByteArray(), block);
            for (const Units& u : block) {
                if (u.atMs < fromMs || u.atMs > toMs) continue;
                text += IsoTime(u.atMs);
                for (const StatusSeries s : kAllSeries) {
                    text += ',';
                    if (!u.v[s]) continue;
                    char number[32];
                    const auto written = std::to_chars(number, number + sizeof number, archive::FromUnits(s, *u.v[s]));
                    text.append(number, written.ptr);
                }
                text += '\n';
            }
        }
        if (!text.empty() && out.write(text.data(), qint64(text.size())) != qint64(text.size())) return false;
        if (rows < kExportPage) return true;
    }
}

void SiteStore::ArchiveLog(qint64 siteId, const std::vector<std::pair<qint64, QString>>& lines) {
    if (lines.empty()) return;
    Impl::Transaction t(*impl);
    if (!impl->Run(QStringLiteral("SELECT id FROM sites WHERE id = ?"), {siteId}).next())
        throw SiteStoreError(Text("txtSiteGone").arg(siteId).toStdString());
    QSqlQuery insert(impl->Db());
    if (!insert.prepare(QStringLiteral("INSERT INTO site_log (site_id, at_ms, line) VALUES (?, ?, ?)")))
        impl->Fail(insert.lastError());
    for (const auto& [atMs, text] : lines) {
        QString line = text;
        line.replace(QChar(0), QChar(0xFFFD));
        insert.bindValue(0, siteId);
        insert.bindValue(1, atMs);
        insert.bindValue(2, Stored(line));
        if (!insert.exec()) impl->Fail(insert.lastError());
    }
    t.Commit();
}

std::vector<LogLine> SiteStore::LogOf(qint64 siteId, qint64 fromMs, qint64 toMs, int limit,
                                      const std::optional<LogLine>& after) const {
    if (limit <= 0 || toMs < fromMs) return {};
    QString sql = QStringLiteral("SELECT id, at_ms, line FROM site_log WHERE site_id = ? AND at_ms BETWEEN ? AND ?");
    QVariantList values{siteId, fromMs, toMs};
    if (after) {
        sql += QStringLiteral(" AND (at_ms > ? OR (at_ms = ? AND id > ?))");
        values << after->atMs << after->atMs << after->id;
    }
    sql += QStringLiteral(" ORDER BY at_ms, id LIMIT ?");
    values << limit;
    QSqlQuery q = impl->Run(sql, values);
    std::vector<LogLine> lines;
    while (q.next()) lines.push_back({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()});
    return lines;
}

void SiteStore::MoveArchive(const SiteStore& from, qint64 fromSite, qint64 toSite, Moved& moved) {
    // Blocks go as they are, figures and body: a block is known by its
    // site and first sample.
    QSqlQuery blocks = from.impl->Run(
        QStringLiteral("SELECT first_ms, last_ms, samples, %1, body FROM status_blocks WHERE site_id = ? "
                       "ORDER BY first_ms")
            .arg(kFigures),
        {fromSite});
    while (blocks.next()) {
        if (impl->Run(QStringLiteral("SELECT 1 FROM status_blocks WHERE site_id = ? AND first_ms = ?"),
                      {toSite, blocks.value(0)})
                .next())
            continue;
        QVariantList values{toSite};
        for (int c = 0; c < 12; ++c) values << blocks.value(c);
        impl->Run(QStringLiteral("INSERT INTO status_blocks (site_id, first_ms, last_ms, samples, %1, body) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(kFigures),
                  values);
        ++moved.statusBlocks;
    }
    QSqlQuery lines = from.impl->Run(
        QStringLiteral("SELECT at_ms, line FROM site_log WHERE site_id = ? ORDER BY at_ms, id"), {fromSite});
    while (lines.next()) {
        if (impl->Run(QStringLiteral("SELECT 1 FROM site_log WHERE site_id = ? AND at_ms = ? AND line = ?"),
                      {toSite, lines.value(0), lines.value(1)})
                .next())
            continue;
        impl->Run(QStringLiteral("INSERT INTO site_log (site_id, at_ms, line) VALUES (?, ?, ?)"),
                  {toSite, lines.value(0), lines.value(1)});
        ++moved.logLines;
    }
}

}  // namespace varnex
