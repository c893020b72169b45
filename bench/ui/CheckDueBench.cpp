// Unattended checks at the speed of the air: the runner program over one
// and over three simulated modems at 9600 bit/s, every site answering and
// holding its recorded configuration. Prints each run's checks per hour per
// modem beside the floor the line sets: a check's bytes each way (the AT
// dialogue, the login, 205 queries, the status queries, the hang-up) at 960
// bytes a second, one exchange after another.
// Usage: bench_check_due [SITES_PER_MODEM]   (default 3)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdio>
#include <sstream>

#include "sim/modem/SimNetwork.h"
#include "sites/SiteStore.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

using namespace varnex;

namespace {

std::string Number(int i) { return "+3620777" + std::to_string(1000 + i); }

bool Run(const QProcessEnvironment& env, const QStringList& args, QString* out) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VARNEX_BINARY), args);
    if (!p.waitForFinished(3600 * 1000)) return false;
    *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitCode() == 0;
}

void Round(int modems, int perModem) {
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const int sites = modems * perModem;
    sim::SimNetwork net(static_cast<std::size_t>(modems), 0);
    for (int i = 0; i < sites; ++i) net.AddSite(Number(i));
    const QString db = dir.filePath(QStringLiteral("sites.db"));
    QString out;
    // One real read makes the recorded configuration; the other sites start
    // from the same defaults.
    if (!Run(env, {"--batch", "--database", db, "--modem", QString::fromStdString(net.PortNames()[0]), "--phone",
                   QString::fromStdString(Number(0)), "--site", "S0", "--create-site", "read"},
             &out)) {
        std::fprintf(stderr, "the first read failed: %s\n", qPrintable(out));
        return;
    }
    {
        auto store = SiteStore::OpenSqlite(db);
        const qint64 first = store->FindSite(QStringLiteral("S0"))->id;
        const auto recorded = store->LastConfiguration(first);
        SiteDetails zero = store->SiteById(first)->details;
        zero.checkDays = 1;
        store->UpdateSite(first, zero);
        for (int i = 1; i < sites; ++i) {
            SiteDetails d{QStringLiteral("S%1").arg(i)};
            d.phone = QString::fromStdString(Number(i));
            d.password = QStringLiteral("7402");
            d.checkDays = 1;
            NewEvent read;
            read.kind = QStringLiteral("read");
            read.link = QStringLiteral("call");
            read.complete = true;
            read.configuration = recorded;
            store->CreateSite(d, read);
        }
    }
    net.SetLineRate(9600);
    std::uint64_t bytesBefore = 0;
    for (int m = 0; m < modems; ++m)
        bytesBefore += net.Modem(m).CallBytesToModule() + net.Modem(m).CallBytesFromModule();
    QStringList args{"--batch", "--database", db};
    for (const auto& port : net.PortNames()) args << "--modem" << QString::fromStdString(port);
    args << "check-due";
    QElapsedTimer took;
    took.start();
    const bool ok = Run(env, args, &out);
    const double seconds = took.elapsed() / 1000.0;
    std::uint64_t bytes = 0;
    for (int m = 0; m < modems; ++m) bytes += net.Modem(m).CallBytesToModule() + net.Modem(m).CallBytesFromModule();
    bytes -= bytesBefore;
    const double perCheckBytes = double(bytes) / sites;
    const double floorSeconds = perCheckBytes / 960.0;
    const double perCheck = seconds * modems / sites;
    std::printf("%d modem%s, %d sites: %s in %.1f s; %.1f s a check on a modem, %.0f checks an hour per modem; "
                "floor %.1f s a check (%.0f call bytes each way together), %.0f an hour; %.0f%% of the floor's pace\n",
                modems, modems == 1 ? "" : "s", sites, ok ? "all ok" : "NOT all ok", seconds, perCheck,
                3600.0 / perCheck, floorSeconds, perCheckBytes, 3600.0 / floorSeconds, 100.0 * floorSeconds / perCheck);
    if (!ok) std::fprintf(stderr, "%s\n", qPrintable(out));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perModem = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Round(1, perModem);
    Round(3, perModem);
    return 0;
}
