#pragma once
#include <QString>

class QPagedPaintDevice;

namespace varnex {

class ChangeMarks;
class ModuleRecord;
class SettingsFinder;
class TFormMain;

// The window's configuration as a document a customer can read: the
// module's version information when it is known, the date, then every
// section of the settings page with its captions in the window's language and
// its values as the window shows them, changed settings marked when the
// module's values are known.
QString ConfigurationReportHtml(const TFormMain& window, const SettingsFinder& outline, const ChangeMarks& marks,
                                const ModuleRecord& record);

// Lays the document out on the device's pages (a PDF writer or a printer).
void PrintConfigurationReport(const QString& html, QPagedPaintDevice& device);

// Writes it as a PDF file; on failure, or where the path names no regular
// file (a folder, a FIFO, a device), the old file stays and
// SettingsFileError says why.
void SaveConfigurationReport(const QString& html, const QString& path);

}  // namespace varnex
