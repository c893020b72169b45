/*
 * Shared helpers for the page builders. CatalogueControls creates one widget per catalogue entry
 * up front and hands each out once by name, so a layout that names an unknown control or places
 * one twice stops the program at once. Per-widget facts (the search-hidden flag, codes with their
 * captions, a unit) live as dynamic Qt properties on the widget itself, so no side table has to be
 * kept in step. Event filters installed once shape later behaviour: WheelGuard sends wheel
 * scrolling to the page, and FirstColumns works out a shared first-column width again whenever a
 * grid's widget asks for a new layout. TabInLayoutOrder walks tab pages, scroll areas, splitters
 * and layouts in row and column order to chain the tab order.
 */
#include "ui/PageKit.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "params/Catalogue.h"
#include "params/ControlDesc.h"
#include "params/ControlNotes.h"

namespace varnex::pagekit {

CatalogueControls::CatalogueControls(QWidget* parent) {
    for (const ParamDef& def : ParameterCatalogue()) {
        QWidget* control = CreateCatalogueControl(def, parent);
        // The hash is keyed by object name; a second entry with the same name replaces the first,
        // and only the last one can be taken.
        m_controls.insert(control->objectName(), control);
    }
}

// The checks run in order: unknown name, then second placement, then class. The class is compared
// by exact meta-object class name, not by inheritance, so a control whose meta-object names a
// subclass of T aborts.
QWidget* CatalogueControls::TakeChecked(const QString& name, const char* className) {
    QWidget* control = m_controls.value(name);
    if (!control) qFatal("settings layout names %s, which the catalogue lacks", qPrintable(name));
    if (m_placed.contains(name)) qFatal("settings layout places %s twice", qPrintable(name));
    if (className && std::strcmp(control->metaObject()->className(), className) != 0)
        qFatal("catalogue control %s is not a %s", qPrintable(name), className);
    // The name is marked only after every check has passed.
    m_placed.insert(name);
    return control;
}

QWidget* CatalogueControls::Take(const QString& name) { return TakeChecked(name, nullptr); }

QWidget* CatalogueControls::TakeHidden(const QString& name, QWidget* shownBy) {
    QWidget* holder = Take(name);
    holder->hide();
    SetShownBy(holder, shownBy);
    return holder;
}

namespace {
constexpr const char* kSearchHidden = "varnexSearchHidden";
}  // namespace

// The flag is kept apart from visibility, so FirstColumns can tell a widget hidden by a search
// from one hidden for any other reason.
void SetSearchHidden(QWidget* widget, bool hidden) {
    widget->setProperty(kSearchHidden, hidden);
    widget->setVisible(!hidden);
}

bool SearchHidden(const QWidget* widget) { return widget->property(kSearchHidden).toBool(); }

namespace {
constexpr const char* kCodes = "varnexCodes";
constexpr const char* kCodeCaptions = "varnexCodeCaptions";
constexpr const char* kUnit = "varnexUnit";
}  // namespace

// Codes and captions are matched by index: codes[i] reads as captions[i]. The captions are stored
// as QObject pointers, so their text is read when it is asked for, not now.
void ShowCodesAs(QWidget* holder, const QStringList& codes, const QList<QWidget*>& captions) {
    QVariantList list;
    for (QWidget* caption : captions) list.append(QVariant::fromValue(static_cast<QObject*>(caption)));
    holder->setProperty(kCodes, codes);
    holder->setProperty(kCodeCaptions, list);
}

// Example: codes {"A","B"} with one caption. "B" has index 1, which is not below size 1, so the
// result is empty; an unknown code gives index −1 and is empty too.
QString CodeCaption(const QWidget* holder, const QString& code) {
    const qsizetype index = holder->property(kCodes).toStringList().indexOf(code);
    const QVariantList captions = holder->property(kCodeCaptions).toList();
    if (index < 0 || index >= captions.size()) return {};
    return CaptionText(qobject_cast<QWidget*>(captions.at(index).value<QObject*>()));
}

void SetUnit(QWidget* control, const QString& unit) { control->setProperty(kUnit, unit); }
QString UnitOf(const QWidget* control) { return control->property(kUnit).toString(); }

// Example: "&Max. temp.::" loses the ampersand and both trailing colons, giving "Max. temp.". A
// widget that is neither label, button nor group box gives an empty string.
QString CaptionText(const QWidget* widget) {
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    else if (auto* box = qobject_cast<const QGroupBox*>(widget)) text = box->title();
    text.remove(QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':'))) text.chop(1);
    return text.trimmed();
}

QWidget* ShownBy(QWidget* control) { return varnex::ShownBy(control); }

// Sorted, so the report comes out the same whatever order the hash holds its names in.
QStringList CatalogueControls::Unplaced() const {
    QStringList names;
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it)
        if (!m_placed.contains(it.key())) names.append(it.key());
    names.sort();
    return names;
}

// Each factory pairs construction with an object name. The parent is optional because adding the
// widget to a layout on a widget reparents it.
QLabel* Label(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QCheckBox* CheckBox(const QString& name, const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QRadioButton* Radio(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QRadioButton(text, parent);
    button->setObjectName(name);
    return button;
}

QGroupBox* GroupBox(const QString& name, const QString& title, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setObjectName(name);
    return box;
}

QPushButton* Button(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

void MakeHeading(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    // The heading is one tenth larger than the label's font; for example, 9 pt becomes 9.9 pt.
    font.setPointSizeF(font.pointSizeF() * 1.1);
    label->setFont(font);
}

QFrame* Section(QLabel* header, QLayout* body, Frame framed) {
    auto* frame = new QFrame;
    // A framed section gets kSectionSpacing on every side. A bare one gets no horizontal margin
    // but keeps the same vertical spacing.
    const int margin = framed == Frame::Framed ? kSectionSpacing : 0;
    if (framed == Frame::Framed) {
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Plain);
    }
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(margin, kSectionSpacing, margin, kSectionSpacing);
    column->setSpacing(kSectionSpacing);
    if (header) {
        MakeHeading(header);
        // Headings line up whether or not their section has a frame.
        if (framed == Frame::Bare) header->setContentsMargins(kSectionSpacing + frame->lineWidth(), 0, 0, 0);
        column->addWidget(header);
    }
    column->addLayout(body);
    return frame;
}

void ReserveDegreeWidth(QLabel* label) {
    const QFontMetrics fm(label->font());
    // The sample "-32 °C" plus 4 pixels sets the minimum width, so shorter readings do not shrink
    // the label.
    label->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("-32 \u00B0C")) + 4);
}

namespace {

class WheelGuard : public QObject {
public:
    using QObject::QObject;

protected:
    // Only wheel events over an unfocused control are stopped, so its value stays unchanged. A
    // focused control, and every other kind of event, passes through.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->hasFocus()) return false;
        // Ignored and filtered: the event travels on to the scroll area.
        event->ignore();
        return true;
    }
};

template <typename T>
void GuardAll(QWidget* root, WheelGuard* guard) {
    for (T* control : root->findChildren<T*>()) {
        // Strong focus means the wheel cannot give these controls focus; the user has to click or
        // tab to one before the wheel changes it.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
}

// A caption that changes its text asks its container for a new layout; that is
// when the shared width is worked out again.
class FirstColumns : public QObject {
public:
    // The filter goes on each grid's parent widget. Update runs once right away, so the width is
    // set before any event arrives.
    FirstColumns(const QList<QGridLayout*>& grids, QObject* parent) : QObject(parent), m_grids(grids) {
        for (QGridLayout* grid : m_grids) grid->parentWidget()->installEventFilter(this);
        Update();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning false lets these events carry on to the widget as usual.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange) Update();
        return false;
    }

private:
    // Takes the widest size hint among the column-0 widgets of all grids. Visible widgets and
    // widgets hidden by a search count; other hidden widgets do not. For example, captions of 80
    // and 120 pixels give both grids a minimum width of 120.
    void Update() {
        int width = 0;
        for (QGridLayout* grid : m_grids)
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, 0);
                    item && item->widget() && (!item->widget()->isHidden() || SearchHidden(item->widget())))
                    width = std::max(width, item->widget()->sizeHint().width());
        // Only a real change: setting the width invalidates, which asks again.
        for (QGridLayout* grid : m_grids)
            if (grid->columnMinimumWidth(0) != width) grid->setColumnMinimumWidth(0, width);
    }

    QList<QGridLayout*> m_grids;
};

}  // namespace

namespace {

// Declared ahead because a widget's layout and a layout's widgets recurse into each other.
void CollectLayout(QLayout* layout, QList<QWidget*>& stops);

void CollectWidget(QWidget* widget, QList<QWidget*>& stops) {
    // The widget itself comes before its children, and only if it accepts focus.
    if (widget->focusPolicy() != Qt::NoFocus) stops.append(widget);
    if (auto* pages = qobject_cast<QTabWidget*>(widget)) {
        for (int i = 0; i < pages->count(); ++i) CollectWidget(pages->widget(i), stops);
    } else if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
        if (scroll->widget()) CollectWidget(scroll->widget(), stops);
    } else if (auto* split = qobject_cast<QSplitter*>(widget)) {
        for (int i = 0; i < split->count(); ++i) CollectWidget(split->widget(i), stops);
    } else if (widget->layout()) {
        // Composite controls (spin edits, combo boxes) have no layout of their own.
        CollectLayout(widget->layout(), stops);
    }
}

// A non-grid layout uses the item index as its row, which keeps insertion order. Grid items are
// sorted by row, then column, so items added at (1,0), (0,1) and (0,0) are visited as (0,0),
// (0,1), (1,0). A spanning item sorts by its top-left cell.
void CollectLayout(QLayout* layout, QList<QWidget*>& stops) {
    struct Placed {
        int row, column;
        QLayoutItem* item;
    };
    QList<Placed> items;
    auto* grid = qobject_cast<QGridLayout*>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = i, column = 0, rowSpan = 1, columnSpan = 1;
        if (grid) grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        items.append({row, column, layout->itemAt(i)});
    }
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    for (const Placed& placed : items) {
        // Spacer items are neither widget nor layout and are skipped.
        if (QWidget* widget = placed.item->widget()) CollectWidget(widget, stops);
        else if (QLayout* inner = placed.item->layout()) CollectLayout(inner, stops);
    }
}

}  // namespace

void TabInLayoutOrder(QWidget* root) {
    QList<QWidget*> stops;
    CollectWidget(root, stops);
    // Each neighbouring pair is chained; with zero or one stop, nothing is set.
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void AlignFirstColumns(const QList<QGridLayout*>& grids) {
    // The helper is parented to the first grid's widget, so it is deleted with that widget. An
    // empty list creates nothing.
    if (!grids.isEmpty()) new FirstColumns(grids, grids.first()->parentWidget());
}

void GuardWheel(QWidget* root) {
    // One guard, owned by root, is shared by all the controls. Only controls that exist under root
    // at this call are guarded.
    auto* guard = new WheelGuard(root);
    GuardAll<QAbstractSpinBox>(root, guard);
    GuardAll<QComboBox>(root, guard);
    GuardAll<QSlider>(root, guard);
}

}  // namespace varnex::pagekit
