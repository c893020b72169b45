#pragma once
#include <QString>
#include <map>
#include <utility>
#include <vector>

#include "params/ControlDesc.h"
#include "sites/SiteStore.h"

namespace varnex {

// What an import of a folder of settings files did.
struct FolderImport {
    int imported = 0;
    int files = 0;
    // The files not imported, each with why, in the folder's order.
    std::vector<std::pair<QString, QString>> failed;
};

// Makes a site of each settings file (*.ini) in `folder`, named after the
// file, whose first version is the file's configuration: the file's values
// over `base` (the settings it lacks). A file that cannot be read, or whose
// name a site has already, is listed and the rest go on; a site is made with
// its first version or not at all.
FolderImport ImportSettingsFolder(SiteStore& store, const ControlDescList& parameters,
                                  const std::map<QString, QString>& base, const QString& folder);

}  // namespace varnex
