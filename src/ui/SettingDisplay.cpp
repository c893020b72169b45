#include "ui/SettingDisplay.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <cstring>
#include <utility>

#include "ui/PageKit.h"
#include "widgets/RadioGroup.h"

namespace varnex {
namespace {

using pagekit::CaptionText;

bool IsClass(const QObject* object, const char* name) {
    return std::strcmp(object->metaObject()->className(), name) == 0;
}

// Where a widget sits in a grid.
struct Cell {
    QGridLayout* grid = nullptr;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
};

// The grid that places the widget, directly or in a nested layout.
Cell GridCellOf(QLayout* layout, const QWidget* widget) {
    if (!layout) return {};
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            Cell cell;
            cell.grid = qobject_cast<QGridLayout*>(layout);
            if (cell.grid) cell.grid->getItemPosition(i, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
            return cell;
        }
        if (QLayout* inner = item->layout())
            if (Cell cell = GridCellOf(inner, widget); cell.grid) return cell;
    }
    return {};
}

// The first and the last column an item of the grid covers.
std::pair<int, int> ColumnsOf(QGridLayout* grid, QLayoutItem* item) {
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
    return {column, column + columnSpan - 1};
}

// The lines of a grid cell: a label, or the labels of a layout stacked there.
QStringList CellLines(QLayoutItem* item) {
    if (!item) return {};
    QStringList lines;
    if (QWidget* w = item->widget()) {
        if (qobject_cast<QLabel*>(w)) lines << CaptionText(w);
    } else if (QLayout* inner = item->layout()) {
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget* w = inner->itemAt(i)->widget(); w && qobject_cast<QLabel*>(w)) lines << CaptionText(w);
    }
    lines.removeAll(QString());
    return lines;
}

// The words of a grid cell, its lines run together.
QString CellText(QLayoutItem* item) { return CellLines(item).join(QLatin1Char(' ')).simplified(); }

// The label or button with a caption placed just before the widget in a box
// layout, if any.
QWidget* CaptionBefore(QLayout* layout, const QWidget* widget) {
    if (!layout) return nullptr;
    QWidget* previous = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) return previous;
        if (QLayout* inner = item->layout()) {
            if (QWidget* found = CaptionBefore(inner, widget)) return found;
        }
        if (QWidget* w = item->widget())
            previous = (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) ? w : nullptr;
    }
    return nullptr;
}

// The caption a widget carries itself: a button's text, a box's title.
QString OwnCaption(const QWidget* widget) {
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QGroupBox*>(widget))
        return CaptionText(widget);
    return {};
}

// The words that name a widget without a caption of its own by where it sits.
QStringList PlaceCaptions(const QWidget* shown) {
    QWidget* parent = shown->parentWidget();
    if (!parent) return {};
    const Cell cell = GridCellOf(parent->layout(), shown);
    if (!cell.grid) {
        // In a row of its own: the caption just before it, as a spin edit
        // after its radio button.
        if (QWidget* before = CaptionBefore(parent->layout(), shown)) return {CaptionText(before)};
        return {};
    }
    QGridLayout* grid = cell.grid;
    QStringList words;
    // A table's row label stands in its first column, its column headings in
    // its first row. A control in the first column whose label stands to its
    // right (the sensor's box under the inputs' table) is named by that label
    // alone: the heading above it heads the other rows. A control over
    // several rows has no one row label.
    QString rowLabel;
    bool labelLeads = false;
    if (cell.column > 0) {
        rowLabel = CellText(grid->itemAtPosition(cell.row, 0));
        labelLeads = !rowLabel.isEmpty();
    }
    if (rowLabel.isEmpty() && cell.rowSpan == 1)
        for (int column = cell.column + cell.columnSpan; column < grid->columnCount() && rowLabel.isEmpty(); ++column)
            rowLabel = CellText(grid->itemAtPosition(cell.row, column));
    words << rowLabel;
    if (cell.row > 0 && (labelLeads || rowLabel.isEmpty())) {
        // Only a heading that starts over this column heads it.
        if (QLayoutItem* head = grid->itemAtPosition(0, cell.column);
            head && ColumnsOf(grid, head).first == cell.column)
            words << CellText(head);
    }
    words.removeAll(QString());
    if (!words.isEmpty()) return words;
    // Nothing in its row or column names it: it belongs to the caption above
    // that its block is indented under, as the choices under their radio
    // button.
    for (int row = cell.row - 1; row >= 0; --row)
        for (int column = 0; column < cell.column; ++column) {
            QLayoutItem* item = grid->itemAtPosition(row, column);
            QWidget* w = item ? item->widget() : nullptr;
            if (!w || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
            if (ColumnsOf(grid, item).second >= cell.column && !CaptionText(w).isEmpty()) return {CaptionText(w)};
        }
    return {};
}

}  // namespace

QString SettingCaption(const ControlDesc& setting) {
    // A hidden holder is named as what shows it.
    QWidget* shown = pagekit::ShownBy(setting.control);
    QStringList parts;
    for (QWidget* w = shown->parentWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(w); box && !CaptionText(box).isEmpty())
            parts.prepend(CaptionText(box));
    // A control with a caption of its own is named by it, never by a
    // neighbour's: the check boxes of a column stand one under another.
    const QString own = OwnCaption(shown);
    if (own.isEmpty()) parts << PlaceCaptions(shown);
    parts << own;
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.isEmpty() ? setting.control->objectName() : parts.join(QStringLiteral(" \u203A "));
}

QString OwnCaptionOf(const ControlDesc& setting) { return OwnCaption(pagekit::ShownBy(setting.control)); }

GridPlace GridPlaceOf(const ControlDesc& setting) {
    const QWidget* shown = pagekit::ShownBy(setting.control);
    QWidget* parent = shown->parentWidget();
    if (!parent) return {};
    const Cell cell = GridCellOf(parent->layout(), shown);
    return {cell.grid, cell.row, cell.column};
}

QString GridCellText(QGridLayout* grid, int row, int column) { return CellText(grid->itemAtPosition(row, column)); }
QStringList GridCellLines(QGridLayout* grid, int row, int column) {
    return CellLines(grid->itemAtPosition(row, column));
}

QString DisplayValue(const QWidget* control, const QString& value) {
    if (const QString caption = pagekit::CodeCaption(control, value); !caption.isEmpty()) return caption;
    bool ok = false;
    const int index = value.toInt(&ok);
    if (IsClass(control, "QCheckBox")) return value == QLatin1String("0") ? QStringLiteral("\u2610") : QStringLiteral("\u2611");
    if (IsClass(control, "QComboBox")) {
        auto* combo = static_cast<const QComboBox*>(control);
        if (ok && index >= 0 && index < combo->count()) return combo->itemText(index);
        return ok && index == -1 ? QString() : value;
    }
    if (IsClass(control, RadioGroup::kClassName)) {
        const QStringList items = static_cast<const RadioGroup*>(control)->items();
        if (ok && index >= 0 && index < items.size()) return items.at(index);
        return ok && index == -1 ? QString() : value;
    }
    if (const QString unit = pagekit::UnitOf(control); !unit.isEmpty() && ok) return value + QLatin1Char(' ') + unit;
    return value;
}

}  // namespace varnex
