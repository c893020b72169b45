// The site book at the size of a large installer's: 10,000 sites and 200,000
// events in the embedded store, each with the 205 settings of the module
// where the event knows them. Most events re-record one of a few hundred
// configurations (re-reading a module nobody changed); writes switch a site
// to another one and record the few settings they sent; now and then a read
// finds a setting changed at the keypad, which makes a configuration of its
// own. The book is made once through the store's own calls and kept in the
// temporary folder under a version name; each run works on a copy of it.
//
// With VARNEX_BENCH_SERVER set to a PostgreSQL server's address (a libpq
// key=value string naming no database, as scripts/pg-test-cluster.sh
// writes it), the same book is moved onto that server once, into the
// database varnex_bench_<version>, and every case runs there instead.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "params/Catalogue.h"
#include "sites/SiteSearch.h"
#include "sites/SiteStore.h"

namespace {

using namespace varnex;

constexpr int kSites = 10000;
constexpr int kEvents = 200000;
// The busiest site: a company's own test panel, read and written daily.
constexpr int kBusiestEvents = 4000;
// A few larger customers' sites read every week or so.
constexpr int kBusySites = 20;
constexpr int kBusyEvents = 400;
// The configurations most events re-record: families of an installer's
// templates, each in a few variants that differ in a handful of settings.
constexpr int kFamilies = 30;
constexpr int kVariants = 10;
// Change this whenever the generated book changes: the cached file is reused
// by name.
const char* const kBookVersion = "v1";

std::uint64_t Mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

template <std::size_t N>
QString Pick(const char* const (&list)[N], std::uint64_t n) {
    return QString::fromUtf8(list[n % N]);
}

const char* const kTowns[] = {"Győr",      "Szeged",   "Pécs",         "Debrecen",    "Székesfehérvár",
                              "Kecskemét", "Miskolc",  "Nyíregyháza",  "Érd",         "Sopron",
                              "Veszprém",  "Eger",     "Szolnok",      "Tatabánya",   "Zalaegerszeg",
                              "Kaposvár",  "Békéscsaba", "Szombathely", "Dunaújváros", "Hódmezővásárhely"};
const char* const kPlaces[] = {"Bolt",  "Iroda",    "Raktár",   "Családi ház", "Patika",  "Iskola",
                               "Óvoda", "Pékség",   "Műhely",   "Telephely",   "Étterem", "Fogászat",
                               "Trafik", "Gyógyszertár", "Autószerviz", "Virágbolt"};
const char* const kStreets[] = {"Kossuth Lajos", "Petőfi Sándor", "Rákóczi Ferenc", "Dózsa György",
                                "Széchenyi István", "Arany János", "Jókai Mór",    "Ady Endre",
                                "Bartók Béla",   "Szent István",  "Hunyadi János", "Béke"};
const char* const kSurnames[] = {"Kovács", "Szabó", "Tóth",   "Nagy",    "Horváth", "Varga",  "Kiss",
                                 "Molnár", "Németh", "Farkas", "Balogh", "Papp",    "Takács", "Juhász",
                                 "Lakatos", "Mészáros", "Oláh", "Simon", "Rácz", "Fekete"};
const char* const kGivenNames[] = {"Péter", "László", "Zoltán", "Gábor",  "Éva",   "Katalin", "Erzsébet",
                                   "Ildikó", "József", "Ágnes", "Tímea", "Zsófia", "Bálint", "Dániel", "Réka"};
const char* const kPhrases[] = {"Bejárati ajtó",     "Raktár mozgásérzékelő", "Tűzjelző hurok",
                                "Garázskapu",        "Pince vízérzékelő",     "Iroda ablaknyitás",
                                "Szerverszoba hőfok", "Pénztár pánikgomb",    "Udvari kültéri sziréna",
                                "Lépcsőház füstérzékelő"};
const char* const kOperators[] = {"kovacs.peter", "szabo.gabor", "toth.reka", "nagy.zoltan",
                                  "horvath.eva",  "varga.daniel", "kiss.balint", "molnar.agnes"};
const char* const kHosts[] = {"SZERVIZ-01", "SZERVIZ-02", "DISZPECSER", "TEREP-LAPTOP-3", "TEREP-LAPTOP-5"};

// A setting's value text, about 30 characters.
QString Value(std::uint64_t seed) {
    const std::uint64_t h = Mix(seed);
    return QStringLiteral("%1 %2 – %3. zóna").arg(Pick(kPhrases, h)).arg(h / 16 % 90 + 10).arg(h / 2048 % 32 + 1);
}

const std::vector<QString>& Keys() {
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (const ParamDef& row : ParameterCatalogue()) k.push_back(QString::fromStdString(row.key));
        return k;
    }();
    return keys;
}

// Variant 0 is the family's template; each other variant has four settings
// of its own.
Configuration PoolConfiguration(int index) {
    const int family = index / kVariants, variant = index % kVariants;
    const std::vector<QString>& keys = Keys();
    Configuration c;
    for (std::size_t k = 0; k < keys.size(); ++k) c.emplace(keys[k], Value(std::uint64_t(family) << 16 | k));
    if (variant > 0)
        for (int i = 0; i < 4; ++i) {
            const std::size_t k = std::size_t(variant * 4 + i) % keys.size();
            c[keys[k]] = Value(0xABCD000000ull | std::uint64_t(index) << 16 | k);
        }
    return c;
}

// The book's shape, the same at every run: the sites and how many events each.
struct Plan {
    std::vector<SiteDetails> sites;
    std::vector<int> counts;
    int busiest = 0;
    int typical = -1;  // one with the typical 20
};

Plan MakePlan() {
    Plan plan;
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < kSites; ++i) {
        const std::uint64_t h = rng();
        SiteDetails d;
        const QString town = Pick(kTowns, h);
        const QString surname = Pick(kSurnames, h >> 8), given = Pick(kGivenNames, h >> 16);
        d.name = QStringLiteral("%1 – %2 %3").arg(town, Pick(kPlaces, h >> 24)).arg(i + 1);
        d.customer = (h >> 32) % 2 ? QStringLiteral("%1 %2").arg(surname, given)
                                 : QStringLiteral("%1 és Társa Kft.").arg(surname);
        d.address = QStringLiteral("%1 %2, %3 utca %4.")
                        .arg(1000 + (h >> 33) % 9000)
                        .arg(town, Pick(kStreets, h >> 40))
                        .arg((h >> 48) % 120 + 1);
        d.contact = QStringLiteral("%1 %2, +36 20 %3").arg(Pick(kSurnames, h >> 20), Pick(kGivenNames, h >> 28))
                        .arg(rng() % 10000000, 7, 10, QLatin1Char('0'));
        d.phone = QStringLiteral("+36 30 %1 %2").arg(rng() % 1000, 3, 10, QLatin1Char('0'))
                      .arg(rng() % 10000, 4, 10, QLatin1Char('0'));
        d.port = QStringLiteral("/dev/ttyACM0");
        // Contact-ID account numbers: four digits, 0-9 and B-F.
        static const char digits[] = "0123456789BCDEF";
        for (int c = 0; c < 4; ++c) d.account += QLatin1Char(digits[rng() % 15]);
        d.password = QString::number(100000 + rng() % 900000);
        if (h % 5 == 0) d.notes = QStringLiteral("Kulcs a szomszédnál, kutya az udvaron.");
        plan.sites.push_back(std::move(d));
    }
    plan.counts.assign(kSites, 0);
    plan.counts[0] = kBusiestEvents;
    for (int i = 1; i <= kBusySites; ++i) plan.counts[std::size_t(i)] = kBusyEvents;
    long total = kBusiestEvents + kBusySites * kBusyEvents;
    for (std::size_t i = kBusySites + 1; i < kSites; ++i) total += plan.counts[i] = 5 + int(rng() % 28);
    while (total != kEvents) {
        const std::size_t i = kBusySites + 1 + rng() % (kSites - kBusySites - 1);
        if (total < kEvents) ++plan.counts[i], ++total;
        else if (plan.counts[i] > 1) --plan.counts[i], --total;
    }
    for (std::size_t i = kBusySites + 1; i < kSites && plan.typical < 0; ++i)
        if (plan.counts[i] == 20) plan.typical = int(i);
    return plan;
}

// Where a site's module stands: one of the pool's configurations, with the
// settings changed at its keypad since.
struct ModuleState {
    int pool = 0;
    std::vector<std::pair<std::size_t, QString>> changed;
    qint64 id = 0;
};

void Generate(const Plan& plan, const QString& path) {
    std::vector<Configuration> pool;
    for (int i = 0; i < kFamilies * kVariants; ++i) pool.push_back(PoolConfiguration(i));
    const std::vector<QString>& keys = Keys();
    std::mt19937_64 rng(7);
    std::vector<ModuleState> modules(kSites);
    for (ModuleState& m : modules) m.pool = int(rng() % pool.size());
    std::vector<int> order;
    order.reserve(kEvents);
    for (int i = 0; i < kSites; ++i) order.insert(order.end(), std::size_t(plan.counts[std::size_t(i)]), i);
    std::shuffle(order.begin(), order.end(), rng);

    auto store = SiteStore::OpenSqlite(path);
    const qint64 start = 1614585600000;  // 2021-03-01 08:00 UTC
    const qint64 step = 3ll * 365 * 24 * 3600 * 1000 / kEvents;
    QElapsedTimer timer;
    timer.start();
    int keypadChanges = 0;
    for (std::size_t n = 0; n < order.size(); ++n) {
        ModuleState& m = modules[std::size_t(order[n])];
        const auto current = [&] {
            Configuration c = pool[std::size_t(m.pool)];
            for (const auto& [k, v] : m.changed) c[keys[k]] = v;
            return c;
        };
        NewEvent e;
        e.atMs = start + qint64(n) * step + qint64(rng() % std::uint64_t(step));
        e.operatorName = Pick(kOperators, rng());
        e.host = Pick(kHosts, rng());
        e.link = rng() % 10 < 7 ? QStringLiteral("usb") : QStringLiteral("call");
        e.complete = true;
        // A site is added to the book the first time its module is read.
        const unsigned roll = m.id == 0 ? 0 : unsigned(rng() % 100);
        if (roll < 50) {
            e.kind = QStringLiteral("read");
            if (rng() % 100 < 4) {
                e.complete = false;
                e.outcome = QStringLiteral("Read stopped after %1 of 205 settings: the module stopped answering.")
                                .arg(rng() % 205);
            } else {
                if (rng() % 100 < 1)
                    m.changed.emplace_back(rng() % keys.size(),
                                           QStringLiteral("Kezelőn módosítva %1").arg(++keypadChanges));
                e.configuration = current();
                e.outcome = QStringLiteral("Read 205 settings.");
            }
        } else if (roll < 62) {
            e.kind = QStringLiteral("verify");
            e.configuration = current();
            e.outcome = QStringLiteral("All 205 settings match the module.");
        } else if (roll < 80) {
            e.kind = roll < 70 ? QStringLiteral("write") : QStringLiteral("write-changes");
            const Configuration before = current();
            const int family = m.pool / kVariants;
            m.pool = family * kVariants + int(rng() % kVariants);
            m.changed.clear();
            e.configuration = current();
            for (const ConfigurationDifference& d : Differences(before, *e.configuration, keys))
                e.sent.push_back({d.key, d.a, d.b.value_or(QString()), true});
            e.outcome = QStringLiteral("Wrote %1 settings.").arg(e.sent.size());
        } else {
            const bool open = roll < 90;
            e.kind = open ? QStringLiteral("open") : QStringLiteral("save");
            e.link = QStringLiteral("none");
            e.configuration = current();
            e.outcome = QStringLiteral("%1 ugyfelek/%2.ini").arg(open ? "Opened" : "Saved").arg(order[n] + 1);
        }
        if (m.id == 0) m.id = store->CreateSite(plan.sites[std::size_t(order[n])], e);
        else store->Record(m.id, e);
        if ((n + 1) % 20000 == 0)
            std::fprintf(stderr, "site book: %zu of %d events, %lld s\n", n + 1, kEvents,
                         static_cast<long long>(timer.elapsed() / 1000));
    }
    std::fprintf(stderr, "site book: %d sites, %d events, %d configurations in %lld s\n", kSites, kEvents,
                 store->ConfigurationCount(), static_cast<long long>(timer.elapsed() / 1000));
}

qint64 SizeOnDisk(const QString& path) {
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

// The cached book, made when missing.
QString CachedBook(const Plan& plan) {
    const QString cached =
        QDir::temp().filePath(QStringLiteral("varnex-bench-site-book-%1.db").arg(QLatin1String(kBookVersion)));
    if (!QFile::exists(cached)) {
        // Made under another name and renamed once whole, so that an
        // interrupted run leaves nothing to be taken for a book.
        const QString part = cached + QStringLiteral(".part");
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(part + QLatin1String(suffix));
        Generate(plan, part);
        if (!QFile::rename(part, cached)) throw SiteStoreError("cannot keep the generated site book");
    }
    return cached;
}

QString BenchServer() { return qEnvironmentVariable("VARNEX_BENCH_SERVER"); }

// Runs statements on the bench server's postgres database.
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

// The cached book moved onto the server once: its address there.
QString ServerBook(const Plan& plan) {
    const QString name = QStringLiteral("varnex_bench_%1").arg(QLatin1String(kBookVersion));
    const QString address = BenchServer() + QStringLiteral(" dbname=") + name;
    try {
        SiteStore::Open(address);
        return address;
    } catch (const SiteStoreError&) {
    }
    // Moved under another name and renamed once whole.
    OnServer({QStringLiteral("DROP DATABASE IF EXISTS %1_part").arg(name),
              QStringLiteral("CREATE DATABASE %1_part").arg(name)});
    {
        const auto local = SiteStore::OpenSqlite(CachedBook(plan));
        auto server = SiteStore::Open(address + QStringLiteral("_part"));
        server->InitServer();
        QElapsedTimer timer;
        timer.start();
        const SiteStore::Moved moved = server->MoveFrom(*local);
        std::fprintf(stderr, "site book: moved %d sites and %d events onto the server in %lld s\n",
                     moved.sitesCreated, moved.events, static_cast<long long>(timer.elapsed() / 1000));
    }
    OnServer({QStringLiteral("ALTER DATABASE %1_part RENAME TO %1").arg(name)});
    return address;
}

// The book the timed cases work on: a copy of the cached one, open; or the
// server's.
struct Book {
    Book() {
        const Plan plan = MakePlan();
        if (!BenchServer().isEmpty()) {
            // A copy too, made by the server from the moved book.
            const QString moved = ServerBook(plan);
            const QString name = moved.mid(moved.lastIndexOf(QLatin1Char('=')) + 1);
            OnServer({QStringLiteral("DROP DATABASE IF EXISTS %1_run").arg(name),
                      QStringLiteral("CREATE DATABASE %1_run TEMPLATE %1").arg(name)});
            address = moved + QStringLiteral("_run");
            store = SiteStore::Open(address);
        } else {
            const QString cached = CachedBook(plan);
            path = work.filePath(QStringLiteral("sites.db"));
            if (!QFile::copy(cached, path)) throw SiteStoreError("cannot copy the site book");
            bytes = SizeOnDisk(path);
            address = path;
            store = SiteStore::OpenSqlite(path);
        }
        busiest = store->FindSite(plan.sites[std::size_t(plan.busiest)].name)->id;
        typical = store->FindSite(plan.sites[std::size_t(plan.typical)].name)->id;
        // Two versions on either side of a write of the typical site, or of the
        // busiest if it had none.
        for (const qint64 site : {typical, busiest}) {
            const std::vector<SiteEvent> history = store->History(site);
            for (std::size_t i = 0; i + 1 < history.size() && versionA == 0; ++i)
                if (history[i].kind.startsWith(QLatin1String("write")))
                    for (std::size_t j = i + 1; j < history.size(); ++j)
                        if (history[j].hasConfiguration) {
                            versionA = history[j].id;
                            versionB = history[i].id;
                            break;
                        }
        }
    }
    QTemporaryDir work;
    QString path;
    QString address;  // the file, or the server's database
    qint64 bytes = 0;
    std::unique_ptr<SiteStore> store;
    qint64 busiest = 0, typical = 0;
    qint64 versionA = 0, versionB = 0;
};

// Made by the first case that needs it; closed in main, while the
// application the SQL driver belongs to is still there.
std::unique_ptr<Book> openBook;

Book& TheBook() {
    if (!openBook) openBook = std::make_unique<Book>();
    return *openBook;
}

void OpenSiteList(benchmark::State& state) {
    SiteStore& store = *TheBook().store;
    for (auto _ : state) {
        SiteIndex index(store.Sites());
        benchmark::DoNotOptimize(index);
    }
    state.counters["sites"] = double(store.Sites().size());
    state.counters["file_MB"] = double(TheBook().bytes) / 1e6;
    state.counters["configurations"] = store.ConfigurationCount();
}

// The two halves of opening the list, to see which one dominates.
void SitesQuery(benchmark::State& state) {
    SiteStore& store = *TheBook().store;
    for (auto _ : state) benchmark::DoNotOptimize(store.Sites());
}

void BuildIndex(benchmark::State& state) {
    const std::vector<SiteSummary> sites = TheBook().store->Sites();
    for (auto _ : state) {
        SiteIndex index(sites);
        benchmark::DoNotOptimize(index);
    }
}

// The index's folding of every site's text alone, the rest of building it
// being its two sorts.
void FoldSiteTexts(benchmark::State& state) {
    const std::vector<SiteSummary> sites = TheBook().store->Sites();
    for (auto _ : state)
        for (const SiteSummary& s : sites)
            benchmark::DoNotOptimize(
                Folded(QStringList{s.name, s.customer, s.address, s.phone, s.account}.join(QChar(0x1F))));
}

void SearchKeystroke(benchmark::State& state, const char* text, SiteOrder order) {
    const SiteIndex index(TheBook().store->Sites());
    const QString typed = QString::fromUtf8(text);
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<int> matching = index.Match(typed, order);
        found = matching.size();
        benchmark::DoNotOptimize(matching);
    }
    state.counters["found"] = double(found);
}

void OpenHistory(benchmark::State& state, bool busiestSite) {
    Book& book = TheBook();
    const qint64 site = busiestSite ? book.busiest : book.typical;
    std::size_t events = 0;
    for (auto _ : state) {
        const std::vector<SiteEvent> history = book.store->History(site);
        events = history.size();
        benchmark::DoNotOptimize(history);
    }
    state.counters["events"] = double(events);
}

void VersionDiff(benchmark::State& state) {
    Book& book = TheBook();
    if (book.versionA == 0) {
        state.SkipWithError("no write with an earlier version in the book");
        return;
    }
    std::size_t differences = 0;
    for (auto _ : state) {
        const auto a = book.store->ConfigurationOf(book.versionA);
        const auto b = book.store->ConfigurationOf(book.versionB);
        const std::vector<ConfigurationDifference> d = Differences(*a, *b, Keys());
        differences = d.size();
        benchmark::DoNotOptimize(d);
    }
    state.counters["differences"] = double(differences);
}

// A read as the program records it: the system user and this machine.
NewEvent ReadEvent(Configuration configuration) {
    NewEvent e;
    e.link = QStringLiteral("usb");
    e.kind = QStringLiteral("read");
    e.outcome = QStringLiteral("Read 205 settings.");
    e.complete = true;
    e.configuration = std::move(configuration);
    return e;
}

void RecordRead(benchmark::State& state, bool newConfiguration) {
    Book& book = TheBook();
    const std::optional<Configuration> last = book.store->LastConfiguration(book.typical);
    NewEvent e = ReadEvent(last ? *last : PoolConfiguration(0));
    const QString& key = Keys()[17];
    // Unique across the repeated runs of this case in one process.
    static int changes = 0;
    for (auto _ : state) {
        if (newConfiguration)
            (*e.configuration)[key] = QStringLiteral("Kezelőn módosítva, mérés %1").arg(++changes);
        benchmark::DoNotOptimize(book.store->Record(book.typical, e));
    }
}

// Twenty programs recording at once (a thread each, each with its own
// connection), every one a re-read of a module nobody changed, round the
// first fifty sites, for five seconds: the events per second the book takes.
void TwentyRecording(benchmark::State& state) {
    Book& book = TheBook();
    std::vector<qint64> sites;
    for (const SiteSummary& s : book.store->Sites()) {
        sites.push_back(s.id);
        if (sites.size() == 50) break;
    }
    const NewEvent e = ReadEvent(*book.store->LastConfiguration(book.typical));
    std::atomic<long> recorded{0}, failed{0};
    std::mutex firstErrorLock;
    std::string firstError;
    for (auto _ : state) {
        std::vector<std::thread> writers;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int w = 0; w < 20; ++w)
            writers.emplace_back([&, w] {
                try {
                    auto store = SiteStore::Open(book.address);
                    for (std::size_t n = std::size_t(w); std::chrono::steady_clock::now() < until; n += 20) {
                        store->Record(sites[n % sites.size()], e);
                        ++recorded;
                    }
                } catch (const SiteStoreError& error) {
                    ++failed;
                    const std::lock_guard<std::mutex> lock(firstErrorLock);
                    if (firstError.empty()) firstError = error.what();
                }
            });
        for (std::thread& t : writers) t.join();
    }
    state.counters["events_per_second"] = double(recorded) / 5 / double(state.iterations());
    state.counters["writers_failed"] = double(failed);
    if (!firstError.empty()) state.SetLabel(firstError);
}

// 100 reads of a module nobody changed, on a fresh file with one site: the
// first stores the configuration, the other 99 only an event each. Closing
// the store checkpoints the log into the file, so its size is what stays.
void RereadGrowth(benchmark::State& state) {
    qint64 before = 0, afterFirst = 0, after = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sites.db"));
        qint64 site = 0;
        SiteDetails details;
        details.name = QStringLiteral("Győr – Pékség 1");
        details.customer = QStringLiteral("Kovács és Társa Kft.");
        details.address = QStringLiteral("9021 Győr, Árpád út 12.");
        details.phone = QStringLiteral("+36 30 123 4567");
        details.account = QStringLiteral("1B4F");
        site = SiteStore::OpenSqlite(path)->CreateSite(details);
        before = SizeOnDisk(path);
        const NewEvent e = ReadEvent(PoolConfiguration(3));
        SiteStore::OpenSqlite(path)->Record(site, e);
        afterFirst = SizeOnDisk(path);
        {
            auto store = SiteStore::OpenSqlite(path);
            for (int i = 1; i < 100; ++i) store->Record(site, e);
        }
        after = SizeOnDisk(path);
    }
    state.counters["growth_bytes"] = double(after - before);
    state.counters["first_read_bytes"] = double(afterFirst - before);
    state.counters["reread_bytes"] = double(after - afterFirst) / 99;
}

BENCHMARK(OpenSiteList)->Unit(benchmark::kMillisecond);
BENCHMARK(SitesQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(FoldSiteTexts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchKeystroke, one_partial_word, "kossu", SiteOrder::ByName)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchKeystroke, two_words_unaccented, "gyor pekse", SiteOrder::ByName)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SearchKeystroke, phone_digits, "123", SiteOrder::ByLastContact)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenHistory, typical_site, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenHistory, busiest_site, true)->Unit(benchmark::kMillisecond);
BENCHMARK(VersionDiff)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordRead, new_configuration, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RecordRead, stored_configuration, false)->Unit(benchmark::kMillisecond);
BENCHMARK(TwentyRecording)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(RereadGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The SQL drivers are plugins, found through the application.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    openBook.reset();
    return 0;
}
