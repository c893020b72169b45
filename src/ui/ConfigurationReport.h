#pragma once
#include <QDateTime>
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
// When a report was made, as it reads there: the locale's long date and the
// time of day on the 24-hour clock.
QString ReportDate(const QDateTime& when);

QString ConfigurationReportHtml(const TFormMain& window, const SettingsFinder& outline, const ChangeMarks& marks,
                                const ModuleRecord& record, const SiteDetails* site = nullptr);

}  // namespace varnex
