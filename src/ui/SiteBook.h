#pragma once
#include <QStringList>
#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

#include "ops/Notifications.h"
#include "sites/SiteSearch.h"
#include "sites/SiteStore.h"

class QDialog;
class QThread;

namespace varnex {

class MainController;

// The site book the program uses when none is named: the one chosen in the
// preferences, else the embedded file in the user's data folder.
QString ConfiguredSiteBook();
// Keeps the choice (empty: the embedded file). Never a password: a server's
// address that holds one is refused (false).
bool SetConfiguredSiteBook(const QString& where);
// The modem ports unattended checks call on when none are named.
QStringList ConfiguredCheckModems();
void SetConfiguredCheckModems(const QStringList& ports);

// The rows of the site list: the sites that match the search, in the order
// asked for. A model, so that ten thousand sites cost the view only the rows
// in sight.
class SiteListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void Show(const SiteIndex* index, std::vector<int> rows);
    const SiteSummary* At(int row) const;
    int RowOf(qint64 siteId) const;
    void Retranslate() { emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const SiteIndex* sites = nullptr;
    std::vector<int> rows;
};

// The window's site book: the list of sites and the search, the chosen
// site (whose events the recorder keeps and whose name the title shows),
// its history and versions, and the offer after a read of a module that
// looks like a site. Without a book the window works as ever; the page says
// why there is none.
class SiteBook : public QObject {
    Q_OBJECT
public:
    explicit SiteBook(MainController& controller);
    ~SiteBook() override;

    // Opens the book at `path` (the configured one when empty); false when
    // it cannot be used, which the page then says. A server that cannot be
    // reached is no failure: the sites are those last seen, the events wait
    // on this computer.
    bool Open(const QString& path = {});
    bool IsOpen() const;
    // The book is on a server that cannot be reached now.
    bool Away() const;
    // Events that wait on this computer for the server.
    int Waiting() const;
    // Looks for the server on another thread (the timer does it every few
    // seconds while it is away or events wait) and, once it is back, sends
    // what waits and reads the list again.
    void LookForServer();
    // Reads the list again, keeping the search and the selection.
    void Refresh();

    // The site selected in the list, and the one worked on.
    std::optional<qint64> Selected() const;
    void Select(qint64 siteId);
    std::optional<qint64> Chosen() const;
    void ChooseSite(std::optional<qint64> siteId);
    // The selected events of the history, newest first.
    std::vector<qint64> SelectedEvents() const;

    void NewSite();
    void EditSite();
    void DeleteSite();
    // The preferences of the site book: a file or a server.
    void ChooseDatabase();
    void ImportFolder();
    // Two selected versions with each other, or one with the window.
    void CompareVersions();
    void LoadVersion();
    // What the selected check found different, under the history.
    void ShowCheckFindings();
    // The module's values as the check found them, into the window.
    void LoadModuleValues();
    // The configuration the check measured against, into the window, and
    // written to the module when one is connected.
    void WriteRecorded();
    void SaveVersion();
    void NewSiteFromVersion();

    // Where the dialogs go; each defaults to exec(). Tests answer them.
    std::function<int(QDialog&)> execDialog;
    std::function<QString()> chooseFolder;
    // The password a server asks for; nothing when the user gives up.
    std::function<std::optional<QString>(const QString& where, const QString& why)> askPassword;
    // Another operator saved the site since it was opened: what now.
    enum class ConflictAnswer { Reload, Overwrite, Cancel };
    std::function<ConflictAnswer(const QString& what)> askConflict;

private:
    // Runs a call on the store; a server gone away turns the page to the
    // sites last seen, anything else is said. False when it failed.
    bool Guard(const std::function<void()>& call);
    void GoneAway(const QString& why);
    void ProbeDone(SiteStore::Reach reach);
    // The label above the list: which book, as whom, what waits.
    void ShowBook();
    const SiteSummary* Summary(qint64 siteId) const;
    void Search();
    // Lists the sites that match the search, `selected` selected.
    void ShowMatches(std::optional<qint64> selected);
    void ShowSelected();
    void ShowHistory();
    void UpdateButtons();
    void UpdateTitle();
    void Retranslate();
    void OfferAfterRead(const TransferFinished& transfer);
    // Asks for details until they are taken or the user gives up; the new
    // site's id, or none.
    std::optional<qint64> CreateWithDialog(SiteDetails details, const std::optional<NewEvent>& first);
    std::optional<Configuration> VersionOf(qint64 eventId);
    // The catalogue's defaults as the controls show them: what a file lacks.
    std::map<QString, QString> Defaults() const;
    // A settings file as a site's first version; throws SettingsFileError.
    NewEvent FromFile(const QString& path) const;
    QString VersionName(qint64 eventId);
    void Say(const QString& line);

    MainController& controller;
    SiteIndex index;
    SiteListModel model;
    // The read the offer bar is about: a new site from it starts with it.
    std::optional<NewEvent> offeredRead;
    std::vector<qint64> offeredSites;
    QString lastNoBook;
    QString awayWhy;
    QTimer retry;
    // Others' changes come in bursts: the list is read once for each.
    QTimer changes;
    QThread* probing = nullptr;
    qint64 keptAtMs = 0;
};

}  // namespace varnex
