#pragma once
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "status/StatusHistory.h"

namespace varnex {

// A small chart of one series of the status history: time across, the value
// up, its lowest and highest value written at the left. Drawn in the colours
// of the system palette; empty until two values have come. Its tooltip gives
// the time and value of the sample under the pointer.
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    // `fixed` is the value range when it is known beforehand (the signal's
    // 0 to 31); otherwise the chart spans the values it holds.
    HistoryChart(const StatusHistory& history, StatusHistory::Series series, QString unit,
                 std::optional<std::pair<double, double>> fixed, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The time and value of the sample drawn nearest to x, in the user's
    // formats; empty while the chart is empty.
    QString ToolTipAt(int x) const;
    // What the chart shows, in words, for those who cannot see it: its
    // latest, lowest and highest values and the time they span. Empty while
    // the chart is empty.
    QString Summary() const;
    // Draws the series anew and tells assistive technology of a new summary;
    // call after the history changed.
    void Refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Where the series is drawn: its samples (seconds since the first
    // sample of the history, value), the plot's rectangle and time span, and
    // the value range, with its two labels at the left.
    struct Geometry {
        std::vector<std::pair<double, double>> points;
        std::vector<StatusHistory::Clock::time_point> times;
        QRectF plot;
        double span = 1, low = 0, high = 1;
        QString top, bottom;
        int labels = 0;
        double X(double seconds) const { return plot.left() + plot.width() * seconds / span; }
    };
    Geometry Layout() const;

    const StatusHistory& m_history;
    StatusHistory::Series m_series;
    QString m_unit;
    std::optional<std::pair<double, double>> m_fixed;
};

}  // namespace varnex
