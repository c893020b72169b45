#pragma once
#include <QObject>
#include <QString>
#include <map>
#include <vector>

#include "params/ControlDesc.h"

class QGridLayout;
class QLayout;
class QTableWidget;
class QWidget;

namespace varnex {

class ChangeMarks;

// Narrows the settings page to the sections and rows that match a search
// text, and optionally to the rows holding a changed setting. A row is the
// page's natural unit: a grid line (a phone number with its acknowledgement
// list, a notification with its boxes and SMS text), or a box of its own (one
// relay). Rows are only hidden: every control keeps its value, and a read or
// write still covers every setting. Column widths are held while the page is
// narrowed, so what stays does not move sideways.
class SettingsFinder : public QObject {
    Q_OBJECT
public:
    // `content` holds one section widget per item of its layout.
    SettingsFinder(QWidget* content, const ControlDescList& parameters, const ChangeMarks* marks);

    void SetText(const QString& text);
    void SetOnlyChanged(bool on);
    // Again, with the captions as they read now (after a language change).
    void Refresh();

    // Rows that hold a setting and are shown.
    int ShownRows() const;
    bool Narrowed() const { return !m_text.isEmpty() || m_onlyChanged; }

    // The page's sections in order, each with its heading (empty where it
    // has none) and its settings in the order of its rows.
    struct Part {
        QString heading;
        std::vector<const ControlDesc*> settings;
    };
    std::vector<Part> Outline() const;

    // Lower case without diacritics, so "riaszt" finds "Riasztás".
    static QString Fold(const QString& text);
    // Hides the rows of a table in which no cell holds the text, folded as
    // the finder folds; an empty text shows them all.
    static void FilterRows(QTableWidget* table, const QString& text);

signals:
    void applied();

private:
    struct Row {
        QWidget* section;
        int group;                         // rows of one grid or box layout
        std::vector<QWidget*> widgets;     // hidden and shown together
        std::vector<const ControlDesc*> settings;
        QString text;                      // folded captions, names and keys
    };
    struct Section {
        QWidget* widget;
        QString heading;                   // folded
        QWidget* headingLabel;
    };
    void Collect(QLayout* layout, int section);
    void CollectGrid(QGridLayout* grid, int section);
    void AddRow(int section, int group, std::vector<QWidget*> widgets);
    void Index();
    void Apply();
    void HoldColumns(bool hold);
    void CloseEmptyLines();
    static void SetShown(QWidget* widget, bool shown);

    QWidget* m_content;
    const ControlDescList& m_parameters;
    const ChangeMarks* m_marks;
    std::vector<Section> m_sections;
    std::vector<Row> m_rows;
    std::vector<QGridLayout*> m_grids;
    int m_groups = 0;
    // Column minimum widths as they were before the page was narrowed.
    std::map<QGridLayout*, std::vector<int>> m_heldColumns;
    // Line minimum heights of the whole page.
    std::map<QGridLayout*, std::vector<int>> m_lineHeights;
    bool m_holding = false;
    QString m_text;  // folded
    bool m_onlyChanged = false;
};

}  // namespace varnex
