#pragma once
#include <QString>

#include "ops/ReportDocument.h"
#include "sites/SiteStore.h"

namespace varnex {

class ChangeMarks;
class ModuleRecord;
class SettingsFinder;
class TFormMain;

// The window's configuration as a document a customer can read: the
// module's version information when it is known, the date, then every
// section of the settings page with its captions in the window's language and
// its values as the window shows them, changed settings marked when the
// module's values are known. With a site, its name, customer and address
// head it (never its password).
QString ConfigurationReportHtml(const TFormMain& window, const SettingsFinder& outline, const ChangeMarks& marks,
                                const ModuleRecord& record, const SiteDetails* site = nullptr);

}  // namespace varnex
