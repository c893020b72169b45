/*
 * Indexes a settings page so it can be filtered by typed words and by change marks. The
 * constructor splits the content's layout into sections, then into rows: a lone widget, each
 * widget of a box layout, or the lines of a grid that spanning items join. It then ties each
 * parameter to the row holding its control, and Index() folds each row's captions, object names
 * and keys into one searchable text. SetText, SetOnlyChanged and Refresh all end in Apply(), which
 * marks rows and whole sections search-hidden, keeps heading and rule rows beside the rows they
 * belong to, and shrinks grid lines and columns to fit what is left. Rows must exist before
 * settings are mapped, and Index() must run before Apply().
 */
#include "ui/SettingsFinder.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QTableWidget>
#include <QWidget>
#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

#include "ui/ChangeMarks.h"
#include "ui/PageKit.h"

namespace varnex {

using pagekit::SetSearchHidden;
using pagekit::ShownBy;

namespace {

// Collects widgets depth first in layout order, descending into nested layouts; spacers add
// nothing.
void WidgetsOf(QLayout* layout, std::vector<QWidget*>& into) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) into.push_back(w);
        else if (QLayout* inner = item->layout()) WidgetsOf(inner, into);
    }
}

// The words a user reads in and around a widget.
QString CaptionsOf(QWidget* widget) {
    QString text;
    // findChildren is recursive, so the captions of every descendant count; the widget's own
    // caption comes first.
    QList<QWidget*> all = widget->findChildren<QWidget*>();
    all.prepend(widget);
    for (QWidget* w : all) {
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
        else if (auto* box = qobject_cast<QGroupBox*>(w)) caption = box->title();
        if (caption.isEmpty()) continue;
        caption.remove(QLatin1Char('&'));  // a mnemonic is no part of the word
        // Each caption ends its own line, so a word cannot match across the end of one caption and
        // the start of the next.
        text += caption + QLatin1Char('\n');
    }
    return text;
}

}  // namespace

// Joins each row's cell texts and folds them the same way as the search. An empty or all-blank
// search shows every row again.
void SettingsFinder::FilterRows(QTableWidget* table, const QString& text) {
    const QString folded = Fold(text.trimmed());
    for (int r = 0; r < table->rowCount(); ++r) {
        QString row;
        for (int c = 0; c < table->columnCount(); ++c) row += table->item(r, c)->text() + QLatin1Char('\n');
        table->setRowHidden(r, !folded.isEmpty() && !Fold(row).contains(folded));
    }
}

QString SettingsFinder::Fold(const QString& text) {
    // NFKD splits an accented letter into its base and a combining mark, e.g. "Ä" becomes "A" plus
    // U+0308. Dropping the non-spacing marks and case-folding then gives "a", so "alarm" finds
    // "ALÄRM".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing) folded.append(c);
    return folded.toCaseFolded();
}

SettingsFinder::SettingsFinder(QWidget* content, const ControlDescList& parameters, const ChangeMarks* marks)
    : m_content(content), m_parameters(parameters), m_marks(marks) {
    QLayout* sections = content->layout();
    // A section is each widget of the content's layout that has a layout of its own; other items
    // are skipped.
    for (int i = 0; sections && i < sections->count(); ++i) {
        QWidget* section = sections->itemAt(i)->widget();
        if (!section || !section->layout()) continue;
        m_sections.push_back({section, QString(), nullptr});
        const int index = static_cast<int>(m_sections.size()) - 1;
        QLayout* column = section->layout();
        for (int j = 0; j < column->count(); ++j) {
            QLayoutItem* item = column->itemAt(j);
            // Only a label at the very top of a section's column is its heading; it is never a
            // row.
            if (auto* heading = qobject_cast<QLabel*>(item->widget()); heading && j == 0)
                m_sections[static_cast<std::size_t>(index)].headingLabel = heading;
            else if (item->widget())
                AddRow(index, m_groups++, {item->widget()});
            else if (item->layout())
                Collect(item->layout(), index);
        }
    }
    // The setting each row holds: its control, or what shows a hidden holder.
    std::unordered_map<const QWidget*, std::size_t> rowOf;
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        for (QWidget* w : m_rows[r].widgets) rowOf[w] = r;
    for (int i = 0; i < parameters.Count(); ++i) {
        const ControlDesc& setting = parameters.At(i);
        // Walks from the control, or what shows a hidden holder, up towards the content. The
        // nearest ancestor that is a row widget takes the setting; a setting in no row is left out
        // of every row.
        for (QWidget* w = ShownBy(setting.control); w && w != content; w = w->parentWidget()) {
            if (const auto it = rowOf.find(w); it != rowOf.end()) {
                m_rows[it->second].settings.push_back(&setting);
                break;
            }
        }
    }
    Index();
    // A change of marks matters only while the changed-only filter is on, so only then is Apply()
    // run again.
    if (marks) connect(marks, &ChangeMarks::marksChanged, this, [this] {
        if (m_onlyChanged) Apply();
    });
}

void SettingsFinder::Collect(QLayout* layout, int section) {
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) return CollectGrid(grid, section);
    // All direct widgets of a box layout share one group, while each nested layout gets a group of
    // its own.
    const int group = m_groups++;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* w = item->widget()) AddRow(section, group, {w});
        else if (QLayout* inner = item->layout()) Collect(inner, section);
    }
}

void SettingsFinder::CollectGrid(QGridLayout* grid, int section) {
    m_grids.push_back(grid);
    const int group = m_groups++;
    // Lines that an item spans belong together: one row of the page.
    const int lines = grid->rowCount();
    std::vector<int> first(static_cast<std::size_t>(lines));
    std::iota(first.begin(), first.end(), 0);
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        for (int r = row + 1; r < std::min(lines, row + rowSpan); ++r)
            first[static_cast<std::size_t>(r)] = first[static_cast<std::size_t>(row)];
    }
    // The ordered map hands rows to AddRow top to bottom, and Apply's test of what comes before or
    // after a heading relies on that order.
    std::map<int, std::vector<QWidget*>> rows;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        std::vector<QWidget*>& widgets = rows[first[static_cast<std::size_t>(row)]];
        QLayoutItem* item = grid->itemAt(i);
        if (QWidget* w = item->widget()) widgets.push_back(w);
        else if (QLayout* inner = item->layout()) WidgetsOf(inner, widgets);
    }
    for (auto& [line, widgets] : rows)
        if (!widgets.empty()) AddRow(section, group, std::move(widgets));
}

void SettingsFinder::AddRow(int section, int group, std::vector<QWidget*> widgets) {
    // The settings and text of the row stay empty here; the constructor's mapping and Index() fill
    // them in.
    m_rows.push_back({m_sections[static_cast<std::size_t>(section)].widget, group, std::move(widgets), {}, {}});
}

void SettingsFinder::Index() {
    for (Section& section : m_sections)
        section.heading = section.headingLabel ? Fold(CaptionsOf(section.headingLabel)) : QString();
    for (Row& row : m_rows) {
        QString text;
        for (QWidget* w : row.widgets) text += CaptionsOf(w);
        for (const ControlDesc* setting : row.settings)
            text += setting->control->objectName() + QLatin1Char('\n') + setting->key + QLatin1Char('\n');
        row.text = Fold(text);
    }
}

// Every section gives a part, even one without settings, with its settings in row order.
std::vector<SettingsFinder::Part> SettingsFinder::Outline() const {
    std::vector<Part> parts;
    for (const Section& section : m_sections) {
        Part part{section.headingLabel ? pagekit::CaptionText(section.headingLabel) : QString(), {}};
        for (const Row& row : m_rows)
            if (row.section == section.widget)
                part.settings.insert(part.settings.end(), row.settings.begin(), row.settings.end());
        parts.push_back(std::move(part));
    }
    return parts;
}

void SettingsFinder::SetText(const QString& text) {
    // Trimming and folding before the compare means a change in case or edge spaces neither
    // re-indexes nor re-applies.
    const QString folded = Fold(text.trimmed());
    if (folded == m_text) return;
    m_text = folded;
    Apply();
}

void SettingsFinder::SetOnlyChanged(bool on) {
    if (on == m_onlyChanged) return;
    m_onlyChanged = on;
    Apply();
}

void SettingsFinder::Refresh() {
    Index();
    Apply();
}

int SettingsFinder::ShownRows() const {
    int shown = 0;
    // Heading and rule rows do not count, and neither does a row in a hidden section.
    for (const Row& row : m_rows)
        if (!row.settings.empty() && std::none_of(row.widgets.begin(), row.widgets.end(), pagekit::SearchHidden) &&
            !pagekit::SearchHidden(row.section))
            ++shown;
    return shown;
}

void SettingsFinder::Apply() {
    const bool narrowed = Narrowed();
    // Every word of the search, in any order ("phone 3", "sms alarm"): each
    // may stand in the row's own captions, names and keys, in a caption of
    // its grid (a heading, a column's title) or in its section's heading, so
    // a heading that holds the search shows its whole section or grid.
    const QStringList words = m_text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Rows without settings (headings, column titles, rules) lend their text to their whole group.
    // So a word found in a grid's column title matches every row of that grid.
    std::map<const QWidget*, QString> headings;
    for (const Section& section : m_sections) headings[section.widget] = section.heading;
    std::map<int, QString> groupTexts;
    for (const Row& row : m_rows)
        if (row.settings.empty()) groupTexts[row.group] += row.text + QLatin1Char(' ');
    const auto found = [&](const Row& row) {
        return std::all_of(words.begin(), words.end(), [&](const QString& word) {
            return row.text.contains(word) || groupTexts[row.group].contains(word) ||
                   headings[row.section].contains(word);
        });
    };

    // Rows without settings start shown, and they stay shown unless the page is narrowed.
    std::vector<bool> shown(m_rows.size(), true);
    std::set<const QWidget*> shownSections;
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const Row& row = m_rows[r];
        if (row.settings.empty()) continue;
        const bool text = found(row);
        const bool changed = !m_onlyChanged || std::any_of(row.settings.begin(), row.settings.end(),
                                                            [this](const ControlDesc* s) {
                                                                return m_marks && m_marks->IsMarked(s->control);
                                                            });
        shown[r] = text && changed;
        if (shown[r]) {
            shownSections.insert(row.section);
        }
    }
    // A heading goes with the rows beneath it, a rule between rows with the
    // rows on both sides.
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        if (!m_rows[r].settings.empty() || !narrowed) continue;
        bool before = false, rowsBefore = false, after = false;
        for (std::size_t o = 0; o < m_rows.size(); ++o) {
            if (o == r || m_rows[o].group != m_rows[r].group || m_rows[o].settings.empty()) continue;
            if (o < r) {
                rowsBefore = true;
                before = before || shown[o];
            } else {
                after = after || shown[o];
            }
        }
        // Shown only if a row of the same group after it is shown, and either a row before it is
        // shown or none comes before. A top heading then needs one shown row below it, and a rule
        // needs shown rows on both sides.
        shown[r] = after && (before || !rowsBefore);
    }

    // Updates are paused so the many hide and show calls lead to one repaint.
    m_content->setUpdatesEnabled(false);
    // Columns are held before anything is hidden, so their widths are taken from the full layout.
    HoldColumns(narrowed);
    for (std::size_t r = 0; r < m_rows.size(); ++r)
        for (QWidget* w : m_rows[r].widgets) SetShown(w, shown[r]);
    // When narrowed, a section stays only if one of its rows matched.
    for (const Section& section : m_sections) SetShown(section.widget, !narrowed || shownSections.count(section.widget));
    CloseEmptyLines();
    m_content->setUpdatesEnabled(true);
    emit applied();
}

void SettingsFinder::SetShown(QWidget* widget, bool shown) {
    // Only what the search hid comes back: the page hides some things itself.
    if (!shown && !widget->isHidden()) SetSearchHidden(widget, true);
    else if (shown && pagekit::SearchHidden(widget)) SetSearchHidden(widget, false);
}

void SettingsFinder::CloseEmptyLines() {
    // A line kept tall for what the search hid would leave a gap.
    for (QGridLayout* grid : m_grids) {
        auto& heights = m_lineHeights[grid];
        // The page's own line minimums are saved on the first call and restored whenever a line
        // holds a visible item again. A widget the page hid itself still keeps its line.
        if (heights.empty())
            for (int r = 0; r < grid->rowCount(); ++r) heights.push_back(grid->rowMinimumHeight(r));
        std::vector<bool> empty(heights.size(), true);
        for (int i = 0; i < grid->count(); ++i) {
            QWidget* w = grid->itemAt(i)->widget();
            if (w && pagekit::SearchHidden(w)) continue;
            int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            for (int r = row; r < row + rowSpan && r < static_cast<int>(empty.size()); ++r)
                empty[static_cast<std::size_t>(r)] = false;
        }
        for (std::size_t r = 0; r < heights.size(); ++r) {
            const int height = empty[r] ? 0 : heights[r];
            if (grid->rowMinimumHeight(static_cast<int>(r)) != height) grid->setRowMinimumHeight(static_cast<int>(r), height);
        }
    }
}

// On the first narrowed Apply, each non-stretching column's minimum is raised to the current width
// of its line-0 cell, so columns keep their widths as rows vanish. Grids not yet laid out are
// skipped. Leaving narrowed mode restores the saved minimums, and m_holding stops a second save.
void SettingsFinder::HoldColumns(bool hold) {
    if (hold && !m_holding) {
        m_holding = true;
        for (QGridLayout* grid : m_grids) {
            if (grid->rowCount() == 0 || !grid->geometry().isValid()) continue;
            std::vector<int>& was = m_heldColumns[grid];
            for (int c = 0; c < grid->columnCount(); ++c) {
                was.push_back(grid->columnMinimumWidth(c));
                // A stretching column gives way to the window, as before.
                if (grid->columnStretch(c) == 0)
                    grid->setColumnMinimumWidth(c, std::max(was.back(), grid->cellRect(0, c).width()));
            }
        }
    } else if (!hold && m_holding) {
        m_holding = false;
        for (auto& [grid, was] : m_heldColumns)
            for (int c = 0; c < static_cast<int>(was.size()); ++c)
                grid->setColumnMinimumWidth(c, was[static_cast<std::size_t>(c)]);
        m_heldColumns.clear();
    }
}

}  // namespace varnex
