#include "ops/ReportDocument.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include "lang/Texts.h"
#include "params/SettingsFile.h"

namespace varnex {

void PrintConfigurationReport(const QString& html, QPagedPaintDevice& device) {
    QTextDocument document;
    document.setHtml(html);
    document.print(&device);
}

void SaveConfigurationReport(const QString& html, const QString& path) {
    // Laid out in memory first, then written as the settings files are: a
    // device or a FIFO in the path's place is refused, never replaced.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(Text("txtReportTitle"));
        writer.setCreator(QStringLiteral("Varnex"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        PrintConfigurationReport(html, writer);
    }
    SaveExportFile(path, pdf);
}

}  // namespace varnex
