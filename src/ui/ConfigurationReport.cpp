#include "ui/ConfigurationReport.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <utility>

#include "lang/Texts.h"
#include "params/ModuleRecord.h"
#include "params/SettingsFile.h"
#include "params/ControlCodec.h"
#include "ui/ChangeMarks.h"
#include "ui/FormMain.h"
#include "ui/PageKit.h"
#include "ui/SettingDisplay.h"
#include "ui/SettingsFinder.h"

namespace varnex {
namespace {

QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// A mark a reader sees in print, black and white alike.
const QString kChangedMark = QStringLiteral("\u25CF");

}  // namespace

QString ConfigurationReportHtml(const TFormMain& window, const SettingsFinder& outline, const ChangeMarks& marks,
                                const ModuleRecord& record, const SiteDetails* site) {
    QString html = QStringLiteral("<html><body style=\"font-size: 9pt\">");
    html += QStringLiteral("<h1>%1</h1>").arg(Escaped(Text("txtReportTitle")));
    html += QStringLiteral("<p>%1</p>")
                .arg(Escaped(Text("txtReportDate").arg(QLocale().toString(QDateTime::currentDateTime(),
                                                                          QLocale::ShortFormat))));
    if (site) {
        QString rows;
        for (const auto& [key, value] : {std::pair{"txtColSiteName", site->name},
                                         std::pair{"txtColCustomer", site->customer},
                                         std::pair{"lbSiteAddress", site->address}})
            if (!value.trimmed().isEmpty())
                rows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                            .arg(Escaped(Text(key).remove(QLatin1Char(':'))), Escaped(value));
        html += QStringLiteral("<table cellpadding=\"2\">%1</table>").arg(rows);
    }
    // What the status page learnt of the module, where it did.
    QString version;
    for (const char* row : {"lbViType", "lbViHwVer", "lbViFwVer"}) {
        const auto* caption = window.findChild<QLabel*>(QLatin1String(row));
        const auto* value = window.findChild<QLabel*>(QLatin1String(row) + QStringLiteral("Value"));
        if (!caption || !value || value->text().isEmpty() || value->text() == QLatin1String("-")) continue;
        version += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                       .arg(Escaped(pagekit::CaptionText(caption)), Escaped(value->text()));
    }
    if (!version.isEmpty()) html += QStringLiteral("<table cellpadding=\"2\">%1</table>").arg(version);
    const bool known = record.state() != ModuleRecord::State::Unknown;
    html += QStringLiteral("<p><i>%1</i></p>")
                .arg(Escaped(known ? Text("txtReportMarkNote").arg(kChangedMark) : Text("txtModuleValuesUnknown")));

    for (const SettingsFinder::Part& part : outline.Outline()) {
        html += part.heading.isEmpty() ? QStringLiteral("<hr/>")
                                       : QStringLiteral("<h2>%1</h2>").arg(Escaped(part.heading));
        html += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">");
        for (const ControlDesc* setting : part.settings) {
            const bool changed = known && marks.IsMarked(setting->control);
            const QString value = DisplayValue(setting->control, GetControlValue(setting->control));
            html += QStringLiteral("<tr><td width=\"3%\">%1</td><td width=\"60%\">%2</td><td>%3</td></tr>")
                        .arg(changed ? kChangedMark : QString(), Escaped(SettingCaption(*setting)),
                             changed ? QStringLiteral("<b>%1</b>").arg(Escaped(value)) : Escaped(value));
        }
        html += QStringLiteral("</table>");
    }
    html += QStringLiteral("</body></html>");
    return html;
}

}  // namespace varnex
