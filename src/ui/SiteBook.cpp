/*
 * Runs the site book page of the main window. It opens the configured store, a file or a server,
 * and reads its sites into an index that a filtered list model shows. It then shows the selected
 * site's details and event history, and lets the operator choose a site to work on, create, edit,
 * delete or import sites, and compare, load or save recorded versions. Open replaces the store,
 * the queue and the recorder's target together. Refresh then reads the list, ShowMatches hands it
 * to the model, and ShowSelected, ShowHistory and UpdateButtons follow in that order. While a
 * server is away, GoneAway and the retry timer drive LookForServer, whose probe runs on a worker
 * thread and reports back to ProbeDone.
 */
#include "ui/SiteBook.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <exception>

#include "lang/Texts.h"
#include "ops/SiteImport.h"
#include "params/ControlCodec.h"
#include "params/SettingsFile.h"
#include "ui/MainController.h"
#include "ui/RemoteConnection.h"
#include "ui/DatabaseDialog.h"
#include "ui/SiteArchiveWindow.h"
#include "ui/SettingDisplay.h"
#include "ui/SiteDialog.h"
#include "ui/VersionsWindow.h"

namespace varnex {

namespace {

// The event kinds, as the history names them and its filter offers them.
const char* const kKinds[] = {"read", "write", "write-changes", "verify", "check", "open", "save", "import"};

// Looks the kind up under "txtKind_" and its name. When Text gives the key back unchanged, there
// is no wording for it, and the kind shows as it is stored.
QString KindText(const QString& kind) {
    const QByteArray key = "txtKind_" + kind.toLatin1();
    const QString text = Text(key.constData());
    return text == QLatin1String(key) ? kind : text;
}

// Same lookup as KindText, under "txtLink_": a link name without wording shows as stored.
QString LinkText(const QString& link) {
    const QByteArray key = "txtLink_" + link.toLatin1();
    const QString text = Text(key.constData());
    return text == QLatin1String(key) ? link : text;
}

// A time of 0 ms means none and shows empty, not the epoch. Any other time is given in the user's
// locale, short format.
QString When(qint64 ms) {
    return ms ? QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat) : QString();
}

// The settings by which a module is known again: its Contact-ID user number
// and the users' phone numbers, where set.
Configuration Identity(const std::map<QString, QString>& values) {
    // Only the five listed keys are looked at. A value that is blank after trimming, or a CID of
    // exactly "0000", is not part of the identity. A module with none of them set gives an empty
    // configuration.
    Configuration identity;
    for (const char* key : {"UID:CIDUID.CID", "CALL:USER1.PN", "CALL:USER2.PN", "CALL:USER3.PN", "CALL:USER4.PN"}) {
        const auto it = values.find(QLatin1String(key));
        if (it == values.end() || it->second.trimmed().isEmpty()) continue;
        if (it->first == QLatin1String("UID:CIDUID.CID") && it->second == QLatin1String("0000")) continue;
        identity.emplace(it->first, it->second);
    }
    return identity;
}

// A server's address with a password written into it: a URI's user:password@
// or a password= key.
bool HoldsPassword(const QString& where) {
    static const QRegularExpression uri(QStringLiteral("^[a-z]+://[^/@]*:[^/@]*@"));
    static const QRegularExpression key(QStringLiteral("(^|\\s)password\\s*="));
    return SiteStore::IsServer(where) && (uri.match(where).hasMatch() || key.match(where).hasMatch());
}

// The order here must match the header keys in headerData and the cases in data; kSiteColumns is
// their count.
enum SiteColumn { kName, kCustomer, kLastContact, kLastCheck, kSignal, kSupply, kLastOutcome, kSiteColumns };
// ShowHistory also keeps hidden values under Qt::UserRole in three of these columns: the event id
// on kWhen, whether the event recorded a configuration on kKind, and its raw kind on kLink.
// SelectedEvents, UpdateButtons and SelectedCheck read them back from there.
enum HistoryColumn { kWhen, kKind, kOperator, kLink, kOutcome, kHistoryColumns };

}  // namespace

// A missing or blank setting falls back to the embedded store's default path.
QString ConfiguredSiteBook() {
    const QString chosen = QSettings().value(QStringLiteral("sites/database")).toString().trimmed();
    return chosen.isEmpty() ? SiteStore::DefaultPath() : chosen;
}

// An address holding a password is refused and nothing is stored; false lets the dialog ask again.
// A blank address, or the default path, removes the key, so ConfiguredSiteBook follows DefaultPath
// from then on.
bool SetConfiguredSiteBook(const QString& where) {
    if (HoldsPassword(where)) return false;
    QSettings settings;
    if (where.trimmed().isEmpty() || where.trimmed() == SiteStore::DefaultPath())
        settings.remove(QStringLiteral("sites/database"));
    else settings.setValue(QStringLiteral("sites/database"), where.trimmed());
    return true;
}

// Entries are trimmed, blanks dropped, and repeats kept once in first-seen order. For example, ["
// A", "A", "", "B"] gives ["A", "B"].
QStringList ConfiguredCheckModems() {
    QStringList ports;
    for (const QString& port : QSettings().value(QStringLiteral("checks/modems")).toStringList())
        if (!port.trimmed().isEmpty() && !ports.contains(port.trimmed())) ports << port.trimmed();
    return ports;
}

// The same cleaning as ConfiguredCheckModems on the way in. A list that ends up empty removes the
// key instead of storing an empty list.
void SetConfiguredCheckModems(const QStringList& ports) {
    QSettings settings;
    QStringList kept;
    for (const QString& port : ports)
        if (!port.trimmed().isEmpty() && !kept.contains(port.trimmed())) kept << port.trimmed();
    if (kept.isEmpty()) settings.remove(QStringLiteral("checks/modems"));
    else settings.setValue(QStringLiteral("checks/modems"), kept);
}

// Keeps a pointer to the caller's index, not a copy, so the index must live as long as the model
// shows it. Each entry of rows is a position in that index's Sites(). The reset makes every
// attached view drop and re-read all rows.
void SiteListModel::Show(const SiteIndex* i, std::vector<int> r) {
    beginResetModel();
    sites = i;
    rows = std::move(r);
    endResetModel();
}

// Gives null for a row out of range, for no index, or for a position past the index's size. That
// last check covers an index that was replaced before Show is called again.
const SiteSummary* SiteListModel::At(int row) const {
    if (!sites || row < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    const std::size_t at = static_cast<std::size_t>(rows[static_cast<std::size_t>(row)]);
    return at < sites->Sites().size() ? &sites->Sites()[at] : nullptr;
}

// A linear scan over the rows shown. It gives -1 when the site is filtered out or not in the
// index.
int SiteListModel::RowOf(qint64 siteId) const {
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        if (At(r)->id == siteId) return r;
    return -1;
}

// A flat list: nothing below any valid parent.
int SiteListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
}

int SiteListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kSiteColumns; }

// Only the display and tooltip roles carry text. The tooltip shows the same text, except for the
// last-check column.
QVariant SiteListModel::data(const QModelIndex& i, int role) const {
    const SiteSummary* s = At(i.row());
    if (!s || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    switch (i.column()) {
        case kName: return s->name;
        case kCustomer: return s->customer;
        case kLastContact: return When(s->lastAtMs);
        case kLastCheck: {
            if (!s->lastCheckMs) return QString();
            // A check that was not ok is marked: something to look at.
            const QString result = s->lastCheckOutcome.section(QLatin1Char(':'), 0, 0);
            const bool ok = result == QLatin1String("ok");
            if (role == Qt::ToolTipRole) return s->lastCheckOutcome;
            return (ok ? QString() : QStringLiteral("\u26A0 ")) + When(s->lastCheckMs) + QStringLiteral("  ") + result;
        }
        // Shown out of 31, and only when a reading was kept.
        case kSignal: return s->lastSignal ? QStringLiteral("%1/31").arg(*s->lastSignal) : QString();
        case kSupply:
            // Millivolts shown as volts with two decimals and the locale's separator. For example,
            // 12340 shows as "12.34 V".
            return s->lastSupplyMv ? QLocale().toString(*s->lastSupplyMv / 1000.0, 'f', 2) + QStringLiteral(" V")
                                   : QString();
        case kLastOutcome:
            // Empty for a site without events; an outcome marked not complete gets the warning
            // sign.
            return s->HasEvents() ? (s->lastComplete ? QString() : QStringLiteral("\u26A0 ")) + s->lastOutcome
                                  : QString();
    }
    return {};
}

QVariant SiteListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const keys[] = {"txtColSiteName", "txtColCustomer", "txtColLastContact", "txtColLastCheck",
                                       "txtColSignal",   "txtColSupply",   "txtColLastOutcome"};
    // The keys stand in column order; any section outside the columns gets no header.
    return section >= 0 && section < kSiteColumns ? Text(keys[section]) : QVariant();
}

// Wires the page's widgets to the book and fills the replaceable hooks with interactive defaults:
// execDialog, chooseFolder, askPassword and askConflict. The book calls each hook instead of
// opening a dialog itself.
SiteBook::SiteBook(MainController& c) : controller(c) {
    TFormMain& w = controller.window;
    execDialog = [](QDialog& d) { return d.exec(); };
    chooseFolder = [&w] { return QFileDialog::getExistingDirectory(&w, Text("txtImportFolderTitle")); };
    // The model is set once; later lists reach it through Show, not by setting a new model.
    w.lvSites->setModel(&model);
    w.lvSites->header()->setStretchLastSection(true);
    // Fitting a column to its contents looks at up to 100 rows, not at the whole list.
    w.lvSites->header()->setResizeContentsPrecision(100);
    w.lvSiteHistory->setColumnCount(kHistoryColumns);
    connect(w.edSiteSearch, &QLineEdit::textChanged, this, &SiteBook::Search);
    connect(w.cbSiteOrder, &QComboBox::currentIndexChanged, this, &SiteBook::Search);
    // The view makes its selection model in setModel, so this connection must come after it. Made
    // before, it would watch a model the view no longer uses.
    connect(w.lvSites->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SiteBook::ShowSelected);
    connect(w.lvSites, &QTreeView::activated, this, [this] { ChooseSite(Selected()); });
    connect(w.cbHistoryKind, &QComboBox::currentIndexChanged, this, &SiteBook::ShowHistory);
    connect(w.lvSiteHistory, &QTreeWidget::itemSelectionChanged, this, &SiteBook::UpdateButtons);
    connect(w.lvSiteHistory, &QTreeWidget::itemSelectionChanged, this, &SiteBook::ShowCheckFindings);
    connect(w.btnLoadModuleValues, &QPushButton::clicked, this, &SiteBook::LoadModuleValues);
    connect(w.btnWriteRecorded, &QPushButton::clicked, this, &SiteBook::WriteRecorded);
    connect(w.btnNewSite, &QPushButton::clicked, this, &SiteBook::NewSite);
    connect(w.btnEditSite, &QPushButton::clicked, this, &SiteBook::EditSite);
    connect(w.btnSiteArchive, &QPushButton::clicked, this, [this] {
        // Opens only for a selected site that is in the current index, while a store is open.
        const SiteSummary* site = Selected() && IsOpen() ? Summary(*Selected()) : nullptr;
        if (!site) return;
        // One window a site: asked again, it comes to the front.
        for (auto* open : controller.window.findChildren<SiteArchiveWindow*>())
            if (open->SiteId() == site->id) {
                open->raise();
                open->activateWindow();
                return;
            }
        // Parented to the main window, so findChildren finds it here, in Open and in Retranslate.
        // Open deletes every such window before it lets the store go, which keeps the store
        // reference valid.
        auto* archive = new SiteArchiveWindow(*controller.siteStore, site->id, site->name, &controller.window);
        // Export files are chosen through the controller's own chooser.
        archive->chooseExportFile = [this](const QString& filter) { return controller.chooseExportFile(filter); };
        archive->show();
    });
    connect(w.btnChooseSite, &QPushButton::clicked, this, [this] {
        // Acts as a toggle: pressed on the site already chosen, it leaves that site.
        ChooseSite(Selected() == Chosen() ? std::nullopt : Selected());
    });
    connect(w.btnImportFolder, &QPushButton::clicked, this, &SiteBook::ImportFolder);
    connect(w.btnDeleteSite, &QPushButton::clicked, this, &SiteBook::DeleteSite);
    connect(w.btnSiteDatabase, &QPushButton::clicked, this, &SiteBook::ChooseDatabase);
    connect(w.btnCompareVersions, &QPushButton::clicked, this, &SiteBook::CompareVersions);
    connect(w.btnLoadVersion, &QPushButton::clicked, this, &SiteBook::LoadVersion);
    connect(w.btnSaveVersion, &QPushButton::clicked, this, &SiteBook::SaveVersion);
    connect(w.btnSiteFromVersion, &QPushButton::clicked, this, &SiteBook::NewSiteFromVersion);
    connect(w.btnOfferChoose, &QPushButton::clicked, this, [this] {
        // The first of the offered sites is chosen; the bar is hidden whether or not there was
        // one.
        if (!offeredSites.empty()) ChooseSite(offeredSites.front());
        controller.window.siteOffer->hide();
    });
    connect(w.btnOfferNew, &QPushButton::clicked, this, [this] {
        controller.window.siteOffer->hide();
        // The read that prompted the offer becomes the new site's first event; the site is chosen
        // only if the dialog created it.
        if (const auto id = CreateWithDialog({}, offeredRead)) ChooseSite(*id);
    });
    connect(w.btnOfferClose, &QPushButton::clicked, w.siteOffer, &QWidget::hide);
    // Every finished transfer is checked for an offer of matching sites.
    connect(&controller.notifications, &Notifications::transferFinished, this, &SiteBook::OfferAfterRead);
    // Another module, or none: an offer about the last one no longer holds.
    connect(&controller.notifications, &Notifications::linkChanged, w.siteOffer, &QWidget::hide);
    // The list shows the new last contact; the selected site's history follows.
    connect(&controller.siteRecorder, &SiteRecorder::recorded, this, &SiteBook::Refresh);
    // The second argument is the number of events waiting. Each queued event also restarts the
    // timer that looks for the server.
    connect(&controller.siteRecorder, &SiteRecorder::queued, this, [this](qint64, int waiting) {
        // The server just went away: the page turns to the sites last seen.
        if (awayWhy.isEmpty() && controller.siteRecorder.Outbox())
            GoneAway(controller.siteRecorder.Outbox()->Why());
        Say(Text("txtSiteQueued").arg(waiting));
        ShowBook();
        retry.start();
    });
    // Gives nullopt when the user cancels, and the typed text, even empty, when confirmed.
    askPassword = [&w](const QString& where, const QString&) -> std::optional<QString> {
        bool ok = false;
        const QString typed = QInputDialog::getText(&w, Text("txtSitePasswordTitle"), Text("txtSitePasswordAsk").arg(where),
                                                    QLineEdit::Password, QString(), &ok);
        return ok ? std::optional<QString>(typed) : std::nullopt;
    };
    // Reload is the default button; Cancel, or closing the box, answers Cancel.
    askConflict = [&w](const QString& what) {
        QMessageBox box(QMessageBox::Warning, Text("txtSiteConflictTitle"), what, QMessageBox::NoButton, &w);
        QPushButton* reload = box.addButton(Text("btnConflictReload"), QMessageBox::AcceptRole);
        QPushButton* overwrite = box.addButton(Text("btnConflictOverwrite"), QMessageBox::DestructiveRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(reload);
        box.exec();
        return box.clickedButton() == reload      ? ConflictAnswer::Reload
               : box.clickedButton() == overwrite ? ConflictAnswer::Overwrite
                                                  : ConflictAnswer::Cancel;
    };
    // While the server is away, or events wait, it is looked for now and then.
    retry.setInterval(5000);
    // While started, the timer calls LookForServer every 5 s; LookForServer and ProbeDone stop it
    // once nothing is away or waiting.
    connect(&retry, &QTimer::timeout, this, &SiteBook::LookForServer);
    // A single shot: the first store change starts it, and the changes that come within the half
    // second it runs fold into one Refresh.
    changes.setSingleShot(true);
    changes.setInterval(500);
    connect(&changes, &QTimer::timeout, this, &SiteBook::Refresh);
    // Recordings the recorder could not make are reported as outcome lines. The destructor clears
    // this hook again.
    controller.siteRecorder.failed = [this](const QString& message) {
        Say(Text("txtSiteNotRecorded").arg(message));
    };
    // The password window offers the chosen site's password; a password the
    // module took in its place becomes the site's.
    controller.offeredPassword = [this]() -> QString {
        // No password is offered without a chosen site and an open store, or while the server is
        // away, so no read of the server is tried then.
        if (!Chosen() || !IsOpen() || Away()) return {};
        QString password;
        // A store error becomes an outcome line, and the window is offered no password.
        Guard([&] {
            if (const auto site = controller.siteStore->SiteById(*Chosen())) password = site->details.password;
        });
        return password;
    };
    controller.passwordChanged = [this](const QString& password) {
        // A password is saved only to the chosen site of an open store.
        if (!Chosen() || !IsOpen()) return;
        try {
            // Read just before, saved only over what was read: another
            // operator's edit of the details meanwhile is not undone.
            for (int tries = 0; tries < 3; ++tries) {
                // Up to three attempts. Each one reads the site again and saves against the
                // revision just read. A SiteConflict means another save came in between, so it
                // reads again; after three conflicts in a row it gives up.
                auto site = controller.siteStore->SiteById(*Chosen());
                // The site was deleted meanwhile: there is nothing to save the password to.
                if (!site) return;
                site->details.password = password;
                try {
                    controller.siteStore->UpdateSite(site->id, site->details, site->revision);
                    return;
                } catch (const SiteConflict&) {
                }
            }
        } catch (const SiteStoreError& e) {
            Say(Text("txtSiteNotRecorded").arg(QString::fromUtf8(e.what())));
        }
    };
    // The page follows a change of language at once.
    controller.languageManager.Watch([this] { Retranslate(); });
    Retranslate();
    // Until Open runs, the label says that no site book is open.
    w.lbSiteBook->setText(Text("txtNoSiteBook"));
    UpdateButtons();
}

// The probe thread's queued report targets this object, so the thread is waited for before the
// book goes.
SiteBook::~SiteBook() {
    // A look for the server ends within its time limit; it reports to this.
    if (probing) probing->wait();
    // These hooks capture this; they are cleared so that nothing calls into the book after it is
    // gone.
    controller.siteRecorder.failed = nullptr;
    controller.offeredPassword = nullptr;
    controller.passwordChanged = nullptr;
}

// An empty path opens the configured book. The old store's users are let go first, in order: the
// chosen site, the archive windows, then the recorder. Only after that are the store and its queue
// reset.
bool SiteBook::Open(const QString& path) {
    const QString where = path.isEmpty() ? ConfiguredSiteBook() : path;
    // Leaving the chosen site first keeps it from being recorded against in the store about to
    // close.
    ChooseSite(std::nullopt);
    // They read the store that goes now.
    for (auto* archive : controller.window.findChildren<SiteArchiveWindow*>()) delete archive;
    // The recorder holds raw pointers taken with get(), so it is detached before the store and
    // queue they point into are reset.
    controller.siteRecorder.SetStore(nullptr);
    controller.siteStore.reset();
    controller.siteQueue.reset();
    // The away state, the time the list was last kept and the retry all belong to the old store;
    // they start over for the new one.
    awayWhy.clear();
    keptAtMs = 0;
    retry.stop();
    try {
        QString password;
        // As long as opening wants a password, the user is asked with the store's message and
        // opening is tried again with the answer. When the user cancels, the SitePasswordNeeded
        // goes on up.
        for (;;) {
            try {
                controller.siteStore = SiteStore::OpenOrWait(where, password);
                break;
            } catch (const SitePasswordNeeded& e) {
                const auto typed = askPassword ? askPassword(where, QString::fromUtf8(e.what())) : std::nullopt;
                if (!typed) throw;
                password = *typed;
            }
        }
        // A server's events wait in the embedded store while it is away.
        if (controller.siteStore->OnServer()) controller.siteQueue = SiteStore::OpenSqlite(SiteStore::DefaultPath());
        controller.siteRecorder.SetStore(controller.siteStore.get(), controller.siteQueue.get());
        // A burst of changes is read once; a steady stream never holds the
        // list back more than half a second.
        controller.siteStore->Watch(this, [this](const QString&) {
            if (!changes.isActive()) changes.start();
        });
        // A store may open before its server answers; then the book starts away, with the retry
        // running.
        if (Away()) {
            awayWhy = Text("txtSitesAwayShort").arg(controller.siteStore->Where());
            retry.start();
        }
    } catch (const SiteStoreError& e) {
        controller.siteStore.reset();
        controller.siteQueue.reset();
        controller.siteRecorder.SetStore(nullptr);
        controller.window.lbSiteBook->setText(QString::fromUtf8(e.what()));
    }
    // Runs after both outcomes: a failed open leaves an empty list and a button state to match.
    Refresh();
    return IsOpen();
}

bool SiteBook::IsOpen() const { return controller.siteStore != nullptr; }

// Away applies only to an open store. It holds when the store has no connection, or when the
// outbox has been marked unreachable by GoneAway or Refresh.
bool SiteBook::Away() const {
    const SiteOutbox* outbox = controller.siteRecorder.Outbox();
    return IsOpen() && (!controller.siteStore->Connected() || (outbox && !outbox->Reachable()));
}

int SiteBook::Waiting() const {
    // Outbox is reached through a const_cast from this const method. Pending may throw a store
    // error; the count is then taken as 0.
    SiteOutbox* outbox = const_cast<SiteRecorder&>(controller.siteRecorder).Outbox();
    if (!outbox) return 0;
    try {
        return outbox->Pending();
    } catch (const SiteStoreError&) {
        return 0;
    }
}

// Gives true only when the call ran to its end. An unreachable server puts the book into the away
// state; any other store error becomes an outcome line. Exceptions of other types pass through.
bool SiteBook::Guard(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const SiteServerUnreachable& e) {
        GoneAway(QString::fromUtf8(e.what()));
    } catch (const SiteStoreError& e) {
        Say(QString::fromUtf8(e.what()));
    }
    return false;
}

// Only the first reason of an away spell is said. Later ones replace the stored text quietly, and
// ProbeDone clears it once the server is back.
void SiteBook::GoneAway(const QString& why) {
    if (SiteOutbox* outbox = controller.siteRecorder.Outbox()) outbox->SetReachable(false);
    const bool news = awayWhy.isEmpty();
    awayWhy = why;
    if (news) Say(why);
    retry.start();
    // The list as last seen; what needs the server waits for it.
    Refresh();
}

// One probe at a time, and only for a server store. When the server is reachable and nothing is
// waiting, the timer stops here.
void SiteBook::LookForServer() {
    if (!IsOpen() || probing || !controller.siteStore->OnServer()) return;
    if (!Away() && Waiting() == 0) {
        retry.stop();
        return;
    }
    // Reaching a server can take seconds: never on the window's thread.
    auto probe = controller.siteStore->Probe();
    probing = QThread::create([this, probe] {
        const SiteStore::Reach reach = probe();
        // The result goes back to this object's thread as a queued call, so ProbeDone runs where
        // widgets may be touched.
        QMetaObject::invokeMethod(this, [this, reach] { ProbeDone(reach); }, Qt::QueuedConnection);
    });
    // The thread deletes itself when done, and probing is cleared so that the next tick may start
    // another probe.
    connect(probing, &QThread::finished, probing, &QObject::deleteLater);
    connect(probing, &QThread::finished, this, [this] { probing = nullptr; });
    probing->start();
}

void SiteBook::ProbeDone(SiteStore::Reach reach) {
    SiteOutbox* outbox = controller.siteRecorder.Outbox();
    // An unreachable server leaves the timer running for the next try; a closed book or a missing
    // outbox ends it here.
    if (reach == SiteStore::Reach::Unreachable || !IsOpen() || !outbox) return;
    if (reach == SiteStore::Reach::WantsPassword) {
        // Found again, but wanting a password the book was opened without
        // (it started away from the server): asked once, then looked for
        // again; given up, the book waits as it was.
        retry.stop();
        const auto typed = askPassword ? askPassword(controller.siteStore->Where(), awayWhy) : std::nullopt;
        if (!typed) return;
        controller.siteStore->SetPassword(*typed);
        retry.start();
        return;
    }
    // Read before the flush: when nothing was sent, it decides whether to say that the server is
    // back.
    const bool wasAway = Away();
    // Flush opens the connection again when the server was away.
    int sent = 0;
    try {
        sent = outbox->Flush();
    } catch (const SiteStoreError& e) {
        Say(QString::fromUtf8(e.what()));
    }
    // Still away after the flush: the away reason and the retry timer stay as they are.
    if (Away()) return;
    awayWhy.clear();
    // For example, three queued events sent say so with 3. Nothing sent after an away spell says
    // that the server is back, and nothing sent while the server was reachable says nothing.
    if (sent > 0) Say(Text("txtSiteQueueSent").arg(sent));
    else if (wasAway) Say(Text("txtSitesBack").arg(controller.siteStore->Where()));
    // Any still waiting (their site gone, or refused) are tried again with
    // the next recording, not every few seconds.
    retry.stop();
    Refresh();
}

// For a server, the role shown comes from the rights: deleting sites is read as admin, else
// recording as technician, else viewer. Any waiting events are counted at the end of the line.
void SiteBook::ShowBook() {
    QLabel* label = controller.window.lbSiteBook;
    if (!IsOpen()) return;
    SiteStore& store = *controller.siteStore;
    QString text;
    if (Away()) {
        text = Text("txtSitesAway").arg(store.Where());
    } else if (store.OnServer()) {
        const StoreRights rights = store.Rights();
        const char* role = rights.deleteSites ? "txtRole_admin" : rights.record ? "txtRole_technician" : "txtRole_viewer";
        text = Text("txtSiteBookServer").arg(store.Where(), store.Operator(), Text(role));
    } else {
        text = Text("txtSiteBookAt").arg(store.Where());
    }
    if (const int waiting = Waiting(); waiting > 0) text += QLatin1Char(' ') + Text("txtSiteQueueWaiting").arg(waiting);
    label->setText(text);
}

// The list comes from the store when it is reachable. It comes from the queue's kept copy only
// when the listing failed and the book is away. A file store that fails to list shows an empty
// list.
void SiteBook::Refresh() {
    // Read before the list changes under the rows shown: the same site is
    // selected after, wherever it now stands.
    const std::optional<qint64> selected = Selected();
    std::vector<SiteSummary> sites;
    if (IsOpen()) {
        const QString where = controller.siteStore->Where();
        bool listed = false;
        if (!Away()) {
            try {
                sites = controller.siteStore->Sites();
                listed = true;
            } catch (const SiteServerUnreachable& e) {
                if (SiteOutbox* outbox = controller.siteRecorder.Outbox()) outbox->SetReachable(false);
                if (awayWhy.isEmpty()) Say(QString::fromUtf8(e.what()));
                awayWhy = QString::fromUtf8(e.what());
                retry.start();
            } catch (const SiteStoreError& e) {
                Say(QString::fromUtf8(e.what()));
            }
        }
        if (controller.siteQueue) {
            try {
                // The list as last seen, for a time without the server; kept
                // again at most once a minute.
                if (listed && NowMs() - keptAtMs > 60000) {
                    controller.siteQueue->KeepSitesOf(where, sites);
                    keptAtMs = NowMs();
                }
                if (!listed && Away()) sites = controller.siteQueue->SitesOf(where);
            } catch (const SiteStoreError& e) {
                Say(QString::fromUtf8(e.what()));
            }
        }
    }
    // The model still points at this member, and until ShowMatches its rows refer to the old list;
    // At's size check covers that moment.
    index = SiteIndex(std::move(sites));
    ShowBook();
    // The search keeps the selection.
    ShowMatches(selected);
}

void SiteBook::Search() { ShowMatches(Selected()); }

void SiteBook::ShowMatches(std::optional<qint64> selected) {
    // Order 1 is by last contact; any other index, -1 included, is by name.
    const SiteOrder order =
        controller.window.cbSiteOrder->currentIndex() == 1 ? SiteOrder::ByLastContact : SiteOrder::ByName;
    model.Show(&index, index.Match(controller.window.edSiteSearch->text(), order));
    // Sized by the rows in sight, not by ten thousand.
    for (int c = 0; c < kLastOutcome; ++c) controller.window.lvSites->resizeColumnToContents(c);
    if (selected) Select(*selected);
    ShowSelected();
}

// A linear search over the whole index, not only the rows shown. The pointer holds until the next
// Refresh replaces the index.
const SiteSummary* SiteBook::Summary(qint64 siteId) const {
    for (const SiteSummary& s : index.Sites())
        if (s.id == siteId) return &s;
    return nullptr;
}

// Only the first selected row counts. Nothing is selected when there is no selection or its row no
// longer maps to a site.
std::optional<qint64> SiteBook::Selected() const {
    const QModelIndexList rows = controller.window.lvSites->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const SiteSummary* s = model.At(rows.first().row());
    return s ? std::optional<qint64>(s->id) : std::nullopt;
}

// A site that is filtered out, or not listed, leaves the selection as it was.
void SiteBook::Select(qint64 siteId) {
    const int row = model.RowOf(siteId);
    if (row < 0) return;
    const QModelIndex i = model.index(row, 0);
    controller.window.lvSites->selectionModel()->select(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    controller.window.lvSites->setCurrentIndex(i);
    controller.window.lvSites->scrollTo(i);
}

// The chosen site is the one the recorder records for, not the one selected in the list.
std::optional<qint64> SiteBook::Chosen() const { return controller.siteRecorder.ChosenSite(); }

void SiteBook::ChooseSite(std::optional<qint64> siteId) {
    // The list has what working on a site needs, with or without the server;
    // one made since the list was read is asked for.
    const SiteSummary* site = siteId && IsOpen() ? Summary(*siteId) : nullptr;
    SiteSummary asked;
    // The site is not in the index, and the server is reachable: it is fetched, and only the four
    // fields used below are filled in.
    if (siteId && IsOpen() && !site && !Away()) {
        std::optional<Site> found;
        Guard([&] { found = controller.siteStore->SiteById(*siteId); });
        if (found) {
            asked.id = found->id;
            asked.name = found->details.name;
            asked.phone = found->details.phone;
            asked.port = found->details.port;
            site = &asked;
        }
    }
    // With no site, the recorder leaves whatever site it had.
    controller.siteRecorder.ChooseSite(site ? std::optional<qint64>(site->id) : std::nullopt,
                                       site ? site->name : QString());
    if (site) {
        // Reaching the module is one click: its number and port on the modem page.
        TFormMain& w = controller.window;
        if (!site->phone.isEmpty()) w.edCSDPhnr->setText(site->phone);
        // The modem port is switched only when the site names one and the port list has it.
        if (const int port = w.cbModemPortSel->findText(site->port); port >= 0 && !site->port.isEmpty())
            w.cbModemPortSel->setCurrentIndex(port);
        Say(Text("txtSiteChosen").arg(site->name));
        // The question the bar asked is answered.
        w.siteOffer->hide();
    }
    UpdateTitle();
    UpdateButtons();
}

void SiteBook::UpdateTitle() {
    QString name;
    // The site's name comes from the index, or from the name the recorder was given when the index
    // lacks the site.
    if (Chosen() && IsOpen()) {
        const SiteSummary* site = Summary(*Chosen());
        name = site ? site->name : controller.siteRecorder.ChosenName();
    }
    controller.titleSite = name;
    controller.UpdateTitle();
}

// While away, the details come from the index's kept summary, without contact or notes. Otherwise
// they are read fresh from the store. Blank fields are left out, and trimming drops the last
// newline.
void SiteBook::ShowSelected() {
    QString details;
    const auto line = [&](const char* key, const QString& value) {
        if (!value.trimmed().isEmpty()) details += Text(key) + QStringLiteral(" ") + value + QLatin1Char('\n');
    };
    if (const auto id = Selected(); id && IsOpen()) {
        if (Away()) {
            // What the list kept: enough to find the module and work on it.
            if (const SiteSummary* s = Summary(*id)) {
                details = s->name + QLatin1Char('\n');
                line("lbSiteCustomer", s->customer);
                line("lbSiteAddress", s->address);
                line("lbSitePhone", s->phone);
                line("lbSitePort", s->port);
                line("lbSiteAccount", s->account);
                details = details.trimmed();
            }
        } else {
            std::optional<Site> site;
            Guard([&] { site = controller.siteStore->SiteById(*id); });
            if (site) {
                const SiteDetails& d = site->details;
                details = d.name + QLatin1Char('\n');
                line("lbSiteCustomer", d.customer);
                line("lbSiteAddress", d.address);
                line("lbSiteContact", d.contact);
                line("lbSitePhone", d.phone);
                line("lbSitePort", d.port);
                line("lbSiteAccount", d.account);
                line("lbSiteNotes", d.notes);
                details = details.trimmed();
            }
        }
    }
    controller.window.lbSiteDetails->setText(details.isEmpty() ? Text("txtNoSiteSelected") : details);
    ShowHistory();
}

void SiteBook::ShowHistory() {
    QTreeWidget* list = controller.window.lvSiteHistory;
    list->clear();
    const auto id = Selected();
    // No history is read while away; the list stays empty.
    if (id && IsOpen() && !Away()) {
        const int kind = controller.window.cbHistoryKind->currentIndex();
        // Index 0 is every kind; index k filters by kKinds[k - 1]. For example, index 3 gives
        // "write-changes". Retranslate fills the chooser in that same order.
        const QString filter = kind > 0 ? QLatin1String(kKinds[kind - 1]) : QString();
        std::vector<SiteEvent> events;
        Guard([&] { events = controller.siteStore->History(*id, filter); });
        QList<QTreeWidgetItem*> items;
        for (const SiteEvent& e : events) {
            // The operator column reads as name@host.
            auto* item = new QTreeWidgetItem(
                {When(e.atMs), KindText(e.kind), e.operatorName + QLatin1Char('@') + e.host, LinkText(e.link), e.outcome});
            item->setData(kWhen, Qt::UserRole, e.id);
            item->setData(kKind, Qt::UserRole, e.hasConfiguration);
            item->setData(kLink, Qt::UserRole, e.kind);
            if (!e.complete) item->setText(kOutcome, QStringLiteral("\u26A0 ") + e.outcome);
            items << item;
        }
        list->addTopLevelItems(items);
        for (int c = 0; c < kOutcome; ++c) list->resizeColumnToContents(c);
    }
    UpdateButtons();
}

// The ids come in list order, top to bottom, not in the order they were selected; CompareVersions
// relies on that order.
std::vector<qint64> SiteBook::SelectedEvents() const {
    std::vector<qint64> ids;
    QTreeWidget* list = controller.window.lvSiteHistory;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->isSelected()) ids.push_back(list->topLevelItem(i)->data(kWhen, Qt::UserRole).toLongLong());
    return ids;
}

void SiteBook::UpdateButtons() {
    TFormMain& w = controller.window;
    const bool open = IsOpen();
    const bool away = Away();
    const bool selected = Selected().has_value();
    // What the operator's role may not do is greyed out; the server would
    // refuse it anyway.
    const StoreRights rights = open ? controller.siteStore->Rights() : StoreRights{};
    const bool reachable = open && !away;
    for (QWidget* c : std::initializer_list<QWidget*>{w.edSiteSearch, w.cbSiteOrder, w.lvSites})
        c->setEnabled(open);
    w.cbHistoryKind->setEnabled(reachable);
    w.lvSiteHistory->setEnabled(reachable);
    w.btnNewSite->setEnabled(reachable && rights.editSites);
    w.btnImportFolder->setEnabled(reachable && rights.editSites);
    w.btnEditSite->setEnabled(reachable && selected && rights.editSites);
    w.btnSiteArchive->setEnabled(reachable && selected);
    w.btnDeleteSite->setEnabled(reachable && selected && rights.deleteSites);
    // A viewer may look, not record: working on a site records.
    w.btnChooseSite->setEnabled(open && selected && rights.record);
    // The button reads "leave" when the selected site is the chosen one, since pressing it then
    // leaves the site.
    w.btnChooseSite->setText(selected && Selected() == Chosen() ? Text("btnLeaveSite") : Text("btnChooseSite"));
    const QString mayNot = open && controller.siteStore->OnServer() ? Text("txtRoleMayNot") : QString();
    w.btnChooseSite->setToolTip(rights.record ? QString() : mayNot);
    w.btnEditSite->setToolTip(rights.editSites ? QString() : mayNot);
    w.btnNewSite->setToolTip(rights.editSites ? QString() : mayNot);
    w.btnImportFolder->setToolTip(rights.editSites ? QString() : mayNot);
    w.btnDeleteSite->setToolTip(rights.deleteSites ? QString() : mayNot);
    // Versions only: an event that recorded no configuration is none.
    int versions = 0;
    bool onlyVersions = true;
    for (const QTreeWidgetItem* item : w.lvSiteHistory->selectedItems()) {
        ++versions;
        onlyVersions = onlyVersions && item->data(kKind, Qt::UserRole).toBool();
    }
    if (!onlyVersions) versions = 0;
    w.btnCompareVersions->setEnabled(versions == 1 || versions == 2);
    w.btnLoadVersion->setEnabled(versions == 1);
    w.btnSaveVersion->setEnabled(versions == 1);
    w.btnSiteFromVersion->setEnabled(versions == 1);
}

// The signal blockers keep refilling the two choosers from calling Search or ShowHistory on every
// clear and add. Each chooser's index is restored afterwards; max(0) turns the -1 of an empty
// chooser into the first entry.
void SiteBook::Retranslate() {
    TFormMain& w = controller.window;
    w.edSiteSearch->setPlaceholderText(Text("txtSiteSearchPlaceholder"));
    for (auto* archive : w.findChildren<SiteArchiveWindow*>()) archive->Retranslate();
    // Fields without a label of their own are named for assistive technology.
    w.edSiteSearch->setAccessibleName(Text("txtSiteSearchPlaceholder"));
    w.cbSiteOrder->setAccessibleName(Text("txtSiteOrder"));
    w.lvSites->setAccessibleName(Text("tsSites"));
    w.cbHistoryKind->setAccessibleName(Text("txtHistoryKind"));
    const QSignalBlocker orderQuiet(w.cbSiteOrder);
    const int order = std::max(0, w.cbSiteOrder->currentIndex());
    w.cbSiteOrder->clear();
    w.cbSiteOrder->addItems({Text("txtByName"), Text("txtByLastContact")});
    w.cbSiteOrder->setCurrentIndex(order);
    const QSignalBlocker kindQuiet(w.cbHistoryKind);
    const int kind = std::max(0, w.cbHistoryKind->currentIndex());
    w.cbHistoryKind->clear();
    w.cbHistoryKind->addItem(Text("txtKindAll"));
    for (const char* k : kKinds) w.cbHistoryKind->addItem(KindText(QLatin1String(k)));
    w.cbHistoryKind->setCurrentIndex(kind);
    w.lvSiteHistory->setHeaderLabels(
        {Text("txtColWhen"), Text("txtColKind"), Text("txtColOperator"), Text("txtColLink"), Text("txtColOutcome")});
    w.lvCheckDifferences->setHeaderLabels({Text("txtColSetting"), Text("txtColRecorded"), Text("txtColModule")});
    model.Retranslate();
    if (IsOpen()) ShowBook();
    else if (w.lbSiteBook->text().isEmpty() || w.lbSiteBook->text() == lastNoBook) w.lbSiteBook->setText(Text("txtNoSiteBook"));
    lastNoBook = Text("txtNoSiteBook");
    ShowSelected();
}

// Every outcome line of the book goes to the operations page's outcome display.
void SiteBook::Say(const QString& line) { controller.operations.ShowOutcome(line); }

// A template file is offered only when there is no first event. A chosen template replaces the
// first event with the file's values. The dialog stays open, with its typed details, until a site
// is created or the user cancels; creation errors are shown in it.
std::optional<qint64> SiteBook::CreateWithDialog(SiteDetails details, const std::optional<NewEvent>& first) {
    if (!IsOpen() || Away()) return std::nullopt;
    // A site with no first version yet may start from a settings file.
    std::function<QString()> chooseTemplate;
    if (!first) chooseTemplate = [this] { return controller.chooseOpenFile ? controller.chooseOpenFile() : QString(); };
    SiteDialog dialog(details, true, &controller.window, chooseTemplate);
    while (execDialog(dialog) == QDialog::Accepted) {
        try {
            std::optional<NewEvent> start = first;
            if (!dialog.TemplateFile().isEmpty()) start = FromFile(dialog.TemplateFile());
            const qint64 id = controller.siteStore->CreateSite(dialog.Details(), start);
            Refresh();
            Select(id);
            Say(Text("txtSiteCreated").arg(dialog.Details().name));
            return id;
        } catch (const std::runtime_error& e) {
            // A name in use, a file that cannot be read: said where it is fixed.
            dialog.ShowProblem(QString::fromUtf8(e.what()));
        }
    }
    return std::nullopt;
}

// Only catalogue keys the parameter list knows are taken, each default in the form its control
// shows.
std::map<QString, QString> SiteBook::Defaults() const {
    std::map<QString, QString> base;
    for (const ParamDef& def : ParameterCatalogue()) {
        const QString key = QString::fromStdString(def.key);
        if (const ControlDesc* row = controller.window.parameterList.Find(key))
            base.emplace(key, ValueAsShownBy(row->control, QString::fromStdString(def.defaultValue)));
    }
    return base;
}

NewEvent SiteBook::FromFile(const QString& path) const {
    auto values = Defaults();
    // The file's values override the defaults key by key; keys the file lacks keep the default.
    for (const auto& [key, value] : SettingsFileValues(path, controller.window.parameterList)) values[key] = value;
    NewEvent first;
    first.kind = QStringLiteral("import");
    first.link = QStringLiteral("none");
    first.complete = true;
    first.outcome = Text("txtImportedFrom").arg(QFileInfo(path).fileName());
    first.configuration = Configuration(values.begin(), values.end());
    return first;
}

void SiteBook::NewSite() { CreateWithDialog({}, std::nullopt); }

void SiteBook::EditSite() {
    const auto id = Selected();
    if (!id || !IsOpen()) return;
    std::optional<Site> site;
    // Nothing opens when the site can't be read or is gone.
    if (!Guard([&] { site = controller.siteStore->SiteById(*id); }) || !site) return;
    SiteDialog dialog(site->details, false, &controller.window);
    // Saved only over the revision shown: another operator's save since is
    // found, named, and never silently undone.
    std::optional<qint64> revision = site->revision;
    // Overwriting saves at once, without asking the dialog again.
    bool ask = true;
    // After an Overwrite answer, ask is false, so the loop saves once more without showing the
    // dialog.
    while (!ask || execDialog(dialog) == QDialog::Accepted) {
        ask = true;
        try {
            controller.siteStore->UpdateSite(*id, dialog.Details(), revision);
            Refresh();
            UpdateTitle();
            return;
        } catch (const SiteConflict& conflict) {
            const QString what = QString::fromUtf8(conflict.what());
            switch (askConflict ? askConflict(what) : ConflictAnswer::Cancel) {
                // The dialog takes the store's details and newer revision and is shown again for
                // the user to redo the edit on top of them.
                case ConflictAnswer::Reload:
                    if (Guard([&] { site = controller.siteStore->SiteById(*id); }) && site) {
                        dialog.SetDetails(site->details);
                        revision = site->revision;
                        dialog.ShowProblem(Text("txtSiteReloaded").arg(conflict.by));
                    }
                    break;
                case ConflictAnswer::Overwrite:
                    // Without a revision, the next save does not check for another save in
                    // between.
                    revision.reset();
                    ask = false;
                    break;
                // Cancel keeps the typed details; the dialog opens again with the conflict
                // described.
                case ConflictAnswer::Cancel: dialog.ShowProblem(what); break;
            }
        } catch (const SiteServerUnreachable& e) {
            // The typed details stay in the dialog to be saved once it is back.
            dialog.ShowProblem(QString::fromUtf8(e.what()));
            GoneAway(QString::fromUtf8(e.what()));
        } catch (const SiteStoreError& e) {
            dialog.ShowProblem(QString::fromUtf8(e.what()));
        }
    }
}

// Nothing is deleted without a confirmation hook that answers yes. A deleted site that was chosen
// is left.
void SiteBook::DeleteSite() {
    const auto id = Selected();
    if (!id || !IsOpen()) return;
    const SiteSummary* site = Summary(*id);
    if (!site) return;
    const QString name = site->name;
    if (!controller.askToConfirm || !controller.askToConfirm(Text("txtDeleteSiteAsk").arg(name), Text("btnDeleteSite")))
        return;
    if (!Guard([&] { controller.siteStore->DeleteSite(*id); })) return;
    if (Chosen() == id) ChooseSite(std::nullopt);
    Say(Text("txtSiteDeleted").arg(name));
    Refresh();
}

// The dialog is shown again until the address is accepted or the user cancels. The check modems
// are stored only together with an accepted book, and the book is then opened at once.
void SiteBook::ChooseDatabase() {
    DatabaseDialog dialog(ConfiguredSiteBook(), ConfiguredCheckModems(), &controller.window);
    while (execDialog(dialog) == QDialog::Accepted) {
        if (!SetConfiguredSiteBook(dialog.Where())) {
            dialog.ShowProblem(Text("txtSiteBookNoPassword"));
            continue;
        }
        SetConfiguredCheckModems(dialog.CheckModems());
        Open(dialog.Where());
        return;
    }
}

// The outcome line gives the count of sites imported out of the files seen, then each failed file
// with its reason.
void SiteBook::ImportFolder() {
    if (!IsOpen()) return;
    const QString folder = chooseFolder ? chooseFolder() : QString();
    if (folder.isEmpty()) return;
    // What a file lacks is the program's own start: the catalogue's defaults.
    FolderImport result;
    if (!Guard([&] {
            result = ImportSettingsFolder(*controller.siteStore, controller.window.parameterList, Defaults(), folder);
        }))
        return;
    Refresh();
    QString line = Text("txtImportedSites").arg(result.imported).arg(result.files);
    for (const auto& [file, why] : result.failed) line += QStringLiteral(" ") + file + QStringLiteral(": ") + why;
    Say(line);
}

// Empty when the book is closed, when reading fails, or when the store has no configuration for
// that event.
std::optional<Configuration> SiteBook::VersionOf(qint64 eventId) {
    std::optional<Configuration> version;
    if (IsOpen()) Guard([&] { version = controller.siteStore->ConfigurationOf(eventId); });
    return version;
}

// Falls back to the bare event id when the event can't be read.
QString SiteBook::VersionName(qint64 eventId) {
    std::optional<SiteEvent> e;
    if (IsOpen()) Guard([&] { e = controller.siteStore->Event(eventId); });
    return e ? Text("txtVersionName").arg(KindText(e->kind), When(e->atMs)) : QString::number(eventId);
}

void SiteBook::CompareVersions() {
    const std::vector<qint64> events = SelectedEvents();
    if (events.empty() || events.size() > 2) return;
    // The older on the left: a change reads from left to right.
    const qint64 older = events.back();
    const auto a = VersionOf(older);
    std::optional<Configuration> b;
    QString nameB;
    if (events.size() == 2) {
        b = VersionOf(events.front());
        nameB = VersionName(events.front());
    } else {
        // With one event, the other side is what the settings window holds now.
        const auto values = controller.operations.WindowValues();
        b = Configuration(values.begin(), values.end());
        nameB = Text("txtColWindow");
    }
    if (!a || !b) return;
    std::vector<QString> keys;
    // The differences follow the settings page's order.
    for (int i = 0; i < controller.window.parameterList.Count(); ++i) keys.push_back(controller.window.parameterList.At(i).key);
    VersionsWindow window(controller.window.parameterList, Differences(*a, *b, keys), VersionName(older), nameB,
                          &controller.window);
    execDialog(window);
}

// Exactly one event is needed, and both its configuration and its event record; the settings page
// is shown after loading.
void SiteBook::LoadVersion() {
    const std::vector<qint64> events = SelectedEvents();
    if (events.size() != 1) return;
    const auto version = VersionOf(events.front());
    std::optional<SiteEvent> event;
    if (version) Guard([&] { event = controller.siteStore->Event(events.front()); });
    if (!version || !event) return;
    controller.operations.LoadConfiguration(
        std::map<QString, QString>(version->begin(), version->end()),
        Text("txtLoadedVersion").arg(QString::number(event->id), KindText(event->kind), When(event->atMs)));
    controller.window.SetActivePage(TFormMain::kSettingsPage);
}

namespace {
// The check event selected alone, when it found settings different.
std::optional<qint64> SelectedCheck(const QTreeWidget& history) {
    const auto items = history.selectedItems();
    if (items.size() != 1 || items.front()->data(kLink, Qt::UserRole).toString() != QLatin1String("check"))
        return std::nullopt;
    return items.front()->data(kWhen, Qt::UserRole).toLongLong();
}
}  // namespace

// The frame with the findings is hidden when no check is selected or the check found nothing
// different.
void SiteBook::ShowCheckFindings() {
    TFormMain& w = controller.window;
    const auto check = IsOpen() && !Away() ? SelectedCheck(*w.lvSiteHistory) : std::nullopt;
    std::vector<SentSetting> found;
    bool whole = false;
    if (check) Guard([&] {
            found = controller.siteStore->SentBy(*check);
            whole = controller.siteStore->ConfigurationOf(*check).has_value();
        });
    w.lvCheckDifferences->clear();
    w.checkFindings->setVisible(!found.empty());
    if (found.empty()) return;
    QList<QTreeWidgetItem*> items;
    for (const SentSetting& s : found) {
        // The caption the settings page shows, the key for the rest.
        const ControlDesc* setting = w.parameterList.Find(s.key);
        const QString caption = setting ? SettingCaption(*setting) : s.key;
        // Each row shows the caption, the value before (empty when there was none) and the value
        // after, each as its control would show it. A key the settings page doesn't know is shown
        // raw.
        auto* item = new QTreeWidgetItem({caption, setting ? DisplayValue(setting->control, s.before.value_or(QString()))
                                                           : s.before.value_or(QString()),
                                          setting ? DisplayValue(setting->control, s.after) : s.after});
        item->setToolTip(0, s.key);
        items << item;
    }
    w.lvCheckDifferences->addTopLevelItems(items);
    w.lvCheckDifferences->resizeColumnToContents(0);
    // Both need the whole of what the module held.
    w.btnLoadModuleValues->setEnabled(whole);
    // Writing back also needs the right to record.
    w.btnWriteRecorded->setEnabled(whole && controller.siteStore->Rights().record);
}

// Loads what the module held at the selected check into the settings window, then shows that page.
void SiteBook::LoadModuleValues() {
    const auto check = SelectedCheck(*controller.window.lvSiteHistory);
    std::optional<Configuration> module;
    std::optional<SiteEvent> event;
    if (check) Guard([&] {
            module = controller.siteStore->ConfigurationOf(*check);
            event = controller.siteStore->Event(*check);
        });
    if (!module || !event) return;
    controller.operations.LoadConfiguration(std::map<QString, QString>(module->begin(), module->end()),
                                            Text("txtLoadedModuleValues").arg(When(event->atMs)));
    controller.window.SetActivePage(TFormMain::kSettingsPage);
}

void SiteBook::WriteRecorded() {
    const auto check = SelectedCheck(*controller.window.lvSiteHistory);
    std::optional<Configuration> recorded;
    std::vector<SentSetting> found;
    if (check) Guard([&] {
            recorded = controller.siteStore->ConfigurationOf(*check);
            found = controller.siteStore->SentBy(*check);
        });
    if (!recorded) return;
    // What the check measured against: the module's values, each one found
    // different put back as it was recorded.
    for (const SentSetting& s : found)
        if (s.before) (*recorded)[s.key] = *s.before;
    controller.operations.LoadConfiguration(std::map<QString, QString>(recorded->begin(), recorded->end()),
                                            Text("txtLoadedRecorded"));
    controller.window.SetActivePage(TFormMain::kSettingsPage);
    // Written as any write is, with its own questions; without a module
    // the window says what to do.
    if (controller.window.btnWrite->isEnabled()) controller.window.btnWrite->click();
}

// The outcome line comes from SaveSettingsValues. A file error is said, then passed on to the
// caller.
void SiteBook::SaveVersion() {
    const std::vector<qint64> events = SelectedEvents();
    if (events.size() != 1) return;
    const auto version = VersionOf(events.front());
    if (!version) return;
    const QString path = controller.chooseSaveFile ? controller.chooseSaveFile() : QString();
    if (path.isEmpty()) return;
    try {
        Say(SaveSettingsValues(path, controller.window.parameterList,
                               std::map<QString, QString>(version->begin(), version->end())));
    } catch (const SettingsFileError& e) {
        Say(QString::fromUtf8(e.what()));
        throw;
    }
}

void SiteBook::NewSiteFromVersion() {
    const std::vector<qint64> events = SelectedEvents();
    if (events.size() != 1) return;
    const auto version = VersionOf(events.front());
    if (!version) return;
    // The new site starts from this version, named in its outcome. Since a first event is given,
    // the dialog offers no template.
    NewEvent first;
    first.kind = QStringLiteral("import");
    first.link = QStringLiteral("none");
    first.complete = true;
    first.outcome = Text("txtFromVersion").arg(VersionName(events.front()));
    first.configuration = version;
    CreateWithDialog({}, first);
}

void SiteBook::OfferAfterRead(const TransferFinished& t) {
    QWidget* bar = controller.window.siteOffer;
    // Only a complete read counts, and only while a store is open and no site is chosen.
    if (t.kind != TransferKind::Read || !t.complete || !IsOpen() || Chosen()) return;
    offeredRead = SiteRecorder::EventOf(t);
    offeredSites.clear();
    const Configuration identity = Identity(t.moduleValues);
    // The read is kept as offeredRead before the away check, so btnOfferNew can use it. Sites the
    // server names but the index lacks are left out of the names.
    if (Away() || !Guard([&] { offeredSites = controller.siteStore->SitesHolding(identity); })) return;
    QStringList names;
    for (const qint64 id : offeredSites)
        if (const SiteSummary* site = Summary(id)) names << site->name;
    // The bar names no site, one site, or a list. The choose button is shown only with at least
    // one name, and offers the first of them.
    controller.window.lbSiteOffer->setText(names.isEmpty() ? Text("txtOfferNoSite")
                                           : names.size() == 1
                                               ? Text("txtOfferSite").arg(names.first())
                                               : Text("txtOfferSites").arg(names.join(QStringLiteral(", "))));
    controller.window.btnOfferChoose->setVisible(!names.isEmpty());
    controller.window.btnOfferChoose->setText(names.isEmpty() ? Text("btnChooseSite")
                                                              : Text("btnOfferChoose").arg(names.first()));
    bar->show();
}

}  // namespace varnex
