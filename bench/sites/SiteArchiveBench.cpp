// A year of one site's status reports, one every 5 s as a module on USB
// sends them (6.3 million samples), in the site store: the time to write
// them an hour at a time, what they take on disk, a report added alone, and
// the charts of the whole year and of one day at about 1000 points each.
//
// The reports wander as a real module's do: the signal steps now and then,
// the supply voltage moves by a few mV each time, the temperatures follow
// the day; the program receiving them adds a few ms of jitter, and the
// module is unplugged for some hours now and then.
//
// With VARNEX_BENCH_SERVER set to a PostgreSQL server's address (a libpq
// key=value string naming no database, as scripts/pg-test-cluster.sh
// writes it), the year goes into the database varnex_bench_archive there,
// made afresh, instead of a file.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "sites/SiteStore.h"

namespace {

using namespace varnex;

constexpr qint64 kStart = 1704067200000;  // 2024-01-01 00:00 UTC
constexpr qint64 kYear = 365ll * 24 * 3600 * 1000;
constexpr qint64 kDay = 24ll * 3600 * 1000;
constexpr int kPerHour = 720;

// The reports of the year, an hour at a time.
class Module {
public:
    // The next hour's reports; empty when the module was unplugged for it.
    std::vector<StatusSample> NextHour() {
        std::vector<StatusSample> hour;
        const qint64 hourEnd = at + 3600 * 1000;
        if (rng() % 200 == 0) {
            at = hourEnd;
            return hour;
        }
        hour.reserve(kPerHour);
        while (at < hourEnd) {
            if (rng() % 12 == 0) signal = std::clamp(signal + int(rng() % 3) - 1, 8, 31);
            mv = std::clamp(mv + int(rng() % 21) - 10, 12500, 14200);
            const double dayPhase = double(at % kDay) / double(kDay) * 2 * M_PI;
            const int sensor = int(std::lround(180 + 40 * std::sin(dayPhase))) + int(rng() % 3) - 1;
            const int module = sensor + 80 + int(rng() % 3) - 1;
            hour.push_back(StatusSample{at, {signal, mv / 1000.0, sensor / 10.0, module / 10.0}});
            at += 5000 + int(rng() % 61) - 30;
        }
        return hour;
    }
    qint64 at = kStart;

private:
    std::mt19937 rng{2024};
    int signal = 21, mv = 13800;
};

QString BenchServer() { return qEnvironmentVariable("VARNEX_BENCH_SERVER"); }

void OnServer(const QStringList& statements) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
        db.setConnectOptions(BenchServer() + QStringLiteral(" dbname=postgres"));
        if (!db.open()) throw SiteStoreError(db.lastError().text().toStdString());
        for (const QString& sql : statements) QSqlQuery(db).exec(sql);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
}

// The year written, kept for the cases after the first.
struct Year {
    QTemporaryDir dir;
    QString address;
    std::unique_ptr<SiteStore> store;
    qint64 site = 0;
    qint64 samples = 0;
    qint64 lastMs = 0;
    double writeSeconds = 0;
    double bytes = 0;
};
std::unique_ptr<Year> year;

double StoredBytes(Year& y) {
    if (y.store->OnServer()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-size"));
        double bytes = 0;
        {
            db.setConnectOptions(y.address);
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(QStringLiteral("SELECT pg_total_relation_size('status_blocks')")) && q.next())
                    bytes = q.value(0).toDouble();
            }
            db.close();
        }
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench-size"));
        return bytes;
    }
    // Closing checkpoints the log into the file: its size is what stays.
    y.store.reset();
    const double bytes = double(QFileInfo(y.address).size() + QFileInfo(y.address + QStringLiteral("-wal")).size());
    y.store = SiteStore::OpenSqlite(y.address);
    return bytes;
}

Year& TheYear() {
    if (year) return *year;
    year = std::make_unique<Year>();
    Year& y = *year;
    if (!BenchServer().isEmpty()) {
        OnServer({QStringLiteral("DROP DATABASE IF EXISTS varnex_bench_archive"),
                  QStringLiteral("CREATE DATABASE varnex_bench_archive")});
        y.address = BenchServer() + QStringLiteral(" dbname=varnex_bench_archive");
    } else {
        y.address = y.dir.filePath(QStringLiteral("sites.db"));
    }
    y.store = SiteStore::Open(y.address);
    SiteDetails details;
    details.name = QStringLiteral("Győr – Pékség 1");
    y.site = y.store->CreateSite(details);
    Module module;
    QElapsedTimer timer;
    timer.start();
    while (module.at < kStart + kYear) {
        const std::vector<StatusSample> hour = module.NextHour();
        if (hour.empty()) continue;
        y.store->ArchiveStatus(y.site, hour);
        y.samples += qint64(hour.size());
        y.lastMs = hour.back().atMs;
    }
    y.writeSeconds = double(timer.nsecsElapsed()) / 1e9;
    y.bytes = StoredBytes(y);
    std::fprintf(stderr, "archive: %lld samples written in %.1f s, %.1f MB\n", static_cast<long long>(y.samples),
                 y.writeSeconds, y.bytes / 1e6);
    return y;
}

void WriteYear(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(TheYear());
    const Year& y = TheYear();
    state.counters["samples"] = double(y.samples);
    state.counters["write_s"] = y.writeSeconds;
    state.counters["samples_per_s"] = double(y.samples) / y.writeSeconds;
    state.counters["MB_per_year"] = y.bytes / 1e6;
    state.counters["bytes_per_sample"] = y.bytes / double(y.samples);
}

// A report as it comes, alone, onto the year.
void AddOneReport(benchmark::State& state) {
    Year& y = TheYear();
    for (auto _ : state) {
        y.lastMs += 5000;
        y.store->ArchiveStatus(y.site, {StatusSample{y.lastMs, {20, 13.81, 21.5, 29.6}}});
    }
}

void Chart(benchmark::State& state, qint64 fromMs, qint64 toMs) {
    Year& y = TheYear();
    std::size_t points = 0;
    for (auto _ : state) {
        const std::vector<StatusSample> chart = y.store->StatusHistoryOf(y.site, fromMs, toMs, 1000);
        points = chart.size();
        benchmark::DoNotOptimize(chart);
    }
    state.counters["points"] = double(points);
}

void WholeYearChart(benchmark::State& state) { Chart(state, kStart, kStart + kYear); }
// A day in the middle of the year.
void OneDayChart(benchmark::State& state) { Chart(state, kStart + 200 * kDay, kStart + 201 * kDay - 1); }

void LatestStatus(benchmark::State& state) {
    Year& y = TheYear();
    for (auto _ : state) benchmark::DoNotOptimize(y.store->LatestStatus(y.site));
}

BENCHMARK(WriteYear)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(AddOneReport)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeYearChart)->Unit(benchmark::kMillisecond);
BENCHMARK(OneDayChart)->Unit(benchmark::kMillisecond);
BENCHMARK(LatestStatus)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The SQL drivers are plugins, found through the application.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    year.reset();
    return 0;
}
