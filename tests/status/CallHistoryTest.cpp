// The status page's history over a real call through the simulated modem,
// with a module on the desk as well: it holds the values of the module the
// link leads to, and starts afresh whenever the link leads to another one.
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <set>
#include <utility>

#include "modem/ModemTestSupport.h"
#include "sim/modem/ModemSimulator.h"
#include "status/StatusTestSupport.h"
#include "ui/RemoteConnection.h"

namespace varnex::testing {
namespace {

using Phase = ModemPage::Phase;

const QString kRestarted = QStringLiteral("The link leads to another module: the charts start afresh.");

class StatusOverACall : public StatusFixture {
protected:
    StatusOverACall() {
        modem.SetLineRate(0);  // the exchanges are the subject here, not the line's pace
        controller->serialPorts = [port = modem.PortName()] { return std::vector<std::string>{port}; };
        controller->RefreshSerialPortList();
        controller->modemPage->clock = &clock;
        controller->modemPage->execMessageBox = [](QMessageBox&) {};
        W().edCSDPhnr->setText(QStringLiteral("+36301234567"));
        // The module on site reports other values than the one on the desk
        // (23, 12345 mV, 21.5 °C and the module's 23.5 °C).
        remote.SetParameterValue("GSMState:RFP", "9");
        remote.SetParameterValue("IO:VBAT", "13800");
        remote.SetParameterValue("SysState:TempMain", "-4.5");
        // What the page holds and says as each link change is told: after
        // the page's own handler, which was connected first.
        QObject::connect(&controller->notifications, &Notifications::linkChanged, controller.get(), [this] {
            told.emplace_back(page->history.Samples().size(), W().lbLastReport->text());
        });
    }
    ~StatusOverACall() override {
        // The modem page lets go of the modem's port before the modem goes.
        if (Modem().CurrentPhase() != Phase::Idle) W().btCSDDisconnect->click();
        page.reset();
        controller.reset();
    }

    ModemPage& Modem() { return *controller->modemPage; }
    void Call() {
        W().btCSDConnect->click();
        ASSERT_EQ(Modem().CurrentPhase(), Phase::Connected);
    }
    // Opens the status page and waits for the USB report it asks for.
    void OpenStatusPage() {
        Select(TFormMain::kSettingsPage);
        const int requests = module.StatusRequests();
        Select(TFormMain::kStatusPage);
        ASSERT_TRUE(PumpUntil([&] { return module.StatusRequests() == requests + 1; }));
        PumpFor(100);  // its records are in
    }
    // The history as the export writes it: the fields of each sample line,
    // the time left out.
    std::vector<QStringList> Exported() {
        const QString path = dir.filePath(QStringLiteral("history.csv"));
        controller->chooseExportFile = [&](const QString&) { return path; };
        W().btnExportHistory->click();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_FALSE(lines.isEmpty());
        if (!lines.isEmpty()) lines.removeFirst();  // the header
        std::vector<QStringList> samples;
        for (const QString& line : lines) samples.push_back(line.split(QLatin1Char(',')).mid(1));
        return samples;
    }
    // Every exported field is one of `values` or empty, and each of them is there.
    static void ExpectOnly(const std::vector<QStringList>& samples, const QStringList& values) {
        ASSERT_FALSE(samples.empty());
        std::set<QString> seen;
        for (const QStringList& fields : samples) {
            ASSERT_EQ(fields.size(), values.size());
            for (qsizetype i = 0; i < fields.size(); ++i) {
                EXPECT_TRUE(fields[i].isEmpty() || fields[i] == values[i]) << fields.join(',').toStdString();
                if (!fields[i].isEmpty()) seen.insert(fields[i]);
            }
        }
        for (const QString& value : values) {
            if (!value.isEmpty()) {
                EXPECT_TRUE(seen.count(value)) << value.toStdString() << " missing";
            }
        }
    }
    bool Told(std::size_t changes) {
        if (told.size() != changes) return false;
        for (const auto& [samples, note] : told) {
            EXPECT_EQ(samples, 0u) << "the history was not cleared";
            EXPECT_EQ(note, kRestarted);
        }
        return true;
    }

    sim::ModemSimulator modem{remote};
    modemtest::FastClock clock{modem};
    QTemporaryDir dir;
    std::vector<std::pair<std::size_t, QString>> told;  // samples held, the page's line
};

const QStringList kDeskValues{"23", "12.345", "21.5", "23.5"};
const QStringList kSiteValues{"9", "13.8", "-4.5", ""};

TEST_F(StatusOverACall, EachLinkChangeStartsTheHistoryAfreshAndItHoldsOneModule) {
    PlugAndLogIn();
    OpenStatusPage();
    ExpectOnly(Exported(), kDeskValues);
    EXPECT_TRUE(W().lbLastReport->text().startsWith("Last report: "));

    // A call begins: the desk module's samples go.
    Call();
    EXPECT_TRUE(Told(1));
    // The call's values, and none of the desk module's report that the page
    // change asked for as well.
    OpenStatusPage();
    ExpectOnly(Exported(), kSiteValues);
    EXPECT_TRUE(W().lbLastReport->text().startsWith("Last report: "));

    // The call ends: its samples go, and nothing has come since.
    W().btCSDDisconnect->click();
    ASSERT_EQ(Modem().CurrentPhase(), Phase::Idle);
    EXPECT_TRUE(Told(2));
    PumpFor(50);
    EXPECT_EQ(W().lbLastReport->text(), kRestarted);
    EXPECT_TRUE(page->history.Samples().empty());
    EXPECT_EQ(Exported().size(), 0u);

    OpenStatusPage();
    ExpectOnly(Exported(), kDeskValues);
    EXPECT_TRUE(W().lbLastReport->text().startsWith("Last report: "));

    // The cable comes out.
    backend.Unplug();
    ASSERT_TRUE(PumpUntil([&] { return told.size() == 3; }));
    EXPECT_TRUE(Told(3));
    PumpFor(50);
    EXPECT_EQ(W().lbLastReport->text(), kRestarted);
    EXPECT_TRUE(page->history.Samples().empty());
    // The note is said in the language now chosen.
    controller->languageManager.ApplyLanguage(QStringLiteral("hu"));
    EXPECT_EQ(W().lbLastReport->text(), Text("txtHistoryRestarted"));
    EXPECT_NE(W().lbLastReport->text(), kRestarted);
}

// A call that drops with the desk module plugged in leaves the link up until
// Disconnect; the desk module's first report after the drop already starts
// a history of its own.
TEST_F(StatusOverACall, AfterADropTheDeskModulesReportsDoNotJoinTheCallsSamples) {
    PlugAndLogIn();
    Call();
    OpenStatusPage();
    ExpectOnly(Exported(), kSiteValues);

    modem.DropCall();
    ASSERT_TRUE(PumpUntil([&] { return Modem().LastCallDropped() && !controller->session.CallUp(); }, 5000));
    // The desk module's report, as the live refresh asks for it (the page
    // change would first wait out a command on the dead call).
    const int requests = module.StatusRequests();
    controller->session.AskForStatusReport();
    ASSERT_TRUE(PumpUntil([&] { return module.StatusRequests() == requests + 1; }));
    PumpFor(100);
    ExpectOnly(Exported(), kDeskValues);
}

}  // namespace
}  // namespace varnex::testing
