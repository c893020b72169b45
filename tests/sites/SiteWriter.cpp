// Records events into a site store until killed or done: the other program
// of the store's kill and concurrency tests.
//   site_writer DATABASE SITE COUNT
// Each event is a write of every setting with its configuration; the values
// differ from event to event, so each adds a configuration too.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "sites/SiteStore.h"
#include "SiteFixtures.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 4) return 2;
    try {
        auto store = varnex::SiteStore::OpenSqlite(QString::fromLocal8Bit(argv[1]));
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
