// The status page's live refresh, its history with charts and CSV export,
// and the log pages' Save and Clear.
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>

#include "StatusTestSupport.h"
#include "status/HistoryChart.h"
#include "status/StatusHistory.h"
#include "widgets/ErrorDisplay.h"

namespace varnex::testing {
namespace {

using namespace std::chrono_literals;

class LiveStatus : public StatusFixture {
protected:
    LiveStatus() {
        // The rules are tried tick by tick on a clock of the test's own.
        page->liveTimer.stop();
        page->clock = [this] { return now; };
        W().show();
    }
    // Ticks once at `at` past the start; the number of status requests and
    // call queries that tick sent.
    int TickAt(std::chrono::seconds at) {
        now = start + at;
        const int before = module.StatusRequests() + static_cast<int>(remote.Commands().size());
        page->Tick();
        PumpFor(20);
        return module.StatusRequests() + static_cast<int>(remote.Commands().size()) - before;
    }
    StatusPage::Clock::time_point start = StatusPage::Clock::now();
    StatusPage::Clock::time_point now = start;
};

// On USB: every five seconds while the page is in sight, never while
// paused, busy, logging in, or with the page or window out of sight.
TEST_F(LiveStatus, OverUsbTheRefreshKeepsItsRules) {
    PlugAndLogIn();
    Select(TFormMain::kStatusPage);  // the page change asks at once
    ASSERT_TRUE(PumpUntil([&] { return module.StatusRequests() == 1; }));
    EXPECT_EQ(TickAt(4s), 0);
    EXPECT_EQ(TickAt(5s), 1);
    EXPECT_EQ(TickAt(7s), 0);
    struct Case {
        const char* what;
        std::function<void()> set, unset;
    };
    const Case blocked[] = {
        {"paused", [&] { W().cbPauseRefresh->setChecked(true); }, [&] { W().cbPauseRefresh->setChecked(false); }},
        {"a read or write", [&] { controller->operations.Transfer().busy = true; }, [&] { controller->operations.Transfer().busy = false; }},
        {"a login", [&] { controller->session.SetLoginSeries(true); }, [&] { controller->session.SetLoginSeries(false); }},
        {"an exchange in flight", [&] { controller->session.Protocol().commandLock = true; },
         [&] { controller->session.Protocol().commandLock = false; }},
        {"the window hidden", [&] { W().hide(); }, [&] { W().show(); }},
    };
    std::chrono::seconds at = 10s;
    for (const Case& c : blocked) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(TickAt(at += 10s), 0);
        c.unset();
        EXPECT_EQ(TickAt(at += 1s), 1) << "and again once it is over";
    }
    Select(TFormMain::kSettingsPage);
    PumpFor(50);
    EXPECT_EQ(TickAt(at += 10s), 0) << "another page in sight";
}

// Over a call only when switched on, and at most every thirty seconds, the
// page change's refresh included.
TEST_F(LiveStatus, OverACallTheRefreshRunsOnlyWhenSwitchedOn) {
    remote.SetLevel(2);
    StartCall();
    Select(TFormMain::kStatusPage);
    const std::size_t eleven = StatusPage::kRemoteQueries.size();
    ASSERT_EQ(remote.Commands().size(), eleven);
    EXPECT_EQ(TickAt(60s), 0) << "off until switched on";
    W().cbRefreshOverCall->setChecked(true);
    EXPECT_EQ(TickAt(61s), static_cast<int>(eleven));
    EXPECT_EQ(TickAt(90s), 0);
    EXPECT_EQ(TickAt(91s), static_cast<int>(eleven));
    W().cbPauseRefresh->setChecked(true);
    EXPECT_EQ(TickAt(200s), 0);
}

// A report's values go into the history, and the page says when it came;
// the export writes them as CSV.
TEST_F(LiveStatus, ReportsFillTheHistoryAndTheExportWritesIt) {
    EXPECT_EQ(W().lbLastReport->text().toStdString(), "No report yet.");
    PlugAndLogIn();
    Select(TFormMain::kStatusPage);
    // The whole report: its values come one record at a time.
    ASSERT_TRUE(PumpUntil([&] {
        const auto& samples = page->history.Samples();
        if (samples.empty()) return false;
        const auto& v = samples.back().values;
        return v[StatusHistory::kSignal] && v[StatusHistory::kVoltage] && v[StatusHistory::kSensorTemperature];
    }));
    const auto& sample = page->history.Samples().back();
    EXPECT_EQ(sample.values[StatusHistory::kSignal], 23);
    EXPECT_EQ(sample.values[StatusHistory::kVoltage], 12.345);
    EXPECT_EQ(sample.values[StatusHistory::kSensorTemperature], 21.5);
    EXPECT_EQ(W().lbLastReport->text().left(13).toStdString(), "Last report: ");

    QTemporaryDir dir;
    const QString path = dir.filePath("history.csv");
    controller->chooseExportFile = [&](const QString&) { return path; };
    W().btnExportHistory->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(csv.startsWith("time,gsm_signal,supply_voltage_v,sensor_temperature_c,module_temperature_c\n"));
    EXPECT_TRUE(csv.contains(",23,12.345,21.5,")) << csv.toStdString();
    EXPECT_EQ(controller->Outcome().toStdString(),
              "Saved " + std::to_string(page->history.Samples().size()) + " samples to history.csv.");
}

TEST(StatusHistoryTest, SamplesMergeWithinASecondAndTheOldestGoFirst) {
    setenv("TZ", "UTC", 1);
    tzset();
    StatusHistory history;
    const auto t0 = StatusHistory::Clock::from_time_t(1765400000);  // 2025-12-10T20:53:20Z
    history.Record("RFP", "23", t0);
    history.Record("VSU", "12345", t0 + 200ms);  // the same report
    history.Record("TPS", "-3.5", t0 + 400ms);
    history.Record("RFP", "99", t0 + 2s);         // "not known": no sample
    history.Record("VSU", "12x", t0 + 2s);        // no number: no sample
    history.Record("XYZ", "1", t0 + 2s);          // no series
    history.Record("GSMState:RFP", "17", t0 + 3s);  // a call's answer
    history.Record("TPM", "30", t0 + 3s + 100ms);
    EXPECT_EQ(history.Csv(),
              "time,gsm_signal,supply_voltage_v,sensor_temperature_c,module_temperature_c\n"
              "2025-12-10T20:53:20+00:00,23,12.345,-3.5,\n"
              "2025-12-10T20:53:23+00:00,17,,,30\n");

    // A day at one sample a second, and a few more: the first ones went.
    for (std::size_t i = 0; i < StatusHistory::kCapacity + 5; ++i)
        history.Record("RFP", std::to_string(i % 32), t0 + 10s + std::chrono::seconds(i));
    EXPECT_EQ(history.Samples().size(), StatusHistory::kCapacity);
    EXPECT_EQ(history.Samples().front().time, t0 + 15s);
    // Local time, with the offset written as ISO 8601 has it.
    setenv("TZ", "XYZ-2", 1);
    tzset();
    EXPECT_EQ(StatusHistory::IsoTime(t0), "2025-12-10T22:53:20+02:00");
    unsetenv("TZ");
    tzset();
}

// The time axis marks round moments of the clock, as many as fit without
// their labels touching: the time to the second for steps under a minute,
// to the minute above, the date for steps of days.
TEST(HistoryChartTest, TheTimeAxisMarksRoundMomentsThatFit) {
    setenv("TZ", "UTC", 1);
    tzset();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    const auto at = [](const char* iso) { return QDateTime::fromString(QLatin1String(iso), Qt::ISODate); };
    struct Case {
        const char* from;
        const char* to;
        double width;
        std::vector<std::pair<double, const char*>> ticks;
    };
    const Case cases[] = {
        {"2026-12-14T10:03:20", "2026-12-14T10:18:20", 300, {{100, "10:05"}, {400, "10:10"}, {700, "10:15"}}},
        {"2026-12-14T10:00:00", "2026-12-14T10:00:40", 300,
         {{0, "10:00:00"}, {10, "10:00:10"}, {20, "10:00:20"}, {30, "10:00:30"}, {40, "10:00:40"}}},
        {"2026-12-14T10:00:00", "2026-12-14T10:00:40", 100, {{0, "10:00:00"}, {30, "10:00:30"}}},
        {"2026-12-11T06:00:00", "2026-12-14T06:00:00", 300,
         {{18 * 3600, "12 Dec"}, {42 * 3600, "13 Dec"}, {66 * 3600, "14 Dec"}}},
        {"2026-12-14T10:00:00", "2026-12-14T10:00:00", 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        std::vector<std::pair<double, std::string>> got;
        for (const auto& tick : HistoryChart::TimeTicks(at(c.from), at(c.to), c.width, 50))
            got.emplace_back(tick.seconds, tick.label.toStdString());
        std::vector<std::pair<double, std::string>> expected;
        for (const auto& [seconds, label] : c.ticks) expected.emplace_back(seconds, label);
        EXPECT_EQ(got, expected);
    }
    QLocale::setDefault(previous);
    unsetenv("TZ");
    tzset();
}

// Pointing at a chart names the sample drawn nearest: its time and value.
TEST(HistoryChartTest, TheTooltipNamesTheSampleUnderThePointer) {
    setenv("TZ", "UTC", 1);
    tzset();
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    StatusHistory history;
    HistoryChart chart(history, StatusHistory::kVoltage, QStringLiteral(" V"), std::nullopt);
    chart.resize(220, 40);
    EXPECT_EQ(chart.ToolTipAt(100), "") << "nothing drawn yet";
    const auto t0 = StatusHistory::Clock::from_time_t(1765400000);  // 20:53:20 UTC
    history.Record("VSU", "12345", t0);
    EXPECT_EQ(chart.ToolTipAt(100), "") << "one value draws no line";
    history.Record("VSU", "12010", t0 + 10s);
    history.Record("RFP", "20", t0 + 15s);  // another series: not this chart's
    history.Record("VSU", "11870", t0 + 40s);
    struct Case {
        int x;
        const char* tip;
    };
    for (const Case c : {Case{0, "20:53:20 UTC: 12.35 V"}, Case{219, "20:54:00 UTC: 11.87 V"},
                         Case{115, "20:53:30 UTC: 12.01 V"}}) {
        EXPECT_EQ(chart.ToolTipAt(c.x).toStdString(), c.tip) << c.x;
    }
    QLocale::setDefault(previous);
    unsetenv("TZ");
    tzset();
}

// Save writes the log as UTF-8 text; Clear empties the log page's panes, or
// the modem's log.
TEST_F(LiveStatus, LogsAreSavedAsTextAndCleared) {
    QTemporaryDir dir;
    struct Case {
        QPushButton* save;
        QPushButton* clear;
        QPlainTextEdit* log;
        std::vector<QPlainTextEdit*> cleared;
    };
    const Case cases[] = {
        {W().btnSaveLog, W().btnClearLog, W().MemoLog1, {W().MemoLog1, W().MemoLog2, W().MemoLog3}},
        {W().btnSaveModemLog, W().btnClearModemLog, W().edATLogWin, {W().edATLogWin}},
    };
    for (const Case& c : cases) {
        for (QPlainTextEdit* log : c.cleared) log->setPlainText(QString::fromUtf8("ATD +36 \u0151r\nCONNECT 9600"));
        const QString path = dir.filePath(c.log->objectName() + ".txt");
        controller->chooseExportFile = [&](const QString&) { return path; };
        c.save->click();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(file.readAll().toStdString(), "ATD +36 \u0151r\nCONNECT 9600\n");
        c.clear->click();
        for (QPlainTextEdit* log : c.cleared) EXPECT_TRUE(log->toPlainText().isEmpty());
    }
    // A place that cannot take the file says so, and the window goes on.
    QStringList shown;
    const auto previous = SetErrorDisplay([&](QWidget*, const QString& message) { shown << message; });
    controller->chooseExportFile = [&](const QString&) { return dir.filePath("no/such/folder/log.txt"); };
    W().btnSaveLog->click();
    SetErrorDisplay(previous);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().startsWith("Unable to write to ")) << shown.front().toStdString();
}

}  // namespace
}  // namespace varnex::testing
