/*
 * Implements a spin box whose line-edit text is never checked or corrected: validate accepts
 * anything and fixup changes nothing, so only stepping keeps to the range. ParseInt decides
 * everywhere what counts as a number. Each text change is forwarded as textChanged and reported
 * through access::TellValue. The first constructor installs a factory that gives each SpinEdit an
 * accessible interface exposing its number, range, step, arrow actions and text.
 */
#include "widgets/SpinEdit.h"

#include <QAccessibleWidget>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

#include "widgets/AccessibleEvents.h"

namespace varnex {

namespace {
// True only when the whole text is an integer that fits a long long, with no blanks around it: "5"
// passes, " 5" and "" fail. The value is written either way.
bool ParseInt(const QString& text, long long& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    // toLongLong skips surrounding blanks; a value with blanks is not a number here.
    return ok && text.trimmed().size() == text.size();
}
// What assistive technology reads of a spin edit: its number, range and step
// (the toolkit's own reading asks properties we do not have, and finds 0),
// Increase and Decrease as the arrows do them, and its text as a text.
class SpinEditAccessible : public QAccessibleWidget, public QAccessibleValueInterface, public QAccessibleTextInterface {
public:
    // The widget reports the SpinBox role.
    explicit SpinEditAccessible(SpinEdit* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

    SpinEdit* spin() const { return static_cast<SpinEdit*>(widget()); }
    // The line edit is looked up among the spin box's children each time it is needed.
    QLineEdit* edit() const { return spin()->findChild<QLineEdit*>(); }

    // Both extra interfaces are answered by this object itself; any other type is left to the base
    // class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        // The Value text is the raw text, so a reader hears what is shown even when it is not a
        // number.
        if (kind == QAccessible::Value) return spin()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Editable and read-only are both taken from isReadOnly, replacing whatever the base class
        // reports.
        state.editable = !spin()->isReadOnly();
        state.readOnly = spin()->isReadOnly();
        return state;
    }

    // A text that is not a number (as a file may bring) has no value.
    QVariant currentValue() const override {
        long long value = 0;
        // For example, "abc" or " 7" give an empty QVariant.
        return ParseInt(spin()->text(), value) ? QVariant(value) : QVariant();
    }
    void setCurrentValue(const QVariant& value) override {
        bool ok = false;
        const long long number = value.toLongLong(&ok);
        // The number goes through setText and is not clamped, so 500 with a maximum of 99 shows
        // "500". A value that is not a number, or a read-only spin edit, is left alone.
        if (ok && !spin()->isReadOnly()) spin()->setText(QString::number(number));
    }
    // Range and step are the widget's own members, not those of QAbstractSpinBox.
    QVariant maximumValue() const override { return spin()->maximum(); }
    QVariant minimumValue() const override { return spin()->minimum(); }
    QVariant minimumStepSize() const override { return spin()->singleStep(); }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The arrow actions are offered under the same conditions that doAction checks.
        if (spin()->isEnabled() && !spin()->isReadOnly()) names << increaseAction() << decreaseAction();
        return names;
    }
    void doAction(const QString& name) override {
        if (!spin()->isEnabled() || spin()->isReadOnly()) return;
        // stepUp and stepDown both end in stepBy, which clamps to the range.
        if (name == increaseAction()) spin()->stepUp();
        else if (name == decreaseAction()) spin()->stepDown();
        else QAccessibleWidget::doAction(name);
    }

    // The text, read through the edit inside.
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // A line edit has only one selection, so index 0 is the only one; its end is the start
        // plus the selected length.
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = *start + int(edit()->selectedText().size());
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        if (index == 0) edit()->deselect();
    }
    void setSelection(int index, int start, int end) override {
        // QLineEdit::setSelection takes a start and a length, so the end is turned into a length.
        if (index == 0) edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    // The text argument is an end offset, turned into a length for mid.
    QString text(int start, int end) const override { return spin()->text().mid(start, end - start); }
    int characterCount() const override { return int(spin()->text().size()); }
    // No character geometry is given: empty rectangles, no offset at a point, and no scrolling.
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // No attributes; the range given back is empty at the offset.
    QString attributes(int offset, int* start, int* end) const override {
        *start = *end = offset;
        return QString();
    }
};

// Answers only for the exact SpinEdit class name and returns nullptr for anything else.
QAccessibleInterface* SpinEditFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(SpinEdit::kClassName) && object && object->isWidgetType())
        return new SpinEditAccessible(static_cast<SpinEdit*>(object));
    return nullptr;
}

}  // namespace

SpinEdit::SpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    // The static is initialised once, so the factory is installed once however many spin edits are
    // created.
    static const bool installed = [] {
        QAccessible::installFactory(SpinEditFactory);
        return true;
    }();
    (void)installed;
    // Forward the editor's own signal: it fires for programmatic changes too and
    // stays quiet when the text is set to what it already is.
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::textChanged);
    // The value told is a long long when the text is a number and the text itself otherwise: "42"
    // gives 42, while "4x" gives "4x".
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
        long long value = 0;
        access::TellValue(this, ParseInt(text(), value) ? QVariant(value) : QVariant(text()));
    });
}

QString SpinEdit::text() const { return lineEdit()->text(); }

void SpinEdit::setText(const QString& text) {
    // Repaints the widget, whose arrows are drawn from stepEnabled for the new text.
    lineEdit()->setText(text);
    update();
}

void SpinEdit::setRange(int minimum, int maximum) {
    m_minimum = minimum;
    // A maximum below the minimum is raised to it, so setRange(10, 5) gives 10..10.
    m_maximum = std::max(minimum, maximum);
    // The size hint depends on the range, so layouts are told to ask again.
    updateGeometry();
}

QSize SpinEdit::sizeHint() const {
    ensurePolished();
    const QFontMetrics fm(fontMetrics());
    // The wider of the two limits as drawn sets the width; for -100..99 that is "-100".
    int width = std::max(fm.horizontalAdvance(QString::number(m_minimum)),
                         fm.horizontalAdvance(QString::number(m_maximum)));
    // Room for one more digit and the cursor, as the stock spin boxes leave.
    width += fm.horizontalAdvance(QLatin1Char('0')) + 2;
    // The style adds the frame and the arrow buttons around the content size.
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(width, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

// The minimum is the full hint, so a layout never shrinks the edit below its widest number.
QSize SpinEdit::minimumSizeHint() const { return sizeHint(); }

void SpinEdit::stepBy(int steps) {
    long long value = 0;
    // Stepping from a non-number starts at the bottom of the range.
    if (!ParseInt(text(), value)) value = m_minimum;
    // The step count is multiplied in long long, so a large count times the step does not overflow
    // int.
    value += static_cast<long long>(steps) * m_step;
    // An out-of-range text is pulled back into range: "500" with maximum 99 becomes "99" after a
    // step up.
    value = std::clamp<long long>(value, m_minimum, m_maximum);
    setText(QString::number(value));
}

// Read-only enables no arrow. A non-number enables both, since stepBy starts it from the minimum.
// A number enables up below the maximum and down above the minimum, so 99 of 0..99 and 500 both
// allow only down.
QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    if (isReadOnly()) return StepNone;
    long long value = 0;
    if (!ParseInt(text(), value)) return StepUpEnabled | StepDownEnabled;
    StepEnabled result = StepNone;
    if (value < m_maximum) result |= StepUpEnabled;
    if (value > m_minimum) result |= StepDownEnabled;
    return result;
}

// Every input is acceptable, so the edit keeps whatever is typed or set.
QValidator::State SpinEdit::validate(QString&, int&) const { return QValidator::Acceptable; }

// The input is left as it is.
void SpinEdit::fixup(QString&) const {}

}  // namespace varnex
