/*
 * Shows one stored site's status history and log over a chosen period in a window of its own, with
 * CSV export. Picking a period or editing a date leads through ChoosePeriod or DatesEdited to
 * Load, which empties the history, the log list and the log counters. Load then refills them from
 * the store for the range Span derives from the controls, and ends in Retranslate, which rewrites
 * every text, including the log note and span label that depend on that load, and refreshes the
 * charts. Span is shared by Load and ExportCsv, so a chart and its export cover the same range. A
 * SiteStoreError from the store ends up as text in the outcome label.
 */
#include "ui/SiteArchiveWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>

#include "lang/Texts.h"
#include "sites/SiteStore.h"
#include "status/HistoryChart.h"
#include "ui/Accessibility.h"
#include "ui/PageKit.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

using pagekit::kSectionSpacing;
using pagekit::kSpacing;

namespace {
// Milliseconds in a day, 86,400,000; the last day and last week periods subtract multiples of it,
// while a month or a year goes by the calendar instead.
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

// The epoch milliseconds of a stored sample become a time point of the chart's clock, and its
// series values are copied in the same order.
StatusHistory::Sample ChartSample(const StatusSample& kept) {
    StatusHistory::Sample sample;
    sample.time = StatusHistory::Clock::time_point(std::chrono::milliseconds(kept.atMs));
    for (int s = 0; s < kStatusSeriesCount; ++s) sample.values[s] = kept.values[s];
    return sample;
}

// Local date and time in a fixed year-first pattern, used for log lines, the span label and the
// log note alike.
QString When(qint64 atMs) {
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(atMs), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
}  // namespace

SiteArchiveWindow::SiteArchiveWindow(SiteStore& s, qint64 id, const QString& name, QWidget* parent)
    : QWidget(parent, Qt::Window), store(s), siteId(id), siteName(name) {
    setObjectName(QStringLiteral("SiteArchiveWindow"));
    // The window is destroyed when closed, so each opening builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);

    cbArchivePeriod = new QComboBox;
    cbArchivePeriod->setObjectName(QStringLiteral("cbArchivePeriod"));
    // One blank item per Period, so an item's index equals its Period value; Span and the
    // activated handler cast the index straight back, and Retranslate supplies the texts.
    for (int p = kLastDay; p <= kBetweenDates; ++p) cbArchivePeriod->addItem(QString());
    lbArchivePeriod = pagekit::Label(QStringLiteral("lbArchivePeriod"), QString());
    lbArchivePeriod->setBuddy(cbArchivePeriod);
    const auto dateEdit = [](const char* objectName) {
        auto* edit = new QDateEdit;
        edit->setObjectName(QLatin1String(objectName));
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return edit;
    };
    edArchiveFrom = dateEdit("edArchiveFrom");
    edArchiveTo = dateEdit("edArchiveTo");
    lbArchiveFrom = pagekit::Label(QStringLiteral("lbArchiveFrom"), QString());
    lbArchiveFrom->setBuddy(edArchiveFrom);
    lbArchiveTo = pagekit::Label(QStringLiteral("lbArchiveTo"), QString());
    lbArchiveTo->setBuddy(edArchiveTo);
    btnArchiveRefresh = pagekit::Button(QStringLiteral("btnArchiveRefresh"), QString());
    auto* periodRow = new QHBoxLayout;
    periodRow->setSpacing(kSpacing);
    periodRow->addWidget(lbArchivePeriod);
    periodRow->addWidget(cbArchivePeriod);
    periodRow->addSpacing(kSectionSpacing);
    periodRow->addWidget(lbArchiveFrom);
    periodRow->addWidget(edArchiveFrom);
    periodRow->addWidget(lbArchiveTo);
    periodRow->addWidget(edArchiveTo);
    periodRow->addStretch(1);
    periodRow->addWidget(btnArchiveRefresh);

    // The status page's series, each over the window's width.
    lbArchiveCharts = pagekit::Label(QStringLiteral("lbArchiveCharts"), QString());
    pagekit::MakeHeading(lbArchiveCharts);
    lbArchiveSpan = pagekit::Label(QStringLiteral("lbArchiveSpan"), QString());
    auto* chartsHead = new QHBoxLayout;
    chartsHead->setSpacing(kSectionSpacing);
    chartsHead->addWidget(lbArchiveCharts);
    chartsHead->addStretch(1);
    chartsHead->addWidget(lbArchiveSpan);
    auto* chartGrid = new QGridLayout;
    chartGrid->setHorizontalSpacing(kSectionSpacing);
    chartGrid->setVerticalSpacing(kSpacing);
    const struct {
        const char* caption;
        StatusHistory::Series series;
        const char* unit;
        std::optional<std::pair<double, double>> range;
    } charted[] = {
        {"lbGsmSignal", StatusHistory::kSignal, "", std::pair{0.0, 31.0}},
        {"lbSupplyVoltage", StatusHistory::kVoltage, " mV", std::nullopt},
        {"lbActTempSensor", StatusHistory::kSensorTemperature, " \u00B0C", std::nullopt},
        {"lbActTempModule", StatusHistory::kModuleTemperature, " \u00B0C", std::nullopt},
    };
    // Captions and charts are pushed in step, so index i names the same series in both;
    // Retranslate's series array must keep this order.
    for (const auto& c : charted) {
        auto* caption = pagekit::Label(QLatin1String(c.caption), QString());
        caption->setWordWrap(true);
        caption->setMaximumWidth(220);
        auto* chart = new HistoryChart(history, c.series, QString::fromUtf8(c.unit), c.range);
        chart->ShowAsThePageDoes();
        chart->setObjectName(QLatin1String(c.caption) + QStringLiteral("ArchiveChart"));
        chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        chart->setMinimumHeight(chart->sizeHint().height() * 2);
        // The row is taken before the push, so the charts fill rows 0 to 3.
        const int row = int(charts.size());
        chartGrid->addWidget(caption, row, 0, Qt::AlignTop);
        chartGrid->addWidget(chart, row, 1);
        chartGrid->setRowStretch(row, 1);
        captions.push_back(caption);
        charts.push_back(chart);
    }
    chartGrid->setColumnStretch(1, 1);

    lvArchiveLog = new QListWidget;
    lvArchiveLog->setObjectName(QStringLiteral("lvArchiveLog"));
    lvArchiveLog->setUniformItemSizes(true);
    lvArchiveLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lbArchiveLog = pagekit::Label(QStringLiteral("lbArchiveLog"), QString());
    pagekit::MakeHeading(lbArchiveLog);
    lbArchiveLog->setBuddy(lvArchiveLog);
    lbArchiveLogNote = pagekit::Label(QStringLiteral("lbArchiveLogNote"), QString());
    lbArchiveLogNote->setWordWrap(true);
    auto* logHead = new QHBoxLayout;
    logHead->setSpacing(kSectionSpacing);
    logHead->addWidget(lbArchiveLog);
    logHead->addWidget(lbArchiveLogNote, 1);

    lbArchiveOutcome = pagekit::Label(QStringLiteral("lbArchiveOutcome"), QString());
    lbArchiveOutcome->setWordWrap(true);
    // The outcome can hold a file path or a store error the user may want to copy.
    lbArchiveOutcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    btnArchiveExport = pagekit::Button(QStringLiteral("btnArchiveExport"), QString());
    btnArchiveClose = pagekit::Button(QStringLiteral("btnArchiveClose"), QString());
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setSpacing(kSpacing);
    bottomRow->addWidget(lbArchiveOutcome, 1);
    bottomRow->addWidget(btnArchiveExport);
    bottomRow->addWidget(btnArchiveClose);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kSpacing * 2, kSpacing * 2, kSpacing * 2, kSpacing * 2);
    layout->setSpacing(kSpacing);
    layout->addLayout(periodRow);
    layout->addSpacing(kSpacing);
    layout->addLayout(chartsHead);
    layout->addLayout(chartGrid, 3);
    layout->addSpacing(kSpacing);
    layout->addLayout(logHead);
    layout->addWidget(lvArchiveLog, 2);
    layout->addLayout(bottomRow);

    // Across the window in reading order.
    QWidget::setTabOrder(cbArchivePeriod, edArchiveFrom);
    QWidget::setTabOrder(edArchiveFrom, edArchiveTo);
    QWidget::setTabOrder(edArchiveTo, btnArchiveRefresh);
    QWidget::setTabOrder(btnArchiveRefresh, lvArchiveLog);
    QWidget::setTabOrder(lvArchiveLog, btnArchiveExport);
    QWidget::setTabOrder(btnArchiveExport, btnArchiveClose);

    // activated fires only on the user's choice, not when ChoosePeriod sets the index from code,
    // so the two do not call each other.
    connect(cbArchivePeriod, &QComboBox::activated, this, [this](int index) {
        RunGuarded(this, [&] { ChoosePeriod(Period(index)); });
    });
    // dateChanged fires on changes from code as well; ChoosePeriod blocks it while it fills the
    // dates.
    connect(edArchiveFrom, &QDateEdit::dateChanged, this, [this] { RunGuarded(this, [&] { DatesEdited(); }); });
    connect(edArchiveTo, &QDateEdit::dateChanged, this, [this] { RunGuarded(this, [&] { DatesEdited(); }); });
    connect(btnArchiveRefresh, &QPushButton::clicked, this, [this] { RunGuarded(this, [&] { Load(); }); });
    connect(btnArchiveExport, &QPushButton::clicked, this, [this] { RunGuarded(this, [&] { ExportCsv(); }); });
    connect(btnArchiveClose, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Texts first, then one load for the default period of the last week.
    Retranslate();
    resize(860, 680);
    ChoosePeriod(kLastWeek);
    // A screen reader names each field by the caption before it.
    access::TieCaptions(this);
}

void SiteArchiveWindow::Retranslate() {
    // Besides the fixed texts, this shows the state of the last load, which is why Load calls it
    // at its end.
    setWindowTitle(Text("txtArchiveTitle").arg(siteName));
    static const char* const periods[] = {"txtArchiveLastDay",  "txtArchiveLastWeek",   "txtArchiveLastMonth",
                                          "txtArchiveLastYear", "txtArchiveEverything", "txtArchiveBetween"};
    // The periods array is indexed by the Period value, so its order must follow the enum.
    for (int p = kLastDay; p <= kBetweenDates; ++p) cbArchivePeriod->setItemText(p, Text(periods[p]));
    lbArchivePeriod->setText(Text("lbArchivePeriod"));
    lbArchiveFrom->setText(Text("lbArchiveFrom"));
    lbArchiveTo->setText(Text("lbArchiveTo"));
    btnArchiveRefresh->setText(Text("btnArchiveRefresh"));
    lbArchiveCharts->setText(Text("lbArchiveCharts"));
    static const char* const series[] = {"lbGsmSignal", "lbSupplyVoltage", "lbActTempSensor", "lbActTempModule"};
    for (std::size_t i = 0; i < captions.size(); ++i) {
        captions[i]->setText(Text(series[i]));
        charts[i]->setAccessibleName(Text("txtChartName").arg(pagekit::CaptionText(captions[i])));
    }
    lbArchiveLog->setText(Text("tsLog"));
    lvArchiveLog->setAccessibleName(Text("tsLog"));
    btnArchiveExport->setText(Text("btnArchiveExport"));
    btnArchiveClose->setText(Text("btnClose"));
    // When the log was cut, the note gives how many lines are shown and the time from which they
    // start; otherwise it gives the count alone.
    lbArchiveLogNote->setText(logCut ? Text("txtArchiveLogLatest").arg(logShown).arg(When(logFromMs))
                                     : Text("txtArchiveLogAll").arg(logShown));
    // The charts have no time axis: what they span is said above them.
    const auto& samples = history.Samples();
    const auto ms = [](StatusHistory::Clock::time_point at) {
        return qint64(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
    };
    // The span comes from the first and last samples actually loaded, not from the period asked
    // for; it is blank when nothing was loaded.
    lbArchiveSpan->setText(samples.empty() ? QString()
                                           : Text("txtArchiveSpan").arg(When(ms(samples.front().time)),
                                                                        When(ms(samples.back().time))));
    for (HistoryChart* chart : charts) chart->Refresh();
}

// Returns the range in epoch milliseconds. For example, kLastWeek at time T gives T minus
// 604,800,000 to T, and between dates runs from the start of the From day to the end of the To
// day.
std::pair<qint64, qint64> SiteArchiveWindow::Span() const {
    const QDateTime now = QDateTime::currentDateTime();
    switch (Period(cbArchivePeriod->currentIndex())) {
        case kLastDay: return {now.toMSecsSinceEpoch() - kDayMs, now.toMSecsSinceEpoch()};
        case kLastWeek: return {now.toMSecsSinceEpoch() - 7 * kDayMs, now.toMSecsSinceEpoch()};
        case kLastMonth: return {now.addMonths(-1).toMSecsSinceEpoch(), now.toMSecsSinceEpoch()};
        case kLastYear: return {now.addYears(-1).toMSecsSinceEpoch(), now.toMSecsSinceEpoch()};
        case kEverything: {
            // From the first sample: a period from the epoch would leave the
            // charts' points all at its far end.
            const auto span = store.StatusSpan(siteId);
            // Without stored samples the range is 0 to now; otherwise it ends at now or at the
            // last sample, whichever is later, so samples stamped ahead of the clock stay inside.
            return {span ? span->first : 0, std::max(now.toMSecsSinceEpoch(), span ? span->second : 0)};
        }
        case kBetweenDates: break;
    }
    return {edArchiveFrom->date().startOfDay().toMSecsSinceEpoch(),
            edArchiveTo->date().endOfDay().toMSecsSinceEpoch()};
}

void SiteArchiveWindow::ChoosePeriod(Period period) {
    // The index is set first because Span reads the period from it.
    cbArchivePeriod->setCurrentIndex(period);
    if (period != kBetweenDates) {
        // The dates show the period chosen, a start for one's own; a store
        // that cannot say its span is said by the load.
        try {
            const auto [fromMs, toMs] = Span();
            // Without the blockers, setting the dates would run DatesEdited, switch the period to
            // between dates and load a second time.
            const QSignalBlocker blockFrom(edArchiveFrom), blockTo(edArchiveTo);
            edArchiveFrom->setDate(QDateTime::fromMSecsSinceEpoch(fromMs).date());
            edArchiveTo->setDate(QDateTime::fromMSecsSinceEpoch(toMs).date());
        } catch (const SiteStoreError&) {
        }
    }
    // Between dates loads whatever the date fields already show.
    Load();
}

void SiteArchiveWindow::DatesEdited() {
    // Any date edit turns the period into one between the dates.
    cbArchivePeriod->setCurrentIndex(kBetweenDates);
    Load();
}

void SiteArchiveWindow::Load() {
    // Everything is emptied before reading, so a failed read leaves empty views beside the error
    // rather than the previous period.
    lbArchiveOutcome->clear();
    history.Clear();
    lvArchiveLog->clear();
    logShown = 0;
    logCut = false;
    try {
        const auto [fromMs, toMs] = Span();
        // About a point per pixel: more would not show, and a year of
        // reports is millions of samples.
        const int points = std::max(200, charts.front()->width());
        for (const StatusSample& kept : store.StatusHistoryOf(siteId, fromMs, toMs, points))
            history.Append(ChartSample(kept));
        LoadLog(fromMs, toMs);
        // The empty message appears only when neither a sample nor a log line was found.
        if (history.Samples().empty() && logShown == 0) lbArchiveOutcome->setText(Text("txtArchiveEmpty"));
    } catch (const SiteStoreError& e) {
        lbArchiveOutcome->setText(QString::fromUtf8(e.what()));
    }
    // This runs after both success and failure, so the note and span always match the current
    // contents.
    Retranslate();
}

void SiteArchiveWindow::LoadLog(qint64 fromMs, qint64 toMs) {
    // The latest lines of the period: a span back from its end, narrowed
    // while it holds more than the limit and widened while it holds less,
    // the widest that stays under the limit shown. Reading from the start
    // would show the oldest, and counting a year's lines first would cost
    // as much as reading them.
    qint64 back = 60 * 60 * 1000;
    qint64 start = 0;
    const auto latest = [&](qint64 span) {
        // The start never goes before the period's own start; when it reaches fromMs, widening
        // stops. Asking for one line over the limit is enough to tell that a span holds too many.
        start = std::max(fromMs, toMs - span);
        return store.LogOf(siteId, start, toMs, kLogLimit + 1);
    };
    std::vector<LogLine> shown = latest(back);
    qint64 shownFromMs = start;
    if (int(shown.size()) > kLogLimit) {
        logCut = true;
        // Starting from an hour, the span shrinks by eight each round: 450 s, about 56 s, about 7
        // s, then 878 ms, where the loop stops.
        while (int(shown.size()) > kLogLimit && back > 1000) {
            back /= 8;
            shown = latest(back);
            shownFromMs = start;
        }
        // More than the limit in a second: its first ones.
        if (int(shown.size()) > kLogLimit) shown.resize(kLogLimit);
    } else {
        // Widening goes 8 hours, 64 hours, 512 hours and so on until the whole period is covered
        // or a span overflows.
        while (shownFromMs > fromMs) {
            back *= 8;
            auto wider = latest(back);
            // The overflowing wider result is dropped and the last span under the limit is kept;
            // logCut records that older lines exist.
            if (int(wider.size()) > kLogLimit) {
                logCut = true;
                break;
            }
            shown = std::move(wider);
            shownFromMs = start;
        }
    }
    // Painting is held off while up to kLogLimit items are added.
    lvArchiveLog->setUpdatesEnabled(false);
    for (const LogLine& line : shown) lvArchiveLog->addItem(When(line.atMs) + QStringLiteral("  ") + line.text);
    lvArchiveLog->setUpdatesEnabled(true);
    lvArchiveLog->scrollToBottom();
    logShown = int(shown.size());
    // The time the shown lines start from: the first line's time, or the start of the searched
    // span when no line was found.
    logFromMs = shown.empty() ? shownFromMs : shown.front().atMs;
}

void SiteArchiveWindow::ExportCsv() {
    // With no file chooser set, or with the choice cancelled, nothing is exported and the outcome
    // is left as it was.
    const QString path = chooseExportFile ? chooseExportFile(QStringLiteral("CSV (*.csv)")) : QString();
    if (path.isEmpty()) return;
    // All or nothing: a failed export leaves no half a file behind.
    QSaveFile file(path);
    bool written = false;
    try {
        const auto [fromMs, toMs] = Span();
        // Each step runs only if the one before succeeded, and the commit puts the file in place
        // only after all of it was written.
        written = file.open(QIODevice::WriteOnly) && store.WriteStatusCsv(siteId, fromMs, toMs, file) && file.commit();
    } catch (const SiteStoreError& e) {
        // This drops the written part before the error is shown.
        file.cancelWriting();
        lbArchiveOutcome->setText(Text("txtArchiveNotExported").arg(path, QString::fromUtf8(e.what())));
        return;
    }
    // A false result from any step is reported with the file's own error text.
    lbArchiveOutcome->setText(written ? Text("txtArchiveExported").arg(path)
                                      : Text("txtArchiveNotExported").arg(path, file.errorString()));
}

}  // namespace varnex
