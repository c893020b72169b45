// Test-only helper: fills a site book as a season of work would, over the
// simulated module, and saves the site page (sites.png), the comparison of
// two versions (site-versions.png) and the offer after reading a module that
// looks like a site (site-offer.png), the choice of the book
// (site-book-choice.png), the page while a team's server is away
// (site-away.png), a site's archive of a few days (site-archive.png), last
// night's checks (site-checks.png) and a site's details (site-details.png).
// Usage: site_shots OUTDIR.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cmath>
#include <functional>

#include "params/ControlCodec.h"
#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "support/Pump.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"
#include "ui/DatabaseDialog.h"
#include "ui/SiteArchiveWindow.h"
#include "ui/SiteDialog.h"
#include "ui/SiteBook.h"
#include "ui/VersionsWindow.h"

using varnex::testing::PumpFor;
using varnex::testing::PumpUntil;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(dir);
    QTemporaryDir data;
    // The embedded book a server's events wait in is the picture's own.
    qputenv("XDG_DATA_HOME", data.path().toUtf8());

    using namespace varnex;
    sim::ModuleSimulator module;
    sim::SimulatedHidBackend backend(module, false);
    MainController controller(backend);
    controller.execPasswordWindow = [](QDialog& d) { static_cast<TPwdForm&>(d).btPasswAction->click(); };
    controller.execUsbConnectWindow = [](QDialog&) {};
    SiteBook& book = *controller.siteBook;
    if (!book.Open(data.filePath(QStringLiteral("sites.db")))) return 1;
    SiteStore& store = *controller.siteStore;

    // Other sites, with a past.
    const auto values = controller.operations.WindowValues();
    const Configuration base(values.begin(), values.end());
    const struct {
        const char* name;
        const char* customer;
        const char* address;
        const char* phone;
        int daysAgo;
        const char* outcome;
    } others[] = {
        {"Brno warehouse", "Novák s.r.o.", "Hlavní 12, Brno", "+420601234567", 2, "Read 205 of 205 settings."},
        {"Cluj office", "SC Ardeal SRL", "Str. Memorandumului 8, Cluj", "+40712345678", 40, "Wrote 3 changed settings."},
        {"Debrecen pharmacy", "Patika Bt.", "Piac u. 20, Debrecen", "+36205550101", 9, "No setting differs from the module."},
        {"Győr depot", "Kovács és Társa Kft.", "Ipari park 4, Győr", "+36301112222", 120, "Read 205 of 205 settings."},
        {"Szeged school", "Szegedi Tankerület", "Kálvária sgt. 1, Szeged", "+36703334444", 15, "Wrote 1 changed setting."},
    };
    for (const auto& o : others) {
        NewEvent e;
        e.kind = QStringLiteral("read");
        e.link = QStringLiteral("call");
        e.complete = true;
        e.outcome = QString::fromUtf8(o.outcome);
        e.atMs = NowMs() - qint64(o.daysAgo) * 86400000;
        e.configuration = base;
        store.CreateSite({QString::fromUtf8(o.name), QString::fromUtf8(o.customer), QString::fromUtf8(o.address), {}, {},
                          QString::fromUtf8(o.phone), {}, {}, QStringLiteral("7402"), 7, QStringLiteral("01:00-05:00")},
                         e);
    }
    // Last night's unattended checks: one module changed on site, one site
    // out of reach.
    const struct {
        const char* name;
        const char* outcome;
        int signal, supplyMv;
    } checks[] = {
        {"Brno warehouse", "ok: the module holds the recorded configuration.", 24, 13710},
        {"Cluj office", "differs: 1 setting differs from the recorded configuration: CALL:USER2.PN.", 17, 13520},
        {"Debrecen pharmacy", "unreachable: the modem reported no carrier.", -1, -1},
        {"Győr depot", "ok: the module holds the recorded configuration.", 27, 13880},
        {"Szeged school", "ok: the module holds the recorded configuration.", 12, 12940},
    };
    qint64 clujCheck = 0, cluj = 0;
    for (const auto& c : checks) {
        const qint64 id = store.FindSite(QString::fromUtf8(c.name))->id;
        NewEvent e;
        e.kind = QStringLiteral("check");
        e.link = QStringLiteral("call");
        e.operatorName = QStringLiteral("varnex");
        e.outcome = QString::fromUtf8(c.outcome);
        e.atMs = NowMs() - 20 * 3600 * 1000 + (c.signal > 0 ? c.signal : 0) * 60000;
        e.complete = c.signal > 0;
        if (e.complete) {
            Configuration module = base;
            if (QByteArray(c.outcome).startsWith("differs")) {
                module[QStringLiteral("CALL:USER2.PN")] = QStringLiteral("+36209990000");
                e.sent.push_back({QStringLiteral("CALL:USER2.PN"), QStringLiteral("+40744123456"),
                                  QStringLiteral("+36209990000"), false});
            }
            e.configuration = module;
        }
        const qint64 event = store.Record(id, e);
        if (e.sent.size()) {
            clujCheck = event;
            cluj = id;
        }
        store.NoteCheck(id, e.atMs, e.outcome, c.signal > 0 ? std::optional<int>(c.signal) : std::nullopt,
                        c.supplyMv > 0 ? std::optional<int>(c.supplyMv) : std::nullopt);
    }
    // The site worked on now: read, changed, written, verified.
    module.SetParameterValue("CALL:USER1.PN", "+36301234567");
    const qint64 site = store.CreateSite({QStringLiteral("Budapest office"), QStringLiteral("Fehér Kft."),
                                          QStringLiteral("Váci út 1, Budapest"), QStringLiteral("Fehér Anna"), {},
                                          QStringLiteral("+36201234567"), QStringLiteral("/dev/ttyUSB0"),
                                          QStringLiteral("1A2B"), QStringLiteral("7402")});
    book.Refresh();
    book.Select(site);
    book.ChooseSite(site);
    controller.window.resize(1120, 680);
    controller.window.show();
    backend.Plug();
    if (!PumpUntil([&] { return controller.session.LoggedIn(); }, 10000)) return 2;
    controller.operations.Read();
    const auto set = [&](const char* key, const char* value) {
        SetControlValue(controller.window.parameterList.Find(QLatin1String(key))->control, QString::fromUtf8(value));
    };
    set("CALL:USER1.PN", "+36709876543");
    set("CALL:USER2.PN", "+36301112233");
    controller.operations.WriteChanges();
    controller.operations.Verify();
    controller.operations.Save(data.filePath(QStringLiteral("budapest.ini")));
    controller.window.PageControl1->setCurrentIndex(TFormMain::kSitesPage);
    PumpFor(300);
    controller.window.grab().save(dir + QStringLiteral("/sites.png"));

    // The site a check found changed: what differs, and the two ways out.
    book.Select(cluj);
    PumpFor(100);
    for (int i = 0; i < controller.window.lvSiteHistory->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = controller.window.lvSiteHistory->topLevelItem(i);
        item->setSelected(item->data(0, Qt::UserRole).toLongLong() == clujCheck);
    }
    PumpFor(300);
    controller.window.grab().save(dir + QStringLiteral("/site-checks.png"));
    book.Select(site);

    // Five days of another site's reports, one every five minutes: a cold
    // night outside, a mains failure on the battery, a weak signal for an
    // afternoon; and its log.
    {
        const qint64 pharmacy = store.FindSite(QStringLiteral("Debrecen pharmacy"))->id;
        const qint64 start = NowMs() - 5 * 86400000LL;
        const double pi = std::acos(-1.0);
        std::vector<StatusSample> samples;
        std::vector<std::pair<qint64, QString>> lines;
        for (int i = 0; start + i * 300000LL < NowMs(); ++i) {
            const qint64 at = start + i * 300000LL;
            const double hours = i / 12.0;
            const double day = std::sin(2 * pi * (hours - 9) / 24);
            const bool onBattery = hours > 52 && hours < 57;
            const bool weak = hours > 86 && hours < 91;
            StatusSample s;
            s.atMs = at;
            s.values[kStatusSignal] = std::round((weak ? 9 : 19) + 3 * std::sin(i * 0.37) + 2 * std::sin(i * 0.05));
            s.values[kStatusVoltage] = onBattery ? 12.6 - (hours - 52) * 0.12 : 13.7 + 0.05 * std::sin(i * 0.9);
            s.values[kStatusSensorTemperature] = 4 + 5 * day + 0.4 * std::sin(i * 0.21);
            s.values[kStatusModuleTemperature] = 21 + 2 * day + (onBattery ? -1 : 0);
            samples.push_back(s);
            if (i % 24 == 0) lines.emplace_back(at, QStringLiteral("TEST REPORT sent to +36205550101"));
            if (i == 52 * 12) lines.emplace_back(at, QStringLiteral("POWER FAIL: mains lost, on battery"));
            if (i == 57 * 12) lines.emplace_back(at, QStringLiteral("POWER OK: mains restored"));
            if (i == 86 * 12) lines.emplace_back(at, QStringLiteral("GSM: signal low (9)"));
            if (i % 144 == 40) lines.emplace_back(at, QStringLiteral("IN1 ALARM: door contact opened"));
            if (i % 144 == 41) lines.emplace_back(at, QStringLiteral("IN1 RESTORE: door contact closed"));
            if (i % 144 == 100) lines.emplace_back(at, QStringLiteral("SMS from +36205550101: STATUS"));
        }
        store.ArchiveStatus(pharmacy, samples);
        store.ArchiveLog(pharmacy, lines);
        SiteArchiveWindow archive(store, pharmacy, QStringLiteral("Debrecen pharmacy"));
        archive.resize(860, 700);
        archive.show();
        PumpFor(200);
        archive.ChoosePeriod(SiteArchiveWindow::kLastWeek);
        PumpFor(300);
        archive.grab().save(dir + QStringLiteral("/site-archive.png"));
    }

    // The first read against the newest verify.
    QTreeWidget* history = controller.window.lvSiteHistory;
    history->clearSelection();
    history->topLevelItem(1)->setSelected(true);
    history->topLevelItem(history->topLevelItemCount() - 1)->setSelected(true);
    book.execDialog = [&](QDialog& d) {
        d.show();
        PumpFor(300);
        d.grab().save(dir + QStringLiteral("/site-versions.png"));
        return int(QDialog::Accepted);
    };
    book.CompareVersions();

    // Another module, read with no site chosen: it looks like the Brno one.
    book.ChooseSite(std::nullopt);
    module.SetParameterValue("CALL:USER1.PN", "");
    module.SetParameterValue("CALL:USER2.PN", "");
    store.Record(store.FindSite(QStringLiteral("Brno warehouse"))->id, [&] {
        NewEvent e;
        e.kind = QStringLiteral("read");
        e.complete = true;
        e.outcome = QStringLiteral("Read 205 of 205 settings.");
        auto c = base;
        c[QStringLiteral("UID:CIDUID.CID")] = QStringLiteral("4C21");
        e.configuration = c;
        return e;
    }());
    module.SetParameterValue("UID:CIDUID.CID", "4C21");
    controller.window.PageControl1->setCurrentIndex(TFormMain::kSettingsPage);
    controller.operations.Read();
    PumpFor(300);
    controller.window.grab().save(dir + QStringLiteral("/site-offer.png"));

    // Where the book is kept: a team's server chosen.
    book.execDialog = [&](QDialog& d) {
        if (auto* choice = qobject_cast<DatabaseDialog*>(&d)) {
            choice->rbSiteBookServer->setChecked(true);
            choice->edSiteBookServer->setText(QStringLiteral("postgresql://anna@server.example/sites"));
            d.show();
            PumpFor(300);
            d.grab().save(dir + QStringLiteral("/site-book-choice.png"));
        }
        return int(QDialog::Rejected);
    };
    book.ChooseDatabase();

    // A site's details, with its check schedule.
    book.execDialog = [&](QDialog& d) {
        if (qobject_cast<SiteDialog*>(&d)) {
            d.show();
            PumpFor(300);
            d.grab().save(dir + QStringLiteral("/site-details.png"));
        }
        return int(QDialog::Rejected);
    };
    book.Select(cluj);
    controller.window.btnEditSite->click();

    // A team's server out of reach: the sites as last seen, two events waiting.
    const QString server = QStringLiteral("postgresql://anna@server.example/sites?host=/nonexistent");
    {
        auto local = SiteStore::OpenSqlite(SiteStore::DefaultPath());
        local->KeepSitesOf(server, store.Sites());
    }
    const auto brno = store.FindSite(QStringLiteral("Brno warehouse"))->id;
    if (!book.Open(server)) return 3;
    {
        auto local = SiteStore::OpenSqlite(SiteStore::DefaultPath());
        for (const char* kind : {"read", "write-changes"}) {
            NewEvent e;
            e.kind = QString::fromLatin1(kind);
            e.complete = true;
            local->Queue(controller.siteStore->Where(), brno, QStringLiteral("Brno warehouse"), e);
        }
    }
    book.Refresh();
    book.Select(brno);
    book.ChooseSite(brno);
    controller.window.PageControl1->setCurrentIndex(TFormMain::kSitesPage);
    PumpFor(300);
    controller.window.grab().save(dir + QStringLiteral("/site-away.png"));
    return 0;
}
