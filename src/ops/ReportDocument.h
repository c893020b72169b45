#pragma once
#include <QString>

class QPagedPaintDevice;

namespace varnex {

// Lays a report's document out on the device's pages (a PDF writer or a printer).
void PrintConfigurationReport(const QString& html, QPagedPaintDevice& device);

// Writes it as a PDF file; on failure, or where the path names no regular
// file (a folder, a FIFO, a device), the old file stays and
// SettingsFileError says why.
void SaveConfigurationReport(const QString& html, const QString& path);

}  // namespace varnex
