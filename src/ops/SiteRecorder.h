#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "ops/Notifications.h"
#include "sites/SiteOutbox.h"
#include "sites/SiteStore.h"

namespace varnex {

// Records every transfer and every file opened or saved as an event of the
// chosen site, with the configuration it left the module (or the file) with
// as far as known. It only listens: the operation's result and outcome line
// are the operation's, whatever the recording meets.
class SiteRecorder : public QObject {
    Q_OBJECT
public:
    explicit SiteRecorder(Notifications& notifications, QObject* parent = nullptr);

    // The store to record in (not owned); none records nothing. A server's
    // events wait in `local` (the embedded store, not owned) while the
    // server cannot be reached.
    void SetStore(SiteStore* store, SiteStore* local = nullptr);
    SiteStore* Store() const { return store; }
    // What sends the waiting events; null without a store.
    SiteOutbox* Outbox() { return outbox ? &*outbox : nullptr; }
    // The site whose events these are (its name finds it again should its
    // number change while its events wait); none records nothing.
    void ChooseSite(std::optional<qint64> siteId, const QString& name = {});
    std::optional<qint64> ChosenSite() const { return site; }
    QString ChosenName() const { return siteName; }

    // What a finished transfer or file records.
    static NewEvent EventOf(const TransferFinished& transfer);
    static NewEvent EventOf(const FileFinished& file);

    // Told when a recording failed, with the store's message; the window
    // shows it, batch mode prints it.
    std::function<void(const QString& message)> failed;

signals:
    void recorded(qint64 siteId, qint64 eventId);
    // Kept in the queue: the server could not be reached.
    void queued(qint64 siteId, int waiting);
    // The store or the chosen site is about to change: whatever is kept for
    // the one now chosen goes in before it does.
    void changing();

private:
    void RecordEvent(const NewEvent& event);

    SiteStore* store = nullptr;
    std::optional<SiteOutbox> outbox;
    std::optional<qint64> site;
    QString siteName;
};

// The names events give the roads: usb, call, none.
QString LinkName(LinkKind link);

}  // namespace varnex
