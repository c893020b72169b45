#pragma once
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include "ops/Notifications.h"
#include "ops/SiteRecorder.h"
#include "sites/SiteArchive.h"

namespace varnex {

// Keeps what the chosen site's module reports in the site's archive: its
// log lines and status reports over the cable and, over a call, the values
// the status page asks. They are held here and written about once a second
// in one go, so that a report costs the store one write, not one per value;
// what is held goes in before the site, the store or the link changes, and
// when the program ends. Window thread only.
class SiteArchiver : public QObject {
    Q_OBJECT
public:
    // How long values are held before they are written.
    static constexpr int kWriteEveryMs = 1000;

    // `callUp` says whether a data call carries the commands now: while one
    // does, the module on the cable is another site's.
    SiteArchiver(Notifications& notifications, SiteRecorder& recorder, std::function<bool()> callUp = {},
                 QObject* parent = nullptr);
    ~SiteArchiver() override;

    // Writes everything held now, the report still coming too.
    void Flush() { Write(true); }

private:
    void Value(const QString& key, const QString& value, LinkKind road);
    void Line(const QString& text);
    bool Recording() const;
    // The time of what came now; never before what came already, so that a
    // clock set back does not make the store refuse the samples.
    qint64 Now();
    // `all`: the report that may still be coming too.
    void Write(bool all);

    SiteRecorder& recorder;
    std::function<bool()> callUp;
    // In time order; the last may still be getting values of its report.
    std::vector<StatusSample> samples;
    std::vector<std::pair<qint64, QString>> lines;
    qint64 lastAtMs = 0;
    QTimer timer;
    // A store that keeps failing is said once a site, not at every write.
    bool failureSaid = false;
};

}  // namespace varnex
