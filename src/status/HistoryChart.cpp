#include "status/HistoryChart.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>

namespace varnex {

HistoryChart::HistoryChart(const StatusHistory& history, StatusHistory::Series series, QString unit,
                           std::optional<std::pair<double, double>> fixed, QWidget* parent)
    : QWidget(parent), m_history(history), m_series(series), m_unit(std::move(unit)), m_fixed(fixed) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize HistoryChart::sizeHint() const { return {220, fontMetrics().height() * 2 + 8}; }
QSize HistoryChart::minimumSizeHint() const { return {120, fontMetrics().height() * 2 + 8}; }

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(frame, p.color(QPalette::Base));
    painter.setPen(p.color(QPalette::Mid));
    painter.drawRect(frame);

    std::vector<std::pair<double, double>> points;  // seconds, value
    const auto& samples = m_history.Samples();
    for (const auto& sample : samples)
        if (const auto& v = sample.values[m_series])
            points.emplace_back(std::chrono::duration<double>(sample.time - samples.front().time).count(), *v);
    if (points.size() < 2) return;

    double low = m_fixed ? m_fixed->first : points.front().second;
    double high = m_fixed ? m_fixed->second : low;
    if (!m_fixed)
        for (const auto& [t, v] : points) low = std::min(low, v), high = std::max(high, v);
    if (high - low < 1e-9) low -= 1, high += 1;

    // The range at the left, in the user's number format.
    const QLocale locale;
    const QString top = locale.toString(high, 'g', 4) + m_unit;
    const QString bottom = locale.toString(low, 'g', 4) + m_unit;
    const QFontMetrics fm = fontMetrics();
    const int labels = std::max(fm.horizontalAdvance(top), fm.horizontalAdvance(bottom)) + 6;
    painter.setPen(p.color(QPalette::PlaceholderText));
    painter.drawText(QRect(3, 2, labels, fm.height()), Qt::AlignLeft | Qt::AlignTop, top);
    painter.drawText(QRect(3, height() - fm.height() - 2, labels, fm.height()), Qt::AlignLeft | Qt::AlignBottom, bottom);

    const QRectF plot = QRectF(frame).adjusted(labels + 3, 4, -4, -4);
    const double span = std::max(points.back().first, 1.0);
    QPainterPath path;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF at(plot.left() + plot.width() * points[i].first / span,
                         plot.bottom() - plot.height() * (points[i].second - low) / (high - low));
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    painter.setPen(QPen(p.color(QPalette::Highlight), 1.5));
    painter.drawPath(path);
}

}  // namespace varnex
