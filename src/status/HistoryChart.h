#pragma once
#include <QWidget>
#include <optional>
#include <utility>

#include "status/StatusHistory.h"

namespace varnex {

// A small chart of one series of the status history: time across, the value
// up, its lowest and highest value written at the left. Drawn in the colours
// of the system palette; empty until two values have come.
class HistoryChart : public QWidget {
    Q_OBJECT
public:
    // `fixed` is the value range when it is known beforehand (the signal's
    // 0 to 31); otherwise the chart spans the values it holds.
    HistoryChart(const StatusHistory& history, StatusHistory::Series series, QString unit,
                 std::optional<std::pair<double, double>> fixed, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const StatusHistory& m_history;
    StatusHistory::Series m_series;
    QString m_unit;
    std::optional<std::pair<double, double>> m_fixed;
};

}  // namespace varnex
