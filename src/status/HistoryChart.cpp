/*
 * Draws one series of a StatusHistory as a line plot, with its value range at the left and round
 * clock times under it, and keeps an accessible description and a tooltip in step with the plot.
 * Layout rebuilds the whole geometry from the history on every call, and paintEvent, ShownRange
 * and ToolTipAt each call it, so nothing drawn is cached between events. Values pass through
 * m_scale and then Shown, using the scale, decimals and minimum span that SetShownAs sets. Refresh
 * repaints and republishes the summary, and the owner calls it after the history changed.
 */
#include "status/HistoryChart.h"

#include <QAccessibleWidget>
#include <QDateTime>
#include <QHelpEvent>
#include <QLocale>
#include <QToolTip>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <iterator>
#include <cmath>
#include <vector>

#include "lang/Texts.h"
#include "widgets/AccessibleEvents.h"

namespace varnex {

namespace {

// Takes the time point's count since its clock's epoch as milliseconds since the Unix epoch;
// QDateTime then shows it in local time.
QDateTime AtTimePoint(StatusHistory::Clock::time_point at) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
}

}  // namespace

HistoryChart::HistoryChart(const StatusHistory& history, StatusHistory::Series series, QString unit,
                           std::optional<std::pair<double, double>> fixed, QWidget* parent)
    : QWidget(parent), m_history(history), m_series(series), m_unit(std::move(unit)), m_fixed(fixed) {
    // A function-local static is initialised once, so the factory is installed once however many
    // charts are built; it matches by class name and returns nullptr for any other object.
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& className, QObject* object) -> QAccessibleInterface* {
            if (className == QLatin1String("varnex::HistoryChart") && object && object->isWidgetType())
                return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Chart);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
    // Fixed vertically, the chart takes the height its size hints give.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab focus lets keyboard users reach the chart; paintEvent shows the focus as a thicker
    // highlight frame.
    setFocusPolicy(Qt::TabFocus);
}

void HistoryChart::SetShownAs(double scale, int decimals, double minimumSpan) {
    m_scale = scale;
    m_decimals = decimals;
    m_minimumSpan = minimumSpan;
    Refresh();
}

void HistoryChart::ShowAsThePageDoes() {
    switch (m_series) {
        // A scale of 1000 turns volts into millivolts: 3.712 V is drawn and written as 3712.
        case StatusHistory::kVoltage: SetShownAs(1000, 0, 200); break;
        case StatusHistory::kSensorTemperature:
        case StatusHistory::kModuleTemperature: SetShownAs(1, 1, 2); break;
        default: SetShownAs(1, 0, 0); break;
    }
}

std::pair<double, double> HistoryChart::ShownRange() const {
    const Geometry g = Layout();
    // A chart with fewer than two values gives (0, 0), as Layout returns before setting its range.
    return g.points.size() < 2 ? std::pair{0.0, 0.0} : std::pair{g.low, g.high};
}

QString HistoryChart::Shown(double value) const {
    // The places the chart is told, or four significant digits; no group
    // separator, as the page writes its values.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // The unit is appended with no space. With no decimals set, 3.14159 is written as "3.142".
    return (m_decimals < 0 ? locale.toString(value, 'g', 4) : locale.toString(value, 'f', m_decimals)) + m_unit;
}

QString HistoryChart::Summary() const {
    const auto& samples = m_history.Samples();
    double latest = 0, low = 0, high = 0;
    int count = 0;
    StatusHistory::Clock::time_point first{}, last{};
    for (const auto& sample : samples)
        if (const auto& v = sample.values[m_series]) {
            const double shown = *v * m_scale;
            // The first value found starts both bounds and the first time.
            if (count++ == 0) low = high = shown, first = sample.time;
            low = std::min(low, shown);
            high = std::max(high, shown);
            latest = shown;
            last = sample.time;
        }
    if (count == 0) return {};
    const QLocale locale;
    auto value = [&](double v) { return Shown(v); };
    auto time = [&](StatusHistory::Clock::time_point at) {
        const QDateTime when = AtTimePoint(at);
        // The date is added only when this series' values span more than a day.
        return last - first > std::chrono::hours(24) ? locale.toString(when, QLocale::ShortFormat)
                                                     : locale.toString(when.time(), QLocale::ShortFormat);
    };
    return Text("txtChartSummary").arg(value(latest), value(low), value(high), time(first), time(last));
}

void HistoryChart::Refresh() {
    update();
    const QString summary = Summary();
    // Skips the accessibility event when the text is unchanged, though the repaint above still
    // happens.
    if (summary == accessibleDescription()) return;
    setAccessibleDescription(summary);
    access::ToldByToolkit(this, QAccessible::DescriptionChanged);
}

void HistoryChart::changeEvent(QEvent* event) {
    // Numbers and times in the words of the language now in force.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) Refresh();
    QWidget::changeEvent(event);
}

// A plot as tall as three lines, its range written beside it, and one line
// of times under it.
QSize HistoryChart::sizeHint() const { return {220, fontMetrics().height() * 4 + 10}; }
// Four font lines plus 10 pixels: a 16-pixel font gives 74.
QSize HistoryChart::minimumSizeHint() const { return {120, fontMetrics().height() * 4 + 10}; }

std::vector<HistoryChart::Tick> HistoryChart::TimeTicks(const QDateTime& from, const QDateTime& to, double width,
                                                        int labelWidth) {
    constexpr qint64 kMinute = 60, kHour = 3600, kDay = 86400;
    static const qint64 steps[] = {1,          2,          5,          10,         15,        30,
                                   kMinute,    2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
                                   kHour,      2 * kHour,  3 * kHour,  6 * kHour,  12 * kHour, kDay,
                                   2 * kDay,   7 * kDay,   14 * kDay,  30 * kDay};
    // A span of zero or less, or no width, gives no ticks.
    const qint64 span = from.secsTo(to);
    if (span <= 0 || width <= 0) return {};
    // The smallest step whose labels stand apart.
    const double room = labelWidth * 1.5;
    // When no step fits, the largest one, 30 days, is used.
    qint64 step = steps[std::size(steps) - 1];
    for (const qint64 candidate : steps)
        if (width * candidate / span >= room) {
            step = candidate;
            break;
        }
    // Round in the local clock: 10:05, not five minutes after the first sample.
    const qint64 offset = from.offsetFromUtc();
    const qint64 start = from.toSecsSinceEpoch() + offset;
    // Rounds up to the next multiple of the step in local seconds: 10:03:20 with a 300 s step
    // becomes 10:05:00, and day steps fall on local midnight.
    qint64 local = (start + step - 1) / step * step;
    std::vector<Tick> ticks;
    const QLocale locale;
    // Ticks run up to and including the end, each placed in seconds after `from`.
    for (; local - start <= span; local += step) {
        const QDateTime at = QDateTime::fromSecsSinceEpoch(local - offset);
        QString label;
        if (step >= kDay)
            label = locale.toString(at.date(), QStringLiteral("d MMM"));
        else
            label = at.time().toString(step < kMinute ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        ticks.push_back({double(local - start), label});
    }
    return ticks;
}

HistoryChart::Geometry HistoryChart::Layout() const {
    Geometry g;
    const auto& samples = m_history.Samples();
    for (const auto& sample : samples)
        if (const auto& v = sample.values[m_series]) {
            // Time is counted from the history's first sample, not from this series' first value,
            // so a series that starts late is drawn starting right of the plot's left edge.
            g.points.emplace_back(std::chrono::duration<double>(sample.time - samples.front().time).count(),
                                  *v * m_scale);
            g.times.push_back(sample.time);
        }
    if (g.points.size() < 2) return g;

    g.low = m_fixed ? m_fixed->first : g.points.front().second;
    g.high = m_fixed ? m_fixed->second : g.low;
    if (!m_fixed)
        for (const auto& [t, v] : g.points) g.low = std::min(g.low, v), g.high = std::max(g.high, v);
    // Example: millivolts between 3700 and 3750 with a 200 minimum span become 3625 to 3825,
    // centred on 3725.
    if (!m_fixed && g.high - g.low < m_minimumSpan) {
        const double middle = (g.high + g.low) / 2;
        g.low = middle - m_minimumSpan / 2;
        g.high = middle + m_minimumSpan / 2;
    }
    // A flat series with no minimum span, all 5, becomes 4 to 6, so paintEvent never divides by a
    // zero range.
    if (g.high - g.low < 1e-9) g.low -= 1, g.high += 1;

    // The range at the left, in the user's number format.
    g.top = Shown(g.high);
    g.bottom = Shown(g.low);
    const QFontMetrics fm = fontMetrics();
    g.labels = std::max(fm.horizontalAdvance(g.top), fm.horizontalAdvance(g.bottom)) + 6;
    // The plot leaves room at the left for the range labels, 4 pixels at the top and right, and
    // one font line plus 6 pixels at the bottom for the time labels.
    g.plot = QRectF(rect().adjusted(0, 0, -1, -1)).adjusted(g.labels + 3, 4, -4, -(fm.height() + 6));
    // At least one second, so X never divides by zero.
    g.span = std::max(g.points.back().first, 1.0);
    // Times under the plot, counted from the history's first sample as the
    // points are.
    const QDateTime origin = AtTimePoint(samples.front().time);
    g.ticks = TimeTicks(origin, origin.addMSecs(qint64(g.span * 1000)), g.plot.width(),
                        fm.horizontalAdvance(QStringLiteral("00:00:00")));
    return g;
}

void HistoryChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(frame, p.color(QPalette::Base));
    // The focus shows as the frame in the highlight colour, twice as thick.
    painter.setPen(hasFocus() ? QPen(p.color(QPalette::Highlight), 2) : QPen(p.color(QPalette::Mid)));
    painter.drawRect(frame);

    const Geometry g = Layout();
    // An empty chart still shows its background and frame.
    if (g.points.size() < 2) return;
    const QFontMetrics fm = fontMetrics();
    painter.setPen(p.color(QPalette::PlaceholderText));
    painter.drawText(QRect(3, 2, g.labels, fm.height()), Qt::AlignLeft | Qt::AlignTop, g.top);
    painter.drawText(QRectF(3, g.plot.bottom() - fm.height(), g.labels, fm.height()), Qt::AlignLeft | Qt::AlignBottom,
                     g.bottom);
    // The time axis: a mark and the clock time at each round moment; a label
    // that would leave the chart is left out.
    painter.setPen(p.color(QPalette::Mid));
    painter.drawLine(g.plot.bottomLeft(), g.plot.bottomRight());
    for (const Tick& tick : g.ticks) {
        const double x = g.X(tick.seconds);
        painter.drawLine(QPointF(x, g.plot.bottom()), QPointF(x, g.plot.bottom() + 3));
        const int w = fm.horizontalAdvance(tick.label);
        const QRectF box(x - w / 2.0, g.plot.bottom() + 4, w, fm.height());
        // Labels that would cross the frame are skipped, but their tick marks stay.
        if (box.left() < 1 || box.right() > width() - 1) continue;
        painter.setPen(p.color(QPalette::PlaceholderText));
        painter.drawText(box, Qt::AlignCenter, tick.label);
        painter.setPen(p.color(QPalette::Mid));
    }

    QPainterPath path;
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        const QPointF at(g.X(g.points[i].first),
                         g.plot.bottom() - g.plot.height() * (g.points[i].second - g.low) / (g.high - g.low));
        if (i == 0) path.moveTo(at);
        else path.lineTo(at);
    }
    painter.setPen(QPen(p.color(QPalette::Highlight), 1.5));
    painter.drawPath(path);
}

void HistoryChart::focusInEvent(QFocusEvent* event) {
    // Repaints so the frame switches to the focus style.
    update();
    QWidget::focusInEvent(event);
}

void HistoryChart::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

QString HistoryChart::ToolTipAt(int x) const {
    const Geometry g = Layout();
    if (g.points.size() < 2) return {};
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < g.points.size(); ++i)
        if (std::abs(g.X(g.points[i].first) - x) < std::abs(g.X(g.points[nearest].first) - x)) nearest = i;
    const QLocale locale;
    const QDateTime at = AtTimePoint(g.times[nearest]);
    // A history of more than a day (an archive's) needs the date too.
    const bool days = g.times.back() - g.times.front() > std::chrono::hours(24);
    return (days ? locale.toString(at, QLocale::ShortFormat) : locale.toString(at.time(), QLocale::LongFormat)) +
           QStringLiteral(": ") + Shown(g.points[nearest].second);
}

bool HistoryChart::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = ToolTipAt(help->pos().x());
        // An empty chart hides any tooltip still shown; returning true stops the base class from
        // handling the event.
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

}  // namespace varnex
