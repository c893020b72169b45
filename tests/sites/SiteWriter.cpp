// Another program on the same book: the other side of the store's kill,
// concurrency and outage tests.
//   site_writer DATABASE SITE COUNT
//       records COUNT writes of every setting into SITE (made when missing),
//       each with a configuration of its own; says "ready" first.
//   site_writer team DATABASE QUEUE WRITER SITES SECONDS PAUSE
//       records small events round the sites "site 0" … "site SITES-1" for
//       SECONDS, PAUSE ms apart, each outcome "WRITER SEQUENCE", keeping in the embedded
//       QUEUE what the server cannot take, and sends it once the server is
//       back; prints how many it made and how many had to wait.
//   site_writer create DATABASE NAME GATE
//       waits for the file GATE, then creates the site NAME; prints
//       "created" or why not.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "SiteFixtures.h"
#include "sites/SiteOutbox.h"
#include "sites/SiteStore.h"

namespace {

using varnex::SiteStore;

int Team(char** argv) {
    auto book = SiteStore::Open(QString::fromLocal8Bit(argv[2]));
    auto queue = SiteStore::OpenSqlite(QString::fromLocal8Bit(argv[3]));
    const QString writer = QString::fromLocal8Bit(argv[4]);
    const int sites = std::atoi(argv[5]);
    const qint64 seconds = std::atoll(argv[6]);
    const int pause = std::atoi(argv[7]);
    std::vector<std::pair<qint64, QString>> ids;
    for (int i = 0; i < sites; ++i) {
        const QString name = QStringLiteral("site %1").arg(i);
        ids.emplace_back(book->FindSite(name)->id, name);
    }
    varnex::SiteOutbox outbox(*book, queue.get());
    std::printf("ready\n");
    std::fflush(stdout);
    QElapsedTimer clock;
    clock.start();
    int made = 0, queued = 0;
    qint64 lastTry = 0;
    for (; clock.elapsed() < seconds * 1000; ++made) {
        const auto& [id, name] = ids[static_cast<std::size_t>(made % sites)];
        varnex::NewEvent e;
        e.kind = QStringLiteral("read");
        e.link = QStringLiteral("usb");
        e.outcome = QStringLiteral("%1 %2").arg(writer).arg(made);
        e.complete = true;
        if (!outbox.Record(id, name, e)) ++queued;
        // Looks for the server again now and then while it is away.
        if (!outbox.Reachable() && clock.elapsed() - lastTry > 300) {
            lastTry = clock.elapsed();
            outbox.Flush();
        }
        if (pause > 0) QThread::msleep(static_cast<unsigned long>(pause));
    }
    // What waits goes out once the server is back.
    while (outbox.Pending() > 0 && clock.elapsed() < (seconds + 60) * 1000) {
        outbox.Flush();
        if (outbox.Pending() > 0) QThread::msleep(100);
    }
    std::printf("made %d queued %d waiting %d\n", made, queued, outbox.Pending());
    return outbox.Pending() == 0 ? 0 : 1;
}

int Create(char** argv) {
    auto book = SiteStore::Open(QString::fromLocal8Bit(argv[2]));
    const QString gate = QString::fromLocal8Bit(argv[4]);
    std::printf("ready\n");
    std::fflush(stdout);
    while (!QFile::exists(gate)) QThread::usleep(200);
    try {
        book->CreateSite({QString::fromLocal8Bit(argv[3])});
    } catch (const varnex::SiteStoreError& e) {
        std::printf("%s\n", e.what());
        return 3;
    }
    std::printf("created\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        if (argc == 8 && std::string(argv[1]) == "team") return Team(argv);
        if (argc == 5 && std::string(argv[1]) == "create") return Create(argv);
        if (argc != 4) return 2;
        auto store = SiteStore::Open(QString::fromLocal8Bit(argv[1]));
        const QString name = QString::fromLocal8Bit(argv[2]);
        qint64 site = 0;
        if (const auto found = store->FindSite(name)) site = found->id;
        else site = store->CreateSite({name});
        // The killer waits for this: what follows is all recording.
        std::printf("ready\n");
        std::fflush(stdout);
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) store->Record(site, varnex::sitetest::WriteEvent(name + QString::number(i)));
    } catch (const varnex::SiteStoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
