#pragma once
// What a site's module reported, kept under the site: its status values
// over time and its log lines. The calls are SiteStore's own (see the
// archive block at the end of its public part); this header has their
// types and the compact form the status samples are kept in.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace varnex {

// The status values kept, in the order of the status page's charts.
enum StatusSeries {
    kStatusSignal,             // GSM signal, 0 to 31
    kStatusVoltage,            // supply voltage, V
    kStatusSensorTemperature,  // °C
    kStatusModuleTemperature,  // °C
    kStatusSeriesCount
};

// One status report, or the values asked over one call: each value the
// module gave, nothing where it gave none.
struct StatusSample {
    qint64 atMs = 0;  // milliseconds since the epoch, UTC
    std::optional<double> values[kStatusSeriesCount];
    bool operator==(const StatusSample&) const = default;
};

// One line of the module's log as it came.
struct LogLine {
    qint64 id = 0;  // the store's own: it orders lines of the same millisecond
    qint64 atMs = 0;
    QString text;
    bool operator==(const LogLine&) const = default;
};

namespace archive {

// The precision a series is kept in, units per its own unit: the signal
// whole, the voltage in mV, the temperatures in 0.1 °C.
inline constexpr int kScale[kStatusSeriesCount] = {1, 1000, 10, 10};
// A value at most this far from zero, in its units, is kept: a report that
// far off is garbage, and it keeps the deltas of the encoding well inside
// 64 bits.
inline constexpr qint64 kUnitsLimit = qint64(1) << 40;
// Times are kept between these, a span with room to spare on both sides of
// any real clock, again for the deltas.
inline constexpr qint64 kTimeLimit = qint64(1) << 50;

// A value as a whole number of its series' units; nothing when it is no
// finite number or too far out to be a reading.
std::optional<qint64> ToUnits(StatusSeries series, double value);
double FromUnits(StatusSeries series, qint64 units);
// The sample as it is kept: each value rounded to its precision, those
// that cannot be kept left out.
StatusSample Kept(const StatusSample& sample);

// The body of a block of samples, and back. Samples go in time order,
// already Kept. Decode stops at the end or at the first byte that makes no
// sense, with what it read up to there: a damaged block costs its tail,
// never a crash.
QByteArray Encode(const std::vector<StatusSample>& samples);
std::vector<StatusSample> Decode(const QByteArray& body);

}  // namespace archive

}  // namespace varnex
