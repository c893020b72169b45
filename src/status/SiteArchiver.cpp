#include "status/SiteArchiver.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "status/StatusHistory.h"

namespace varnex {

static_assert(int(StatusHistory::kSignal) == kStatusSignal && int(StatusHistory::kVoltage) == kStatusVoltage &&
                  int(StatusHistory::kSensorTemperature) == kStatusSensorTemperature &&
                  int(StatusHistory::kModuleTemperature) == kStatusModuleTemperature &&
                  int(StatusHistory::kSeriesCount) == kStatusSeriesCount,
              "the archive keeps the status page's series in its order");

SiteArchiver::SiteArchiver(Notifications& notifications, SiteRecorder& r, std::function<bool()> call,
                           QObject* parent)
    : QObject(parent), recorder(r), callUp(std::move(call)) {
    timer.setSingleShot(true);
    timer.setInterval(kWriteEveryMs);
    connect(&timer, &QTimer::timeout, this, [this] { Write(false); });
    connect(&notifications, &Notifications::statusValue, this, &SiteArchiver::Value);
    connect(&notifications, &Notifications::logLine, this,
            [this](const QString& line, const QString&, const QString&) { Line(line); });
    // What was held is of the module the link led to until now.
    connect(&notifications, &Notifications::linkChanged, this, &SiteArchiver::Flush);
    connect(&recorder, &SiteRecorder::changing, this, [this] {
        Flush();
        failureSaid = false;
    });
}

SiteArchiver::~SiteArchiver() { Flush(); }

bool SiteArchiver::Recording() const { return recorder.Store() && recorder.ChosenSite(); }

qint64 SiteArchiver::Now() { return lastAtMs = std::max(lastAtMs, NowMs()); }

void SiteArchiver::Value(const QString& key, const QString& value, LinkKind road) {
    // Only the module the commands reach is the chosen site's: a report on
    // the cable during a call is another module's.
    const LinkKind linked = callUp && callUp() ? LinkKind::Call : LinkKind::Usb;
    if (!Recording() || road != linked) return;
    const auto series = StatusHistory::SeriesOf(key.toStdString());
    if (!series) return;
    // The value as the status page's history takes it: the same checks
    // (no "not known" signal, nothing that is no number) and units.
    StatusHistory one;
    one.Record(key.toStdString(), value.toStdString(), StatusHistory::Clock::now());
    if (one.Samples().empty()) return;
    const double number = *one.Samples().front().values[*series];
    const qint64 at = Now();
    // Values within a second of each other are one report, as on the page.
    if (samples.empty() || at - samples.back().atMs >= 1000 || samples.back().values[*series])
        samples.push_back(StatusSample{at, {}});
    samples.back().values[*series] = number;
    if (!timer.isActive()) timer.start();
}

void SiteArchiver::Line(const QString& text) {
    // Log lines come on the cable only.
    if (!Recording() || (callUp && callUp())) return;
    lines.emplace_back(Now(), text);
    if (!timer.isActive()) timer.start();
}

void SiteArchiver::Write(bool all) {
    std::size_t ready = samples.size();
    // A report still coming waits for the next write, unless it is done.
    if (!all && ready > 0 && NowMs() - samples.back().atMs < 1000) --ready;
    std::vector<StatusSample> status(samples.begin(), samples.begin() + ready);
    samples.erase(samples.begin(), samples.begin() + ready);
    std::vector<std::pair<qint64, QString>> log;
    log.swap(lines);
    if (!samples.empty()) timer.start();
    else timer.stop();

    SiteStore* store = recorder.Store();
    const auto site = recorder.ChosenSite();
    if (!store || !site || (status.empty() && log.empty())) return;
    // A server out of reach loses these: unlike the events, they are not
    // queued on this computer. A report every few seconds over a day away
    // is a pile not worth keeping, and it would hold up the events once the
    // server is back.
    const SiteOutbox* outbox = recorder.Outbox();
    if (!store->Connected() || (outbox && !outbox->Reachable())) return;
    // Each on its own: samples the store refuses do not cost the log lines.
    const auto keep = [&](const std::function<void()>& write) {
        try {
            write();
        } catch (const SiteStoreError& e) {
            if (!failureSaid && recorder.failed) recorder.failed(QString::fromUtf8(e.what()));
            failureSaid = true;
        }
    };
    if (!status.empty()) keep([&] { store->ArchiveStatus(*site, status); });
    if (!log.empty()) keep([&] { store->ArchiveLog(*site, log); });
}

}  // namespace varnex
