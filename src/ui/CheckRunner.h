#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>
#include <vector>

#include "sites/SiteStore.h"

class QProcess;
class QTimer;

namespace varnex {

// Runs the checks that are due, one call at a time on each modem, several
// modems at once. Each check is a program of its own (a batch run's check
// step), so a call that goes wrong ends with its own process and never
// holds up the others; this runner takes the sites, hands them out, keeps
// its hold on them alive and says how each went.
class CheckRunner : public QObject {
public:
    struct Options {
        QString database;      // as the checks are to open it
        QStringList modems;    // the ports, each one call at a time
        bool all = false;      // every site with a phone number, due or not
        qint64 leaseMs = 120000;
        QString program;       // the program that makes one check
    };
    struct Tally {
        int ok = 0, differ = 0, notMade = 0, retried = 0;
        int Made() const { return ok + differ; }
    };

    CheckRunner(SiteStore& store, Options options, std::ostream& out, std::ostream& err);
    ~CheckRunner() override;
    // Checks until none is due; the batch run's exit status.
    int Run();

private:
    struct Call;
    // Gives each free modem a site, while any may be taken.
    void StartCalls();
    bool Start(const QString& port, const CheckCandidate& site);
    void Finished(Call& call, int exitCode, bool crashed);
    void Stop();
    // The store failed: no more sites are taken; the calls going on end.
    void Broken(const SiteStoreError& e);

    SiteStore& store;
    Options options;
    std::ostream& out;
    std::ostream& err;
    QString name;
    qint64 roundStartMs = 0;
    std::vector<std::unique_ptr<Call>> calls;
    Tally tally;
    bool stopping = false;
    bool broken = false;
    int stopSignal = 0;
    std::unique_ptr<QTimer> renew, watchSignals;
    std::function<void()> done;
};

}  // namespace varnex
