#pragma once
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "status/StatusHistory.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;

namespace varnex {

class HistoryChart;
class SiteStore;

// What one site's module reported over a period, as the archive kept it:
// the status page's charts, thinned to about a point per pixel, the log
// lines, and the samples as CSV. A window of its own beside the main one,
// so that two sites can be looked at side by side.
class SiteArchiveWindow : public QWidget {
    Q_OBJECT
public:
    // The periods offered, in the chooser's order.
    enum Period { kLastDay, kLastWeek, kLastMonth, kLastYear, kEverything, kBetweenDates };
    // The log lines shown at most: the latest of the period.
    static constexpr int kLogLimit = 5000;

    // `store` must outlive the window (the site book closes it before it
    // lets its store go).
    SiteArchiveWindow(SiteStore& store, qint64 siteId, const QString& siteName, QWidget* parent = nullptr);

    qint64 SiteId() const { return siteId; }
    // The period as the chooser and the dates give it, from and to in ms.
    std::pair<qint64, qint64> Span() const;
    void ChoosePeriod(Period period);
    // Reads the period again.
    void Load();
    // Writes the period's samples to a file the user picks.
    void ExportCsv();
    void Retranslate();

    // The file to export to, of the kind the filter names; empty when the
    // user gave up.
    std::function<QString(const QString& filter)> chooseExportFile;

    QComboBox* cbArchivePeriod = nullptr;
    QDateEdit* edArchiveFrom = nullptr;
    QDateEdit* edArchiveTo = nullptr;
    QPushButton* btnArchiveRefresh = nullptr;
    std::vector<HistoryChart*> charts;
    QListWidget* lvArchiveLog = nullptr;
    QLabel* lbArchiveLogNote = nullptr;
    // The times of the first and last point drawn.
    QLabel* lbArchiveSpan = nullptr;
    QLabel* lbArchiveOutcome = nullptr;
    QPushButton* btnArchiveExport = nullptr;
    QPushButton* btnArchiveClose = nullptr;
    // What the charts draw.
    const StatusHistory& History() const { return history; }

private:
    void DatesEdited();
    void LoadLog(qint64 fromMs, qint64 toMs);

    SiteStore& store;
    const qint64 siteId;
    const QString siteName;
    StatusHistory history;
    std::vector<QLabel*> captions;
    QLabel* lbArchivePeriod = nullptr;
    QLabel* lbArchiveFrom = nullptr;
    QLabel* lbArchiveTo = nullptr;
    QLabel* lbArchiveCharts = nullptr;
    QLabel* lbArchiveLog = nullptr;
    // The last load's log line count, for the note in another language.
    int logShown = 0;
    qint64 logFromMs = 0;
    bool logCut = false;
};

}  // namespace varnex
