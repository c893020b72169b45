#pragma once
#include <QAbstractTableModel>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "ops/Notifications.h"
#include "sites/SiteSearch.h"
#include "sites/SiteStore.h"

class QDialog;

namespace varnex {

class MainController;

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

    // Opens the book at `path` (the user's own when empty); false when it
    // cannot be used, which the page then says.
    bool Open(const QString& path = {});
    bool IsOpen() const;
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
    void ImportFolder();
    // Two selected versions with each other, or one with the window.
    void CompareVersions();
    void LoadVersion();
    void SaveVersion();
    void NewSiteFromVersion();

    // Where the dialogs go; each defaults to exec(). Tests answer them.
    std::function<int(QDialog&)> execDialog;
    std::function<QString()> chooseFolder;

private:
    void Search();
    void ShowSelected();
    void ShowHistory();
    void UpdateButtons();
    void UpdateTitle();
    void Retranslate();
    void OfferAfterRead(const TransferFinished& transfer);
    // Asks for details until they are taken or the user gives up; the new
    // site's id, or none.
    std::optional<qint64> CreateWithDialog(SiteDetails details, const std::optional<NewEvent>& first);
    std::optional<Configuration> VersionOf(qint64 eventId) const;
    // The catalogue's defaults as the controls show them: what a file lacks.
    std::map<QString, QString> Defaults() const;
    // A settings file as a site's first version; throws SettingsFileError.
    NewEvent FromFile(const QString& path) const;
    QString VersionName(qint64 eventId) const;
    void Say(const QString& line);

    MainController& controller;
    SiteIndex index;
    SiteListModel model;
    // The read the offer bar is about: a new site from it starts with it.
    std::optional<NewEvent> offeredRead;
    std::vector<qint64> offeredSites;
    QString lastNoBook;
};

}  // namespace varnex
