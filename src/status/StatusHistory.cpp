/*
 * Turns raw module status values into time-stamped samples and renders them as CSV. Record maps a
 * key to its series through SeriesOf, parses the text as a number and either fills the newest
 * sample or starts another. Csv walks the kept samples in order and formats each time with
 * IsoTime.
 */
#include "status/StatusHistory.h"

#include <charconv>
#include <ctime>
#include <map>

namespace varnex {

// Built once, on the first call. A series is reached by both its USB report key and its call query
// key.
std::optional<StatusHistory::Series> StatusHistory::SeriesOf(const std::string& key) {
    static const std::map<std::string, Series> series = {
        {"RFP", kSignal},         {"GSMState:RFP", kSignal},
        {"VSU", kVoltage},        {"IO:VBAT", kVoltage},
        {"TPS", kSensorTemperature}, {"SysState:TempMain", kSensorTemperature},
        {"TPM", kModuleTemperature},
    };
    const auto it = series.find(key);
    if (it == series.end()) return std::nullopt;
    return it->second;
}

void StatusHistory::Record(const std::string& key, const std::string& value, Clock::time_point at) {
    const auto series = SeriesOf(key);
    if (!series || value.empty()) return;
    // Whatever the user's locale: the module writes a dot, if any.
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size()) return;
    if (*series == kSignal && (number < 0 || number > 31)) return;
    // For example, "12450" mV is kept as 12.45.
    if (*series == kVoltage) number /= 1000.0;
    // A new sample starts when the last is a second old or already holds this series. Two RFP
    // values 200 ms apart still make two samples.
    if (m_samples.empty() || at - m_samples.back().time >= std::chrono::seconds(1) ||
        m_samples.back().values[*series].has_value())
        m_samples.push_back(Sample{at, {}});
    m_samples.back().values[*series] = number;
    while (m_samples.size() > kCapacity) m_samples.pop_front();
}

std::string StatusHistory::IsoTime(Clock::time_point at) {
    const std::time_t seconds = Clock::to_time_t(at);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // ISO 8601 writes the offset with a colon: +01:00.
    std::string iso(text);
    // Turns "+0100" into "+01:00" by inserting before the last two digits.
    if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
    return iso;
}

std::string StatusHistory::Csv() const {
    std::string csv = "time,gsm_signal,supply_voltage_v,sensor_temperature_c,module_temperature_c\n";
    for (const Sample& sample : m_samples) {
        csv += IsoTime(sample.time);
        for (const auto& value : sample.values) {
            csv += ',';
            // The comma is already written, so an absent value leaves an empty field and the
            // columns stay aligned.
            if (!value) continue;
            char number[32];
            const auto written = std::to_chars(number, number + sizeof number, *value);
            csv.append(number, written.ptr);
        }
        csv += '\n';
    }
    return csv;
}

}  // namespace varnex
