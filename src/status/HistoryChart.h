#pragma once
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "status/StatusHistory.h"

namespace varnex {

// A small chart of one series of the status history: time across with the
// clock times of round moments under it, the value up, its lowest and highest
// value written at the left. Drawn in the colours
// of the system palette; empty until two values have come. Its tooltip gives
// the time and value of the sample under the pointer.
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    // `fixed` is the value range when it is known beforehand (the signal's
    // 0 to 31); otherwise the chart spans the values it holds.
    HistoryChart(const StatusHistory& history, StatusHistory::Series series, QString unit,
                 std::optional<std::pair<double, double>> fixed, QWidget* parent = nullptr);

    // How the values are shown: times `scale` (a voltage the history keeps in
    // volts, shown in millivolts as the page writes it), with `decimals`
    // places, and a range never narrower than `minimumSpan` (in the shown
    // unit), so that a few millivolts of noise do not fill the chart.
    void SetShownAs(double scale, int decimals, double minimumSpan);
    // As the status page writes its series: the supply in whole millivolts
    // (a range of 200 mV at least), temperatures to a tenth of a degree (2 °C
    // at least). The unit given must be the one these give.
    void ShowAsThePageDoes();
    // The range drawn from bottom to top, in the shown unit; empty (0, 0)
    // while the chart is empty.
    std::pair<double, double> ShownRange() const;

    // The marks of the time axis: round moments of the local clock (every
    // 10 s, 5 min, 1 h, a day...) from `from` to `to`, as many as fit `width`
    // pixels with `labelWidth` for each label and a gap between; each with
    // its position in seconds after `from` and its label (the time of day, to
    // the second where the step is under a minute; the date where it is a
    // day or more).
    struct Tick {
        double seconds;
        QString label;
    };
    static std::vector<Tick> TimeTicks(const QDateTime& from, const QDateTime& to, double width, int labelWidth);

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
        std::vector<Tick> ticks;
        double X(double seconds) const { return plot.left() + plot.width() * seconds / span; }
    };
    Geometry Layout() const;

    const StatusHistory& m_history;
    StatusHistory::Series m_series;
    QString m_unit;
    std::optional<std::pair<double, double>> m_fixed;
    double m_scale = 1;
    int m_decimals = -1;  // none set: four significant digits
    double m_minimumSpan = 0;
    QString Shown(double value) const;
};

}  // namespace varnex
