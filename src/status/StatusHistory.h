#pragma once
#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace varnex {

// Every value of the GSM signal, the supply voltage and the two temperatures
// received in this run, with the time it came. Values that come within a
// second of each other share a sample, as one status report brings them all.
// Each run keeps at most the last 24 hours at one sample a second; older
// samples go first. Toolkit-free; window thread only.
class StatusHistory {
public:
    using Clock = std::chrono::system_clock;
    enum Series { kSignal, kVoltage, kSensorTemperature, kModuleTemperature, kSeriesCount };
    static constexpr std::size_t kCapacity = 24 * 60 * 60;

    struct Sample {
        Clock::time_point time;
        std::optional<double> values[kSeriesCount];
    };

    // The series a status key feeds (USB report keys and call query keys),
    // or none.
    static std::optional<Series> SeriesOf(const std::string& key);

    // Records a value as it came from the module: the signal 0 to 31 (99,
    // "not known", is left out), the voltage in mV (kept in volts), the
    // temperatures in °C. A value that is no number is left out.
    void Record(const std::string& key, const std::string& value, Clock::time_point at);

    // A sample kept before (the site archive's), after the others.
    void Append(const Sample& sample) {
        m_samples.push_back(sample);
        while (m_samples.size() > kCapacity) m_samples.pop_front();
    }

    const std::deque<Sample>& Samples() const { return m_samples; }
    void Clear() { m_samples.clear(); }

    // The whole history as CSV: a header line, then one line per sample with
    // its local time in ISO 8601 and an empty field where a value did not come.
    std::string Csv() const;
    static std::string IsoTime(Clock::time_point at);

private:
    std::deque<Sample> m_samples;
};

}  // namespace varnex
