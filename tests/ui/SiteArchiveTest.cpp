// The chosen site's archive: what its module reports over the cable is kept
// under it while it is chosen, and the archive window shows a period of it
// and exports it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include "status/HistoryChart.h"
#include "support/ShellWindow.h"
#include "ui/SiteArchiveWindow.h"
#include "ui/SiteBook.h"

namespace varnex {
namespace {

using testing::PumpFor;
using testing::PumpUntil;

constexpr qint64 kHourMs = 60 * 60 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;

class SiteArchiveTest : public testing::ShellWindow {
protected:
    SiteArchiveTest() {
        EXPECT_TRUE(Book().Open(dir.filePath(QStringLiteral("sites.db"))));
        here = Store().CreateSite({QStringLiteral("Brno warehouse")});
        other = Store().CreateSite({QStringLiteral("Cluj office")});
        Book().Refresh();
        module.SetStatusValue("RFP", "18");
        module.SetStatusValue("VSU", "13800");
        module.SetStatusValue("TPS", "-4.5");
        module.SetStatusValue("TPM", "31");
    }
    SiteBook& Book() { return *controller->siteBook; }
    SiteStore& Store() { return *controller->siteStore; }
    std::vector<StatusSample> Samples(qint64 site) { return Store().StatusHistoryOf(site, 0, NowMs() + 2 * kDayMs, 1 << 20); }
    std::vector<QString> Log(qint64 site) {
        std::vector<QString> texts;
        for (const LogLine& line : Store().LogOf(site, 0, NowMs() + kHourMs, 100000)) texts.push_back(line.text);
        return texts;
    }
    // The module reports and logs a few times a second until `ms` passed.
    void Talk(int ms) {
        module.SetLogInterval(std::chrono::milliseconds(150));
        module.SetStatusReportInterval(std::chrono::milliseconds(400));
        PumpFor(ms);
        module.SetLogInterval(std::chrono::milliseconds(0));
        module.SetStatusReportInterval(std::chrono::milliseconds(0));
    }
    SiteArchiveWindow* OpenArchive(qint64 site) {
        Book().Select(site);
        EXPECT_TRUE(W().btnSiteArchive->isEnabled());
        W().btnSiteArchive->click();
        for (auto* window : W().findChildren<SiteArchiveWindow*>())
            if (window->SiteId() == site) return window;
        return nullptr;
    }
    int ChartPoints(const SiteArchiveWindow& window, StatusHistory::Series series) {
        int points = 0;
        for (const auto& sample : window.History().Samples()) points += sample.values[series].has_value();
        return points;
    }

    QTemporaryDir dir;
    qint64 here = 0;
    qint64 other = 0;
};

TEST_F(SiteArchiveTest, TheChosenSitesReportsAndLogAreKeptUnderItOnly) {
    Book().ChooseSite(here);
    PlugAndWaitForLogin(1);
    Talk(2500);
    // Written within about a second, not only at the end.
    ASSERT_TRUE(PumpUntil([&] { return Samples(here).size() >= 3 && Log(here).size() >= 5; }, 2000));
    for (const StatusSample& sample : Samples(here)) {
        // One report, one sample: its values came together.
        EXPECT_EQ(sample.values[kStatusSignal], 18.0);
        EXPECT_EQ(sample.values[kStatusVoltage], 13.8);  // mV kept in volts
        EXPECT_EQ(sample.values[kStatusSensorTemperature], -4.5);
        EXPECT_EQ(sample.values[kStatusModuleTemperature], 31.0);
    }
    // Nothing under the other site, and nothing once no site is chosen.
    EXPECT_TRUE(Samples(other).empty());
    EXPECT_TRUE(Log(other).empty());
    Book().ChooseSite(std::nullopt);
    const auto samples = Samples(here).size();
    const auto lines = Log(here).size();
    Talk(1500);
    PumpFor(1200);
    EXPECT_EQ(Samples(here).size(), samples);
    EXPECT_EQ(Log(here).size(), lines);
    EXPECT_TRUE(Samples(other).empty());
    EXPECT_TRUE(Log(other).empty());
}

TEST_F(SiteArchiveTest, EveryLogLineShownIsKeptAndTheLastGoInWhenTheCableIsPulled) {
    Book().ChooseSite(here);
    PlugAndWaitForLogin(1);
    module.SetStatusValue("RFP", "99");  // "not known" is no value
    Talk(1200);
    // Pulled at once after the module spoke: what was held must not wait
    // for the next write.
    module.EmitLogLine("last words");
    ASSERT_TRUE(PumpUntil([&] { return W().MemoLog1->toPlainText().contains(QStringLiteral("last words")); }));
    backend.Unplug();
    ASSERT_TRUE(PumpUntil([&] { return !controller->session.UsbUp(); }));
    PumpFor(50);
    const auto kept = Log(here);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), QStringLiteral("last words"));
    std::vector<QString> shown;
    for (const QString& line : W().MemoLog1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        shown.push_back(line);
    EXPECT_EQ(kept, shown);
    const auto samples = Samples(here);
    ASSERT_FALSE(samples.empty());
    for (const StatusSample& sample : samples) {
        EXPECT_FALSE(sample.values[kStatusSignal]);
        EXPECT_EQ(sample.values[kStatusVoltage], 13.8);
    }
}

TEST_F(SiteArchiveTest, AStoreThatRefusesIsSaidOnceNotAtEveryWrite) {
    // A sample from the future: everything the module sends now is "before
    // the last one kept", and the store refuses each write.
    StatusSample future;
    future.atMs = NowMs() + kDayMs;
    future.values[kStatusSignal] = 10;
    Store().ArchiveStatus(here, {future});
    std::vector<QString> said;
    controller->siteRecorder.failed = [&](const QString& message) { said.push_back(message); };
    Book().ChooseSite(here);
    PlugAndWaitForLogin(1);
    Talk(3000);
    PumpFor(1200);
    EXPECT_EQ(said.size(), 1u);
    EXPECT_EQ(Samples(here).size(), 1u);
    // The samples refused do not cost the log lines.
    EXPECT_FALSE(Log(here).empty());
}

class ArchiveWindowTest : public SiteArchiveTest {
protected:
    ArchiveWindowTest() {
        // Three days of a report a minute, a log line every ten minutes.
        const qint64 start = NowMs() - 3 * kDayMs;
        std::vector<StatusSample> samples;
        std::vector<std::pair<qint64, QString>> lines;
        for (qint64 at = start, i = 0; at < NowMs() - kHourMs; at += 60000, ++i) {
            StatusSample s;
            s.atMs = at;
            s.values[kStatusSignal] = double(10 + i % 20);
            s.values[kStatusVoltage] = 12.0 + double(i % 7) / 10;
            s.values[kStatusSensorTemperature] = -3.0 + double(i % 50) / 10;
            s.values[kStatusModuleTemperature] = 20.0 + double(i % 30) / 10;
            samples.push_back(s);
            if (i % 10 == 0) lines.emplace_back(at, QStringLiteral("line %1").arg(i));
        }
        Store().ArchiveStatus(here, samples);
        Store().ArchiveLog(here, lines);
        newest = lines.back().second;
        controller->chooseExportFile = [this](const QString& filter) {
            filters.push_back(filter);
            return exportTo;
        };
    }
    QString newest;
    QString exportTo;
    std::vector<QString> filters;
};

TEST_F(ArchiveWindowTest, ThePeriodChosenFillsTheChartsAndTheLog) {
    SiteArchiveWindow* window = OpenArchive(here);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Archive of Brno warehouse"));
    // The other site's archive is empty, and says so.
    SiteArchiveWindow* empty = OpenArchive(other);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->History().Samples().empty());
    EXPECT_EQ(empty->lvArchiveLog->count(), 0);
    EXPECT_EQ(empty->lbArchiveOutcome->text(), QStringLiteral("Nothing is stored for this period."));
    // Asked again, the same window.
    EXPECT_EQ(OpenArchive(here), window);
    EXPECT_EQ(W().findChildren<SiteArchiveWindow*>().size(), 2);

    const struct {
        SiteArchiveWindow::Period period;
        int logLines;
    } cases[] = {
        {SiteArchiveWindow::kLastDay, 138},  // 23 hours of a line every ten minutes
        {SiteArchiveWindow::kLastWeek, 426},
        {SiteArchiveWindow::kEverything, 426},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        window->ChoosePeriod(c.period);
        // Thinned to about the chart's width, each series drawn.
        for (int s = 0; s < StatusHistory::kSeriesCount; ++s) {
            EXPECT_GT(ChartPoints(*window, StatusHistory::Series(s)), 100);
            EXPECT_LE(ChartPoints(*window, StatusHistory::Series(s)), std::max(200, window->charts[s]->width()) + 2);
        }
        EXPECT_FALSE(window->charts[0]->ToolTipAt(window->charts[0]->width() / 2).isEmpty());
        EXPECT_NEAR(window->lvArchiveLog->count(), c.logLines, 1);
        ASSERT_GT(window->lvArchiveLog->count(), 0);
        // Newest last.
        EXPECT_TRUE(window->lvArchiveLog->item(window->lvArchiveLog->count() - 1)->text().endsWith(newest));
        EXPECT_TRUE(window->lbArchiveOutcome->text().isEmpty());
    }
    // Dates of one's own: a day with nothing stored is empty.
    window->edArchiveFrom->setDate(QDate::currentDate().addDays(-10));
    window->edArchiveTo->setDate(QDate::currentDate().addDays(-9));
    EXPECT_EQ(window->cbArchivePeriod->currentIndex(), SiteArchiveWindow::kBetweenDates);
    EXPECT_TRUE(window->History().Samples().empty());
    EXPECT_EQ(window->lvArchiveLog->count(), 0);

    // A book opened anew takes the windows on the old one with it.
    EXPECT_TRUE(Book().Open(dir.filePath(QStringLiteral("other.db"))));
    EXPECT_TRUE(W().findChildren<SiteArchiveWindow*>().empty());
}

TEST_F(ArchiveWindowTest, APeriodWithMoreLinesThanShownShowsTheLatestAndSaysSo) {
    std::vector<std::pair<qint64, QString>> lines;
    const qint64 start = NowMs() - 50 * 60 * 1000;
    for (int i = 0; i < SiteArchiveWindow::kLogLimit + 500; ++i) lines.emplace_back(start + i * 500, QStringLiteral("busy %1").arg(i));
    Store().ArchiveLog(here, lines);
    SiteArchiveWindow* window = OpenArchive(here);
    ASSERT_NE(window, nullptr);
    window->ChoosePeriod(SiteArchiveWindow::kLastWeek);
    const int shown = window->lvArchiveLog->count();
    EXPECT_GT(shown, 0);
    EXPECT_LE(shown, SiteArchiveWindow::kLogLimit);
    EXPECT_TRUE(window->lvArchiveLog->item(shown - 1)->text().endsWith(lines.back().second));
    EXPECT_TRUE(window->lbArchiveLogNote->text().startsWith(QStringLiteral("The latest %1 lines").arg(shown)))
        << window->lbArchiveLogNote->text().toStdString();
}

TEST_F(ArchiveWindowTest, ExportWritesThePeriodsSamplesOrSaysWhyNot) {
    SiteArchiveWindow* window = OpenArchive(here);
    ASSERT_NE(window, nullptr);
    window->ChoosePeriod(SiteArchiveWindow::kLastDay);
    const auto [fromMs, toMs] = window->Span();
    const auto inPeriod = Store().StatusHistoryOf(here, fromMs, toMs, 1 << 20).size();

    // Cancelled: nothing written, nothing said.
    window->btnArchiveExport->click();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters.front(), QStringLiteral("CSV (*.csv)"));
    EXPECT_TRUE(window->lbArchiveOutcome->text().isEmpty());

    exportTo = dir.filePath(QStringLiteral("day.csv"));
    window->btnArchiveExport->click();
    QFile file(exportTo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    ASSERT_GT(rows.size(), 2);
    EXPECT_EQ(rows.front(), "time,gsm_signal,supply_voltage_v,sensor_temperature_c,module_temperature_c");
    EXPECT_EQ(std::size_t(rows.size() - 2), inPeriod);  // the header, and the empty tail after the last line
    EXPECT_TRUE(window->lbArchiveOutcome->text().contains(exportTo));

    exportTo = dir.filePath(QStringLiteral("no such folder/day.csv"));
    window->btnArchiveExport->click();
    EXPECT_FALSE(QFile::exists(exportTo));
    EXPECT_TRUE(window->lbArchiveOutcome->text().startsWith(QStringLiteral("Could not save"))) <<
        window->lbArchiveOutcome->text().toStdString();
}

}  // namespace
}  // namespace varnex
