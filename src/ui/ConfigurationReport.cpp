#include "ui/ConfigurationReport.h"

#include <QDateTime>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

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

// A grid whose settings fill this many columns or more under headings is a
// table on the page (events by phone numbers), and in print too.
constexpr std::size_t kTableColumns = 2;
// Shares of a table's width in percent: the rows' labels, a column of boxes,
// a column of fields the page keeps at most kShortField pixels wide (a
// Contact-ID code); columns of texts share what is left.
constexpr int kLabelWidth = 22;
constexpr int kBoxWidth = 5;
constexpr int kShortField = 80;
constexpr int kShortWidth = 9;

struct Marking {
    const ChangeMarks& marks;
    bool known;

    bool Changed(const ControlDesc& setting) const { return known && marks.IsMarked(setting.control); }
    QString Value(const ControlDesc& setting) const {
        const QString value = Escaped(DisplayValue(setting.control, GetControlValue(setting.control)));
        return Changed(setting) ? QStringLiteral("<b>%1</b>").arg(value) : value;
    }
};

// A grid's settings with their places in it.
using Cells = std::vector<std::pair<GridPlace, const ControlDesc*>>;

// The settings a grid places, as the page shows them: its headings over the
// columns, each row's label before the row's values, a changed value marked.
QString Table(QGridLayout* grid, const Cells& cells, const Marking& marking) {
    std::set<int> rows, columns;
    for (const auto& [place, setting] : cells) {
        rows.insert(place.row);
        columns.insert(place.column);
    }
    const auto at = [&](int row, int column) -> const ControlDesc* {
        for (const auto& [place, setting] : cells)
            if (place.row == row && place.column == column) return setting;
        return nullptr;
    };
    // Widths as the page gives them, by what a column holds: a box takes
    // little, a short code a little more, texts share the rest.
    enum Kind { kBox, kShort, kText };
    const auto kindOf = [](const ControlDesc& setting) {
        if (qobject_cast<const QCheckBox*>(setting.control)) return kBox;
        return setting.control->maximumWidth() <= kShortField ? kShort : kText;
    };
    std::map<int, Kind> kinds;
    int count[3] = {};
    for (const auto& [place, setting] : cells)
        if (kinds.emplace(place.column, kindOf(*setting)).second) ++count[kinds[place.column]];
    const int rest = 100 - kLabelWidth - count[kBox] * kBoxWidth - count[kShort] * kShortWidth;
    const int widths[] = {kBoxWidth, kShortWidth, count[kText] ? std::max(10, rest / count[kText]) : 0};

    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"1\" border=\"0.5\">");
    html += QStringLiteral("<tr><th width=\"%1%\"></th>").arg(kLabelWidth);
    // A heading in two lines on the page ("Contact-ID", "code") keeps them.
    for (const int column : columns) {
        QStringList lines = GridCellLines(grid, 0, column);
        for (QString& line : lines) line = Escaped(line);
        html += QStringLiteral("<th width=\"%1%\" style=\"font-size: 7pt; font-weight: normal\">%2</th>")
                    .arg(widths[kinds[column]])
                    .arg(lines.join(QStringLiteral("<br/>")));
    }
    html += QStringLiteral("</tr>");
    for (const int row : rows) {
        html += QStringLiteral("<tr><td>%1</td>").arg(Escaped(GridCellText(grid, row, 0)));
        for (const int column : columns) {
            const ControlDesc* setting = at(row, column);
            const bool changed = setting && marking.Changed(*setting);
            const QString value = setting ? marking.Value(*setting) : QString();
            html += QStringLiteral("<td align=\"%1\">%2</td>")
                        .arg(kinds[column] == kBox ? QStringLiteral("center") : QStringLiteral("left"),
                             changed ? kChangedMark + QLatin1Char(' ') + value : value);
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// Caption and value, two settings to a line; check boxes that stand
// together under one caption on the page (a relay's events) on one line
// after it, each box before its own caption as there.
QString Lines(const std::vector<const ControlDesc*>& settings, const Marking& marking) {
    if (settings.empty()) return {};
    const QString separator = QStringLiteral(" \u203A ");
    // The caption a box shares with its neighbours, or none.
    const auto sharedCaption = [&](const ControlDesc& setting) -> QString {
        const QString own = OwnCaptionOf(setting);
        const QString caption = SettingCaption(setting);
        if (!qobject_cast<const QCheckBox*>(pagekit::ShownBy(setting.control)) || own.isEmpty() ||
            !caption.endsWith(separator + own))
            return {};
        return caption.chopped(separator.size() + own.size());
    };
    QString html = QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"2\">");
    QString half;  // a line's first setting, waiting for its second
    const auto single = [&](const ControlDesc& setting) {
        const QString cells = QStringLiteral("<td width=\"2%\">%1</td><td width=\"26%\">%2</td><td width=\"22%\">%3</td>")
                                  .arg(marking.Changed(setting) ? kChangedMark : QString(),
                                       Escaped(SettingCaption(setting)), marking.Value(setting));
        if (half.isEmpty()) {
            half = cells;
        } else {
            html += QStringLiteral("<tr>%1%2</tr>").arg(half, cells);
            half.clear();
        }
    };
    const auto flush = [&] {
        if (!half.isEmpty()) html += QStringLiteral("<tr>%1<td></td><td></td><td></td></tr>").arg(half);
        half.clear();
    };
    // Boxes side by side on the page (a relay's activation and deactivation
    // events) come in turn in the page's order: gathered by their caption.
    std::vector<QString> shared;
    std::map<QString, int> members;
    for (const ControlDesc* setting : settings) {
        shared.push_back(sharedCaption(*setting));
        if (!shared.back().isEmpty()) ++members[shared.back()];
    }
    std::set<QString> done;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        if (shared[i].isEmpty() || members[shared[i]] < 2) {
            single(*settings[i]);
            continue;
        }
        if (!done.insert(shared[i]).second) continue;
        flush();
        QStringList boxes;
        for (std::size_t k = i; k < settings.size(); ++k)
            if (shared[k] == shared[i])
                boxes << QStringLiteral("%1%2&nbsp;%3")
                             .arg(marking.Changed(*settings[k]) ? kChangedMark : QString(),
                                  marking.Value(*settings[k]), Escaped(OwnCaptionOf(*settings[k])));
        html += QStringLiteral("<tr><td></td><td colspan=\"5\">%1: %2</td></tr>")
                    .arg(Escaped(shared[i]), boxes.join(QStringLiteral(" &nbsp; ")));
    }
    flush();
    return html + QStringLiteral("</table>");
}

// A table: headings over its columns in its first row, each row named by its
// first column alone, settings in two columns or more.
bool IsTable(QGridLayout* grid, const Cells& cells) {
    std::set<int> rows, columns;
    for (const auto& [place, setting] : cells) {
        rows.insert(place.row);
        columns.insert(place.column);
    }
    if (columns.size() < kTableColumns || rows.count(0)) return false;
    bool headed = false;
    for (const int column : columns) headed = headed || !GridCellText(grid, 0, column).isEmpty();
    for (const int row : rows)
        for (int column = 1; column < grid->columnCount(); ++column)
            if (!GridCellText(grid, row, column).isEmpty()) return false;
    return headed;
}

// A section: its settings in the page's order, the tables among them where
// they stand.
QString Section(const std::vector<const ControlDesc*>& settings, const Marking& marking) {
    // Each setting's grid; a box with a caption of its own keeps it: it is
    // listed, not a cell.
    std::vector<QGridLayout*> gridOf;
    std::map<QGridLayout*, Cells> grids;
    for (const ControlDesc* setting : settings) {
        const GridPlace place = OwnCaptionOf(*setting).isEmpty() ? GridPlaceOf(*setting) : GridPlace{};
        gridOf.push_back(place.grid);
        if (place.grid) grids[place.grid].push_back({place, setting});
    }
    std::set<QGridLayout*> tables;
    for (const auto& [grid, cells] : grids)
        if (IsTable(grid, cells)) tables.insert(grid);
    QString html;
    std::vector<const ControlDesc*> pending;
    std::set<QGridLayout*> done;
    for (std::size_t i = 0; i < settings.size(); ++i) {
        QGridLayout* grid = gridOf[i];
        if (!tables.count(grid)) {
            pending.push_back(settings[i]);
            continue;
        }
        if (!done.insert(grid).second) continue;
        html += Lines(pending, marking);
        pending.clear();
        html += Table(grid, grids[grid], marking);
    }
    return html + Lines(pending, marking);
}

}  // namespace

QString ReportDate(const QDateTime& when) {
    // Never a short date, which reads differently in each country.
    return QLocale().toString(when.date(), QLocale::LongFormat) + QLatin1Char(' ') +
           when.time().toString(QStringLiteral("HH:mm"));
}

QString ConfigurationReportHtml(const TFormMain& window, const SettingsFinder& outline, const ChangeMarks& marks,
                                const ModuleRecord& record, const SiteDetails* site) {
    QString html = QStringLiteral("<html><body style=\"font-size: 9pt\">");
    html += QStringLiteral("<h1>%1</h1>").arg(Escaped(Text("txtReportTitle")));
    html += QStringLiteral("<p>%1</p>")
                .arg(Escaped(Text("txtReportDate").arg(ReportDate(QDateTime::currentDateTime()))));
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

    const Marking marking{marks, known};
    for (const SettingsFinder::Part& part : outline.Outline()) {
        html += part.heading.isEmpty()
                    ? QStringLiteral("<hr/>")
                    : QStringLiteral("<h2 style=\"font-size: 12pt; margin-top: 8px; margin-bottom: 2px\">%1</h2>")
                          .arg(Escaped(part.heading));
        html += Section(part.settings, marking);
    }
    html += QStringLiteral("</body></html>");
    return html;
}

}  // namespace varnex
