#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "ops/Notifications.h"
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

    // The store to record in (not owned); none records nothing.
    void SetStore(SiteStore* store);
    SiteStore* Store() const { return store; }
    // The site whose events these are; none records nothing.
    void ChooseSite(std::optional<qint64> siteId);
    std::optional<qint64> ChosenSite() const { return site; }

    // What a finished transfer or file records.
    static NewEvent EventOf(const TransferFinished& transfer);
    static NewEvent EventOf(const FileFinished& file);

    // Told when a recording failed, with the store's message; the window
    // shows it, batch mode prints it.
    std::function<void(const QString& message)> failed;

signals:
    void recorded(qint64 siteId, qint64 eventId);

private:
    void RecordEvent(const NewEvent& event);

    SiteStore* store = nullptr;
    std::optional<qint64> site;
};

// The names events give the roads: usb, call, none.
QString LinkName(LinkKind link);

}  // namespace varnex
