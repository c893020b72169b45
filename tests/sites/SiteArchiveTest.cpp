// What a site's module reported, kept under the site on both engines: every
// sample comes back exactly to its precision, a long period thinned keeps
// its extremes, blocks are filled in place and split, the archive goes with
// its site, and the log answers by period, page by page.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "ServerFixture.h"
#include "sites/SiteArchive.h"
#include "sites/SiteStore.h"
#include "status/StatusHistory.h"

namespace varnex {
namespace {

// A day in milliseconds: 24 × 3600 × 1000 = 86,400,000.
constexpr qint64 kDay = 24 * 3600 * 1000;
// 2024-03-01 00:00 UTC.
constexpr qint64 kT0 = 1709251200000;

// This is the absent value typed as std::optional<double>, so it can stand among plain numbers in
// Sample's arguments.
std::optional<double> None() { return std::nullopt; }

}  // namespace

// Lets gtest show samples in failure messages as {time, v, v, v, v}, with - for a missing value.
void PrintTo(const StatusSample& s, std::ostream* os) {
    *os << "{" << s.atMs;
    for (const auto& v : s.values) {
        *os << ", ";
        if (v) *os << *v;
        else *os << "-";
    }
    *os << "}";
}

namespace {

// The four values fill the sample's values array in the order signal, voltage, sensor temperature,
// module temperature.
StatusSample Sample(qint64 atMs, std::optional<double> signal, std::optional<double> volts,
                    std::optional<double> sensor, std::optional<double> module) {
    return StatusSample{atMs, {signal, volts, sensor, module}};
}

// A report every 5 s, as a module on USB sends them, with the jitter of the
// program receiving them and values that wander.
std::vector<StatusSample> Reports(qint64 from, int count, std::uint32_t seed = 1) {
    std::mt19937 rng(seed);
    std::vector<StatusSample> samples;
    qint64 at = from;
    int signal = 20, mv = 13800, sensor = 215, module = 301;
    for (int i = 0; i < count; ++i) {
        // About one report in ten changes the signal by −1, 0 or +1, kept within 0..31.
        if (rng() % 10 == 0) signal = std::clamp(signal + int(rng() % 3) - 1, 0, 31);
        mv += int(rng() % 21) - 10;
        if (rng() % 20 == 0) sensor += int(rng() % 3) - 1;
        if (rng() % 30 == 0) module += int(rng() % 3) - 1;
        samples.push_back(Sample(at, signal, mv / 1000.0, sensor / 10.0, module / 10.0));
        at += 5000 + int(rng() % 61) - 30;
    }
    return samples;
}

using sitetest::Engine;
using sitetest::kEngines;

// Each case runs once per engine: a SQLite file in the case's own folder, or a fresh database on
// the test server, skipped when there is none. Two sites are made so that cases can show one
// site's archive never reaches the other.
class Archive : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        address = GetParam().address(dir.path());
        if (address.isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
        store = SiteStore::Open(address);
        site = store->CreateSite({QStringLiteral("Depot")});
        other = store->CreateSite({QStringLiteral("Bakery")});
    }
    // A number the engine answers, asked straight of it.
    qint64 Ask(const QString& sql) const {
        // Ask opens a connection of its own, PostgreSQL or SQLite according to the address, and
        // returns the first column of the first row as an integer. It gives −1 if the connection
        // does not open. A failure is added when the query fails or returns no row.
        qint64 answer = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(SiteStore::IsServer(address) ? QStringLiteral("QPSQL")
                                                                                     : QStringLiteral("QSQLITE"),
                                                        QStringLiteral("archive-ask"));
            if (SiteStore::IsServer(address)) db.setConnectOptions(address);
            else db.setDatabaseName(address);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next()) answer = q.value(0).toLongLong();
                else ADD_FAILURE() << q.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("archive-ask"));
        return answer;
    }
    qint64 Blocks(qint64 of) const {
        return Ask(QStringLiteral("SELECT COUNT(*) FROM status_blocks WHERE site_id = %1").arg(of));
    }
    std::vector<StatusSample> All(qint64 of) const {
        // The whole time range with the largest point count, so nothing is thinned and every
        // stored sample comes back.
        return store->StatusHistoryOf(of, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
                                      std::numeric_limits<int>::max());
    }

    QTemporaryDir dir;
    QString address;
    std::unique_ptr<SiteStore> store;
    qint64 site = 0, other = 0;
};

TEST_P(Archive, SamplesComeBackExactlyWithTheirGapsAndMissingValues) {
    // Values as the module writes them, at the precision they are kept in.
    const std::vector<StatusSample> samples = {
        Sample(kT0, 31, 13.8, 21.5, 30.1),
        Sample(kT0 + 5003, 0, 0.0, -0.5, -40.0),
        Sample(kT0 + 5003, None(), 12.345, None(), None()),  // the same millisecond
        Sample(kT0 + 9998, 17, None(), None(), 85.3),
        Sample(kT0 + 40 * kDay, 5, 9.001, -12.3, None()),  // after weeks without a report
        Sample(kT0 + 40 * kDay + 1, 5, 9.001, -12.3, None()),  // nothing changed
        Sample(kT0 + 40 * kDay + 2, None(), None(), None(), 0.1),
        Sample(kT0 + 400 * kDay, 99, 65.535, 125.0, -55.0),
    };
    // One at a time, as reports come, and the rest in one call.
    for (std::size_t i = 0; i < 3; ++i) store->ArchiveStatus(site, {samples[i]});
    // Samples 3 to 7 go in one call. Together with the three single calls, they must read back
    // equal to the list, including both samples of one millisecond and every missing value.
    store->ArchiveStatus(site, std::vector<StatusSample>(samples.begin() + 3, samples.end()));
    EXPECT_EQ(All(site), samples);
    EXPECT_EQ(store->LatestStatus(site), samples.back());
    // The span is the first and last sample's times, here 400 days apart.
    EXPECT_EQ(store->StatusSpan(site), std::make_pair(samples.front().atMs, samples.back().atMs));
    EXPECT_TRUE(All(other).empty()) << "another site's archive is its own";

    // Finer than kept is rounded; what is no number, or no reading, is left
    // out; a sample with nothing left is not kept.
    const qint64 t = samples.back().atMs + 5000;
    // The expected result shows the kept precision: the signal is whole (20.4 → 20), the voltage
    // is in thousandths (13.80049 → 13.8, −13.8006 → −13.801), and temperatures are in tenths
    // (21.549 → 21.5, −0.04 → 0.0). NaN, infinity and 1e300 are dropped, so the second sample,
    // left with nothing, is not kept.
    store->ArchiveStatus(other, {Sample(t, 20.4, 13.80049, 21.549, std::nan("")),
                                 Sample(t + 1, None(), std::numeric_limits<double>::infinity(), 1e300, None()),
                                 Sample(t + 2, None(), -13.8006, None(), -0.04)});
    EXPECT_EQ(All(other), (std::vector<StatusSample>{Sample(t, 20, 13.8, 21.5, None()),
                                                     Sample(t + 2, None(), -13.801, None(), 0.0)}));
}

TEST_P(Archive, BlocksAreFilledInPlaceThenSplitAndNothingIsLostAtTheirEdges) {
    const std::vector<StatusSample> samples = Reports(kT0, 1500);
    // The first 700 a report at a time: the open block is added to, not a
    // block made per report.
    for (int i = 0; i < 700; ++i) store->ArchiveStatus(site, {samples[std::size_t(i)]});
    // Seven hundred single reports land in two or three blocks.
    const qint64 afterSingles = Blocks(site);
    EXPECT_GE(afterSingles, 2);
    EXPECT_LE(afterSingles, 3);
    // The other 800 arrive in one call, bringing the site to four to six blocks, whose samples
    // column must still add up to exactly 1500.
    store->ArchiveStatus(site, std::vector<StatusSample>(samples.begin() + 700, samples.end()));
    const qint64 blocks = Blocks(site);
    EXPECT_GE(blocks, 4);
    EXPECT_LE(blocks, 6);
    EXPECT_EQ(All(site), samples);
    EXPECT_EQ(Ask(QStringLiteral("SELECT SUM(samples) FROM status_blocks WHERE site_id = %1").arg(site)), 1500);
    // Any period cut through blocks gives exactly its own samples.
    for (const auto& [from, to] : {std::pair{100, 900}, {359, 361}, {0, 0}, {1499, 1499}, {720, 1079}}) {
        SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
        const auto got = store->StatusHistoryOf(site, samples[std::size_t(from)].atMs,
                                                samples[std::size_t(to)].atMs, 100000);
        EXPECT_EQ(got, std::vector<StatusSample>(samples.begin() + from, samples.begin() + to + 1));
    }
}

TEST_P(Archive, ALongPeriodThinnedKeepsItsSpikesAndNothingFromOutsideIt) {
    // Three days of reports, one spike of each kind in the middle of them,
    // and just outside the period asked values that must not show.
    std::vector<StatusSample> samples = Reports(kT0, 3 * 17280);
    // lastIn is the second to last sample, so the period asked runs from samples[1] to
    // samples[lastIn]. The first sample's voltage of 99 and the last one's sensor reading of −99
    // lie just outside it and must appear in no answer.
    const std::size_t spike = 20000, dip = 31234, lastIn = samples.size() - 2;
    samples[spike].values[kStatusSignal] = 31;
    samples[spike].values[kStatusModuleTemperature] = 99.9;
    samples[dip].values[kStatusVoltage] = 7.5;
    samples[dip].values[kStatusSensorTemperature] = -30.0;
    samples.front().values[kStatusVoltage] = 99.0;
    samples.back().values[kStatusSensorTemperature] = -99.0;
    store->ArchiveStatus(site, samples);
    const qint64 from = samples[1].atMs, to = samples[lastIn].atMs;

    // Spans far longer than a block (answered from the blocks' figures) and
    // far shorter (from the samples).
    for (const int points : {40, 1000, 20000}) {
        // All three counts are below the 51,838 samples in the period, so every answer is thinned.
        SCOPED_TRACE(points);
        const auto got = store->StatusHistoryOf(site, from, to, points);
        ASSERT_FALSE(got.empty());
        EXPECT_LE(int(got.size()), points);
        // At least nine tenths of the points asked must come back: 900 for 1000, 36 for 40.
        EXPECT_GE(int(got.size()), points * 9 / 10) << "the points asked are used";
        // The first and last points sit exactly on the period's ends, not at the edge of a block
        // or span.
        EXPECT_EQ(got.front().atMs, from);
        EXPECT_EQ(got.back().atMs, to);
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(),
                                   [](const auto& a, const auto& b) { return a.atMs < b.atMs; }));
        for (const StatusSeries s : {kStatusSignal, kStatusVoltage, kStatusSensorTemperature,
                                     kStatusModuleTemperature}) {
            double low = INFINITY, high = -INFINITY, gotLow = INFINITY, gotHigh = -INFINITY;
            // Every report from Reports carries all four values, so each sample can be
            // dereferenced unchecked. The thinned answer must reach the same lowest and highest
            // value per series, which keeps the spike and the dip exact.
            for (std::size_t i = 1; i <= lastIn; ++i) {
                low = std::min(low, *samples[i].values[s]);
                high = std::max(high, *samples[i].values[s]);
            }
            for (const StatusSample& g : got) {
                ASSERT_TRUE(g.values[s]) << "every span has every series";
                gotLow = std::min(gotLow, *g.values[s]);
                gotHigh = std::max(gotHigh, *g.values[s]);
            }
            EXPECT_EQ(gotLow, low) << "series " << s;
            EXPECT_EQ(gotHigh, high) << "series " << s;
        }
    }
    // Few enough samples come as they are.
    EXPECT_EQ(store->StatusHistoryOf(site, samples[spike - 3].atMs, samples[spike + 3].atMs, 7),
              std::vector<StatusSample>(samples.begin() + long(spike) - 3, samples.begin() + long(spike) + 4));
}

TEST_P(Archive, APeriodWithoutSamplesIsEmptyAndSaysSo) {
    // Before anything is archived, every answer is empty: no history, no latest sample, no span.
    EXPECT_TRUE(All(site).empty());
    EXPECT_FALSE(store->LatestStatus(site));
    EXPECT_FALSE(store->StatusSpan(site));
    store->ArchiveStatus(site, Reports(kT0, 10));
    store->ArchiveStatus(site, Reports(kT0 + 10 * kDay, 10));
    // Each of these periods holds no samples: the gap between the two runs of ten reports (each
    // about 45 s long, the second ten days later), before the first, after the last, and one whose
    // start is after its end.
    for (const auto& [from, to] : {std::pair{kT0 + kDay, kT0 + 2 * kDay}, {kT0 - kDay, kT0 - 1},
                                   {kT0 + 11 * kDay, kT0 + 12 * kDay}, {kT0 + 5 * kDay, kT0}}) {
        EXPECT_TRUE(store->StatusHistoryOf(site, from, to, 1000).empty()) << from - kT0 << ".." << to - kT0;
        EXPECT_TRUE(store->StatusHistoryOf(site, from, to, 2).empty());
    }
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    // Writing the CSV of an empty period succeeds and gives the header line alone.
    EXPECT_TRUE(store->WriteStatusCsv(site, kT0 + kDay, kT0 + 2 * kDay, csv));
    EXPECT_EQ(csv.data().count('\n'), 1) << "the header alone";
}

TEST_P(Archive, SamplesOutOfTimeOrderAreRefusedWholeAndAGoneSiteKeepsNothing) {
    store->ArchiveStatus(site, Reports(kT0, 5));
    const auto before = All(site);
    const qint64 last = before.back().atMs;
    // Three calls are refused: one whose own samples go back in time, one earlier than what is
    // kept, and one with a sample at 2^60 ms. The third call's good first sample must not be kept
    // either.
    const std::vector<std::vector<StatusSample>> refused = {
        {Sample(last + 10, 1, None(), None(), None()), Sample(last + 5, 2, None(), None(), None())},
        {Sample(last - 1, 1, None(), None(), None())},
        {Sample(last + 10, 1, None(), None(), None()), Sample(qint64(1) << 60, 2, None(), None(), None())},
    };
    for (const auto& call : refused) EXPECT_THROW(store->ArchiveStatus(site, call), SiteStoreError);
    EXPECT_EQ(All(site), before) << "nothing of a refused call is kept";
    // A sample at the same millisecond as the last kept one is accepted.
    store->ArchiveStatus(site, {Sample(last, 3, None(), None(), None())});
    EXPECT_EQ(All(site).size(), before.size() + 1) << "the same time as the last is in order";

    // Once a site is deleted, archiving status or log lines for its id throws SiteStoreError.
    store->DeleteSite(other);
    EXPECT_THROW(store->ArchiveStatus(other, Reports(kT0, 3)), SiteStoreError);
    EXPECT_THROW(store->ArchiveLog(other, {{kT0, QStringLiteral("x")}}), SiteStoreError);
}

TEST_P(Archive, ASiteDeletedTakesItsArchiveAndOnlyItsOwn) {
    for (const qint64 s : {site, other}) {
        // Each site is seeded with its own id, so the two archives differ and any mix-up would
        // show.
        store->ArchiveStatus(s, Reports(kT0, 800, std::uint32_t(s)));
        store->ArchiveLog(s, {{kT0, QStringLiteral("boot")}, {kT0 + 1, QStringLiteral("GSM registered")}});
    }
    const auto kept = All(other);
    store->DeleteSite(site);
    // These counts go straight to the tables, so the site's blocks and log lines must be gone from
    // storage, not only from the store's queries.
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) FROM status_blocks WHERE site_id = %1").arg(site)), 0);
    EXPECT_EQ(Ask(QStringLiteral("SELECT COUNT(*) FROM site_log WHERE site_id = %1").arg(site)), 0);
    EXPECT_EQ(All(other), kept);
    // Both of the other site's log lines, at kT0 and kT0 + 1, remain.
    EXPECT_EQ(store->LogOf(other, kT0, kT0 + 1, 10).size(), 2u);
}

TEST_P(Archive, TheLogAnswersByPeriodInOrderPageByPage) {
    // The texts include a quote with SQL, letters outside ASCII and an emoji, LIKE wildcards, a
    // backslash and placeholder forms, a null QString, and control characters.
    const QString hostile[] = {
        QStringLiteral("O'Brien; DROP TABLE site_log; --"), QStringLiteral("Árvíztűrő ŘŠČ ăîșț 🚨"),
        QStringLiteral("%_ \\ ? :name $1"), QString(), QStringLiteral("tab\there\r\n"),
    };
    std::vector<std::pair<qint64, QString>> lines;
    // Five lines of one millisecond (one report's worth), then one a second.
    for (const QString& text : hostile) lines.emplace_back(kT0, text);
    for (int i = 1; i <= 20; ++i) lines.emplace_back(kT0 + i * 1000, QStringLiteral("line %1").arg(i));
    store->ArchiveLog(site, lines);
    store->ArchiveLog(other, {{kT0, QStringLiteral("another site's")}});
    // Lines of a module whose clock went back are kept, and read in time order.
    store->ArchiveLog(site, {{kT0 + 500, QStringLiteral("late")}, {kT0 + 21000, QString::fromUtf8("with\0NUL", 8)}});

    const auto all = store->LogOf(site, kT0, kT0 + 21000, 1000);
    ASSERT_EQ(all.size(), 27u);
    // Lines of one millisecond keep the order they were given, and a null QString comes back as an
    // empty string.
    for (std::size_t i = 0; i < std::size(hostile); ++i)
        EXPECT_EQ(all[i].text, hostile[i].isNull() ? QStringLiteral("") : hostile[i]) << "in the order they came";
    EXPECT_EQ(all[5].text, QStringLiteral("late"));
    EXPECT_EQ(all[6].text, QStringLiteral("line 1"));
    // The NUL comes back as U+FFFD, the Unicode replacement character.
    EXPECT_EQ(all.back().text, QStringLiteral("with\uFFFDNUL"));

    // Both ends of a period belong to it.
    const auto period = store->LogOf(site, kT0 + 2000, kT0 + 4000, 1000);
    ASSERT_EQ(period.size(), 3u);
    EXPECT_EQ(period.front().text, QStringLiteral("line 2"));
    EXPECT_EQ(period.back().text, QStringLiteral("line 4"));
    // Nothing lies after the last line, and a limit of 0 returns no lines.
    EXPECT_TRUE(store->LogOf(site, kT0 + 21001, kT0 + kDay, 1000).empty());
    EXPECT_TRUE(store->LogOf(site, kT0, kT0 + kDay, 0).empty());

    // Pages of two, cutting through the lines of one millisecond, give every
    // line once.
    std::vector<LogLine> paged;
    std::optional<LogLine> after;
    // Each page starts after the last line of the one before. Pages of two split the five kT0
    // lines two, two and one, so the cursor must tell apart lines of the same millisecond, or a
    // line would repeat or be skipped. An empty page ends the loop.
    for (;;) {
        const auto page = store->LogOf(site, kT0, kT0 + kDay, 2, after);
        ASSERT_LE(page.size(), 2u);
        if (page.empty()) break;
        paged.insert(paged.end(), page.begin(), page.end());
        after = page.back();
    }
    EXPECT_EQ(paged, all);
}

TEST_P(Archive, TheCsvIsTheStatusPagesOwnForThePeriod) {
    const std::vector<StatusSample> samples = Reports(kT0, 1000);
    // The last report has only voltage and module temperature, so the CSV must show missing values
    // the way the page does.
    const StatusSample partial = Sample(samples.back().atMs + 5000, None(), 12.0, None(), -3.5);
    store->ArchiveStatus(site, samples);
    store->ArchiveStatus(site, {partial});
    // The status page's own history of the same reports, from the 100th on,
    // as the module sends them (the voltage in mV).
    StatusHistory page;
    // The lambda feeds StatusHistory each value as text under its key. The voltage goes back to
    // rounded millivolts (13.8 → 13800), and to_chars gives the shortest text that reads back to
    // the same double. Missing values are skipped.
    const auto record = [&page](const StatusSample& s) {
        const char* keys[] = {"RFP", "VSU", "TPS", "TPM"};
        for (int i = 0; i < kStatusSeriesCount; ++i) {
            if (!s.values[i]) continue;
            const double v = i == kStatusVoltage ? std::round(*s.values[i] * 1000) : *s.values[i];
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, v);
            page.Record(keys[i], std::string(text, end.ptr),
                        StatusHistory::Clock::time_point(std::chrono::milliseconds(s.atMs)));
        }
    };
    for (std::size_t i = 100; i < samples.size(); ++i) record(samples[i]);
    record(partial);
    // The 900 reports from the 100th on, plus the partial one, must make 901 samples in the page,
    // one per report.
    ASSERT_EQ(page.Samples().size(), samples.size() - 100 + 1);
    QBuffer csv;
    csv.open(QIODevice::WriteOnly);
    // The period starts at the 100th report, so the CSV leaves out the first hundred just as the
    // page never saw them. It must match the page's CSV byte for byte.
    ASSERT_TRUE(store->WriteStatusCsv(site, samples[100].atMs, partial.atMs, csv));
    EXPECT_EQ(csv.data().toStdString(), page.Csv());
}

TEST_P(Archive, ABookMadeBeforeTheArchiveGetsIt) {
    // For postgres the folder is ignored and a second fresh database is made; for sqlite the book
    // is a file under its own older folder.
    const QString older = GetParam().address(dir.path() + QStringLiteral("/older"));
    const int before = SiteStore::CurrentSchemaVersion() - 1;
    qint64 id = 0;
    {
        auto old = SiteStore::IsServer(older) ? SiteStore::OpenPostgres(older, before)
                                              : SiteStore::OpenSqlite(older, before);
        ASSERT_EQ(old->SchemaVersion(), before);
        id = old->CreateSite({QStringLiteral("Old")});
    }
    auto upgraded = SiteStore::Open(older);
    EXPECT_EQ(upgraded->SchemaVersion(), SiteStore::CurrentSchemaVersion());
    upgraded->ArchiveStatus(id, Reports(kT0, 3));
    // Reports with the same seed are equal, so the three archived samples match a fresh call.
    EXPECT_EQ(upgraded->StatusHistoryOf(id, kT0, kT0 + kDay, 10), Reports(kT0, 3));
}

// The instances are named sqlite and postgres after their engines.
INSTANTIATE_TEST_SUITE_P(Engines, Archive, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

// The encoding alone: what is kept comes back bit for bit at its limits, and
// a damaged body gives what it holds up to the damage, never a crash.
TEST(StatusBlock, ExtremesComeBackAndDamageCostsOnlyTheTail) {
    // The samples test the encoding's limits: the largest units in each series at both signs,
    // times at −kTimeLimit and kTimeLimit, two samples at time 0, and one with no values, which
    // Encode keeps.
    const qint64 big = archive::kUnitsLimit;
    const std::vector<StatusSample> samples = {
        Sample(-archive::kTimeLimit, double(big), big / 1000.0, -big / 10.0, None()),
        Sample(-1, double(-big), -big / 1000.0, big / 10.0, 0.1),
        Sample(0, None(), None(), None(), None()),
        Sample(0, 0.0, 0.001, -0.1, -0.1),
        Sample(archive::kTimeLimit, 31, 13.8, None(), 21.7),
    };
    const QByteArray body = archive::Encode(samples);
    EXPECT_EQ(archive::Decode(body), samples);
    const std::vector<StatusSample> steady = Reports(kT0, 360);
    const QByteArray steadyBody = archive::Encode(steady);
    EXPECT_EQ(archive::Decode(steadyBody), steady);
    // The body must stay under 1440 bytes for 360 reports, fewer than four bytes a report on
    // average.
    EXPECT_LT(steadyBody.size(), 360 * 4) << "a steady report takes a few bytes";

    // Every prefix, from empty to one byte short, must decode to a leading part of the reports.
    for (qsizetype cut = 0; cut < steadyBody.size(); ++cut) {
        const auto got = archive::Decode(steadyBody.left(cut));
        ASSERT_LE(got.size(), steady.size());
        ASSERT_TRUE(std::equal(got.begin(), got.end(), steady.begin())) << "cut at " << cut;
    }
    std::mt19937 rng(5);
    // Two thousand bodies have three random bytes overwritten each. Decoding must return, with
    // every time within ±kTimeLimit.
    for (int round = 0; round < 2000; ++round) {
        QByteArray damaged = steadyBody;
        for (int i = 0; i < 3; ++i) damaged[rng() % damaged.size()] = char(rng());
        const auto got = archive::Decode(damaged);
        for (const StatusSample& s : got) ASSERT_LE(std::llabs(s.atMs), archive::kTimeLimit);
    }
}

// On a server every role may do with the archive what it may do with the
// events, and nobody may rewrite a sample once kept.
TEST(ArchiveRoles, TechniciansAddViewersReadAndNobodyRewrites) {
    if (sitetest::TestServer().isEmpty()) GTEST_SKIP() << "no test server: the test run starts one";
    const QString address = sitetest::FreshServerDatabase();
    auto owner = SiteStore::Open(address);
    owner->InitServer();
    const qint64 site = owner->CreateSite({QStringLiteral("Depot")});
    const auto as = [&](const char* role) {
        return SiteStore::Open(address + QStringLiteral(" user=") + sitetest::LoginAs(role));
    };
    const std::vector<StatusSample> samples = Reports(kT0, 400);
    {
        auto technician = as("technician");
        // A technician archives ten single reports, then the other 390 in one call.
        for (std::size_t i = 0; i < 10; ++i) technician->ArchiveStatus(site, {samples[i]});
        technician->ArchiveStatus(site, std::vector<StatusSample>(samples.begin() + 10, samples.end()));
        technician->ArchiveLog(site, {{kT0, QStringLiteral("boot")}});
    }
    auto viewer = as("viewer");
    // The viewer reads all 400 samples and the one log line back.
    EXPECT_EQ(viewer->StatusHistoryOf(site, kT0, kT0 + kDay, 1000), samples);
    EXPECT_EQ(viewer->LogOf(site, kT0, kT0, 10).size(), 1u);
    // A viewer's attempts to add status or log lines both throw SiteRefused.
    EXPECT_THROW(viewer->ArchiveStatus(site, Reports(kT0 + kDay, 1)), SiteRefused);
    EXPECT_THROW(viewer->ArchiveLog(site, {{kT0 + kDay, QStringLiteral("x")}}), SiteRefused);

    // Straight to the server: the open block rewritten, not added to.
    for (const char* role : {"technician", "admin"}) {
        SCOPED_TRACE(role);
        // The address ends in dbname=…, so the text after the last = is the database name. The
        // superuser takes the role's login with SET ROLE, then tries to shorten the body of every
        // block holding fewer than 360 samples.
        const QString error = sitetest::AsSuperuser(
            sitetest::TestServer(), address.mid(address.lastIndexOf(QLatin1Char('=')) + 1),
            {QStringLiteral("SET ROLE %1").arg(sitetest::LoginAs(role)),
             QStringLiteral("UPDATE status_blocks SET body = substring(body FROM 2) WHERE samples < 360")});
        // For both roles, the error must carry the book's own message, so a missing right is not
        // what stopped the update.
        EXPECT_NE(error.indexOf(QLatin1String("only ever added to")), -1) << error.toStdString();
    }
    // The refused updates changed nothing: the viewer still reads every sample.
    EXPECT_EQ(viewer->StatusHistoryOf(site, kT0, kT0 + kDay, 1000), samples);
    as("admin")->DeleteSite(site);
    // After the admin deletes the site, the viewer gets no span for it.
    EXPECT_FALSE(viewer->StatusSpan(site));
}

}  // namespace
}  // namespace varnex
