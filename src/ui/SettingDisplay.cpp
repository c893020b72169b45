#include "ui/SettingDisplay.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStringList>
#include <cstring>

#include "ui/PageKit.h"
#include "ui/RadioGroup.h"

namespace varnex {
namespace {

using pagekit::CaptionText;

bool IsClass(const QObject* object, const char* name) {
    return std::strcmp(object->metaObject()->className(), name) == 0;
}

// The grid that places the widget, directly or in a nested layout.
QGridLayout* GridOf(QLayout* layout, const QWidget* widget, int* row, int* column) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget) {
            auto* grid = qobject_cast<QGridLayout*>(layout);
            if (!grid) return nullptr;
            int rowSpan = 1, columnSpan = 1;
            grid->getItemPosition(i, row, column, &rowSpan, &columnSpan);
            return grid;
        }
        if (QLayout* inner = item->layout())
            if (QGridLayout* grid = GridOf(inner, widget, row, column)) return grid;
    }
    return nullptr;
}

// The words of a grid cell: a label, or the labels of a layout stacked there.
QString CellText(QLayoutItem* item) {
    if (!item) return {};
    if (QWidget* w = item->widget()) return qobject_cast<QLabel*>(w) ? CaptionText(w) : QString();
    QStringList words;
    if (QLayout* inner = item->layout())
        for (int i = 0; i < inner->count(); ++i)
            if (QWidget* w = inner->itemAt(i)->widget(); w && qobject_cast<QLabel*>(w)) words << CaptionText(w);
    return words.join(QLatin1Char(' ')).simplified();
}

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

}  // namespace

QString SettingCaption(const ControlDesc& setting) {
    QWidget* shown = pagekit::ShownBy(setting.control);
    QStringList parts;
    for (QWidget* w = shown->parentWidget(); w; w = w->parentWidget())
        if (auto* box = qobject_cast<QGroupBox*>(w); box && !CaptionText(box).isEmpty())
            parts.prepend(CaptionText(box));
    int row = 0, column = 0;
    QGridLayout* grid = shown->parentWidget() ? GridOf(shown->parentWidget()->layout(), shown, &row, &column) : nullptr;
    if (grid) {
        if (column > 0) {
            QLayoutItem* first = grid->itemAtPosition(row, 0);
            if (first && first->widget() != shown) parts << CellText(first);
        }
        if (row > 0) parts << CellText(grid->itemAtPosition(0, column));
    }
    else if (shown->parentWidget()) {
        // In a row of its own: the caption just before it, as a spin edit
        // after its radio button.
        if (QWidget* before = CaptionBefore(shown->parentWidget()->layout(), shown)) parts << CaptionText(before);
    }
    if (qobject_cast<QAbstractButton*>(shown) || qobject_cast<QGroupBox*>(shown)) parts << CaptionText(shown);
    parts.removeAll(QString());
    parts.removeDuplicates();
    return parts.isEmpty() ? setting.control->objectName() : parts.join(QStringLiteral(" \u203A "));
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
