/*
 * Turns finished transfers and finished file operations into site events and passes them to the
 * outbox of the chosen store. The constructor wires both notifications to RecordEvent. SetStore
 * and ChooseSite decide whether anything is recorded, and each emits changing() before it
 * switches.
 */
#include "ops/SiteRecorder.h"

namespace varnex {

QString LinkName(LinkKind link) {
    switch (link) {
        case LinkKind::Usb: return QStringLiteral("usb");
        case LinkKind::Call: return QStringLiteral("call");
        // None, and any value outside the enum, fall through to "none".
        case LinkKind::None: break;
    }
    return QStringLiteral("none");
}

namespace {
QString KindName(TransferKind kind) {
    switch (kind) {
        case TransferKind::Read: return QStringLiteral("read");
        case TransferKind::Write: return QStringLiteral("write");
        case TransferKind::WriteChanges: return QStringLiteral("write-changes");
        case TransferKind::Verify: return QStringLiteral("verify");
    }
    return {};
}
}  // namespace

SiteRecorder::SiteRecorder(Notifications& notifications, QObject* parent) : QObject(parent) {
    connect(&notifications, &Notifications::transferFinished, this,
            [this](const TransferFinished& t) { RecordEvent(EventOf(t)); });
    connect(&notifications, &Notifications::fileFinished, this,
            [this](const FileFinished& f) { RecordEvent(EventOf(f)); });
}

// Without a store, the chosen site is forgotten too.
void SiteRecorder::SetStore(SiteStore* s, SiteStore* local) {
    emit changing();
    store = s;
    outbox.reset();
    if (store) outbox.emplace(*store, local);
    else site.reset();
}

void SiteRecorder::ChooseSite(std::optional<qint64> siteId, const QString& name) {
    emit changing();
    site = siteId;
    siteName = siteId ? name : QString();
}

NewEvent SiteRecorder::EventOf(const TransferFinished& t) {
    NewEvent e;
    e.kind = KindName(t.kind);
    e.link = LinkName(t.link);
    e.outcome = t.line;
    e.complete = t.complete;
    // A configuration is kept only when it is fully known. With 205 settings and 205 known, the
    // module's values are kept. With 200 known, nothing is kept unless this was a complete write
    // that sent all 205, in which case the sent values are kept.
    if (t.total > 0 && t.known == t.total) {
        e.configuration = Configuration(t.moduleValues.begin(), t.moduleValues.end());
    } else if (t.kind == TransferKind::Write && t.complete && static_cast<int>(t.sent.size()) == t.total &&
               t.total > 0) {
        // Every setting sent and confirmed: the module holds what was sent,
        // though it was not read before.
        Configuration sent;
        for (const auto& s : t.sent) sent.emplace(s.key, s.value);
        e.configuration = std::move(sent);
    }
    // Every sent setting is listed, with its earlier value and whether it was confirmed, even when
    // no configuration could be kept.
    for (const auto& s : t.sent) e.sent.push_back({s.key, s.before, s.value, s.confirmed});
    return e;
}

NewEvent SiteRecorder::EventOf(const FileFinished& f) {
    NewEvent e;
    e.kind = f.kind == FileFinished::Kind::Open ? QStringLiteral("open") : QStringLiteral("save");
    e.link = QStringLiteral("none");
    e.outcome = f.line;
    e.complete = true;
    e.configuration = Configuration(f.values.begin(), f.values.end());
    return e;
}

void SiteRecorder::RecordEvent(const NewEvent& event) {
    // Without a store or a chosen site the event is dropped. With a store the outbox exists,
    // because SetStore builds it.
    if (!store || !site) return;
    try {
        // An id means the event is stored. No id means it waits, and queued gives the count. Only
        // SiteStoreError is caught; it goes to `failed` when that is set and is otherwise dropped.
        if (const auto id = outbox->Record(*site, siteName, event)) emit recorded(*site, *id);
        else emit queued(*site, outbox->Pending());
    } catch (const SiteStoreError& e) {
        if (failed) failed(QString::fromUtf8(e.what()));
    }
}

}  // namespace varnex
