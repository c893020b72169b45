/*
 * Turns each settings file in a folder into a new site, in name order. The file's values are laid
 * over `base`, a name that already has a site is refused, and the store creates the site with that
 * configuration as its import event. A failure thrown as std::exception is kept with its file
 * name, and the loop goes on.
 */
#include "ops/SiteImport.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "lang/Texts.h"
#include "params/SettingsFile.h"

namespace varnex {

FolderImport ImportSettingsFolder(SiteStore& store, const ControlDescList& parameters,
                                  const std::map<QString, QString>& base, const QString& folder) {
    FolderImport result;
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.ini"), QStringLiteral("*.INI")}, QDir::Files, QDir::Name);
    // Counts every matching file, whether imported or failed.
    result.files = static_cast<int>(files.size());
    for (const QFileInfo& file : files) {
        // completeBaseName drops only the last suffix, so "north.site.ini" gives the site
        // "north.site".
        const QString name = file.completeBaseName();
        try {
            Configuration configuration(base.begin(), base.end());
            for (const auto& [key, value] : SettingsFileValues(file.filePath(), parameters)) configuration[key] = value;
            // The file is read before this check, so an unreadable file reports its read error and
            // not a name clash.
            if (store.FindSite(name)) throw SiteStoreError(Text("txtSiteExists").arg(name).toStdString());
            NewEvent first;
            first.kind = QStringLiteral("import");
            first.link = QStringLiteral("none");
            first.complete = true;
            first.outcome = Text("txtImportedFrom").arg(file.fileName());
            first.configuration = std::move(configuration);
            store.CreateSite(SiteDetails{name}, first);
            ++result.imported;
        } catch (const std::exception& e) {
            result.failed.emplace_back(file.fileName(), QString::fromUtf8(e.what()));
        }
    }
    return result;
}

}  // namespace varnex
