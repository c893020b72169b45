/*
 * Converts between catalogue value texts and the state of window controls, choosing the conversion
 * by a widget's exact class name through KindOf. SetControlValue writes a text, GetControlValue
 * reads one back, and ValueAsShownBy predicts that read-back without touching the control. A combo
 * box or slider given an integer it has no place for keeps the text in a dynamic property, and
 * GetControlValue returns it while the control still sits where it was put. KeepHeldValues has to
 * be connected before other watchers, so that a move has dropped the held text before they read.
 * Index texts go through ToIndex, which throws ConversionError before any control is changed.
 */
#include "params/ControlCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <algorithm>
#include <cstring>
#include <string_view>

#include "widgets/RadioGroup.h"
#include "widgets/SpinEdit.h"
#include "lang/Texts.h"

namespace varnex {

// A renamed widget class fails to compile here, instead of quietly matching no row in KindOf and
// being left alone.
static_assert(std::string_view(classname::kSpinEdit) == SpinEdit::kClassName);
static_assert(std::string_view(classname::kRadioGroup) == RadioGroup::kClassName);

// The message is the language text for txtNotAnInteger with the value filled in by arg; the raw
// text is also kept for callers.
ConversionError::ConversionError(const QString& text)
    : std::runtime_error(Text("txtNotAnInteger").arg(text).toStdString()), m_text(text) {}

namespace {

// Other covers a null pointer and any widget whose class name matches no row.
enum class Kind { Label, Edit, SpinEdit, CheckBox, ComboBox, TrackBar, RadioGroup, Other };

Kind KindOf(const QWidget* control) {
    if (!control) return Kind::Other;
    const char* name = control->metaObject()->className();
    const struct {
        const char* name;
        Kind kind;
    } table[] = {
        {classname::kLabel, Kind::Label},         {classname::kEdit, Kind::Edit},
        {classname::kSpinEdit, Kind::SpinEdit},   {classname::kCheckBox, Kind::CheckBox},
        {classname::kComboBox, Kind::ComboBox},   {classname::kTrackBar, Kind::TrackBar},
        {classname::kRadioGroup, Kind::RadioGroup},
    };
    // strcmp compares names exactly, with no inheritance check, so only these classes dispatch.
    for (const auto& row : table)
        if (std::strcmp(name, row.name) == 0) return row.kind;
    return Kind::Other;
}

// Empty text means index/position 0; anything else must be an integer.
int ToIndex(const QString& value) {
    // For example, "" gives 0, "3" gives 3, and "x" throws before the caller changes anything.
    if (value.isEmpty()) return 0;
    int n = 0;
    if (!ParseControlInteger(value, n)) throw ConversionError(value);
    return n;
}

// A list or bar given a number it has no place for keeps the text as it
// came, so that it goes back to the module unchanged and can be shown and
// marked as what it is: the list then selects nothing, the bar stands at the
// end of its range.
constexpr const char* kHeld = "varnexHeldValue";
// The clamped position a held value was given; the held text counts only while the bar stands
// there.
constexpr const char* kHeldAt = "varnexHeldAt";  // a bar's position meanwhile

bool Holds(const QWidget* control) { return control->property(kHeld).isValid(); }
QString Held(const QWidget* control) { return control->property(kHeld).toString(); }

void SetComboValue(QComboBox* combo, const QString& value) {
    const int n = ToIndex(value);
    if (n >= 0 && n < combo->count()) {
        combo->setProperty(kHeld, QVariant());
        combo->setPlaceholderText(QString());
        combo->setCurrentIndex(n);
        return;
    }
    // Setting the same held text again, with nothing selected, changes nothing and emits nothing.
    if (Holds(combo) && Held(combo) == value && combo->currentIndex() == -1) return;
    combo->setProperty(kHeld, value);
    combo->setPlaceholderText(value);
    // setCurrentIndex(-1) on a box already at -1 emits nothing, so watchers would miss a new held
    // text.
    if (combo->currentIndex() != -1) combo->setCurrentIndex(-1);
    // The value changed though the selection did not: say so as a change does.
    else emit combo->currentIndexChanged(-1);
}

// For example, range 0..10 and "25": held "25", held-at 10, position 10, and GetControlValue reads
// "25".
void SetSliderValue(QSlider* slider, const QString& value) {
    const int n = ToIndex(value);
    if (n >= slider->minimum() && n <= slider->maximum()) {
        const bool held = Holds(slider);
        slider->setProperty(kHeld, QVariant());
        // If the bar was holding text at this very position, setValue would not emit, yet the
        // value text changed from the held one to n.
        if (slider->value() != n) slider->setValue(n);
        else if (held) emit slider->valueChanged(n);
        return;
    }
    const int at = std::clamp(n, slider->minimum(), slider->maximum());
    if (Holds(slider) && Held(slider) == value && slider->value() == at) return;
    // Both properties are set before setValue, so the KeepHeldValues handler sees position ==
    // held-at and keeps the text, and later watchers read it.
    slider->setProperty(kHeld, value);
    slider->setProperty(kHeldAt, at);
    if (slider->value() != at) slider->setValue(at);
    else emit slider->valueChanged(at);
}

}  // namespace

// Only sliders need this; any other widget is ignored.
void KeepHeldValues(QWidget* control) {
    auto* slider = qobject_cast<QSlider*>(control);
    if (!slider) return;
    // Moved anywhere else, by the user or a rule, the bar's value is its position.
    QObject::connect(slider, &QSlider::valueChanged, slider, [slider](int position) {
        // For example, held "25" at 10; the user drags to 9, the held text is dropped, and the bar
        // then reads "9".
        if (Holds(slider) && position != slider->property(kHeldAt).toInt()) slider->setProperty(kHeld, QVariant());
    });
}

// Labels and unknown widgets get no connection. The casts are sound because KindOf matched the
// exact class. The textChanged and toggled signals fire for programmatic changes too.
void OnValueChanged(QWidget* control, QObject* context, const std::function<void()>& changed) {
    switch (KindOf(control)) {
        case Kind::Label: break;
        case Kind::Edit:
            QObject::connect(static_cast<QLineEdit*>(control), &QLineEdit::textChanged, context, changed);
            break;
        case Kind::SpinEdit:
            QObject::connect(static_cast<SpinEdit*>(control), &SpinEdit::textChanged, context, changed);
            break;
        case Kind::CheckBox:
            QObject::connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, context, changed);
            break;
        case Kind::ComboBox:
            QObject::connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, context, changed);
            break;
        case Kind::TrackBar:
            QObject::connect(static_cast<QSlider*>(control), &QSlider::valueChanged, context, changed);
            break;
        case Kind::RadioGroup:
            QObject::connect(static_cast<RadioGroup*>(control), &RadioGroup::itemIndexChanged, context, changed);
            break;
        case Kind::Other: break;
    }
}

// The character scan admits only an optional sign followed by digits, so blanks and other forms
// are rejected before toInt runs. For example, "+7" gives 7, while "-", " 7" and "99999999999"
// give false.
bool ParseControlInteger(const QString& text, int& value) {
    if (text.isEmpty()) return false;
    qsizetype i = (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return false;
    bool ok = false;
    const int n = text.toInt(&ok, 10);  // fails on overflow
    if (!ok) return false;
    value = n;
    return true;
}

const char* ClassNameFor(ControlKind kind) {
    switch (kind) {
        case ControlKind::Label: return classname::kLabel;
        case ControlKind::Edit: return classname::kEdit;
        case ControlKind::SpinEdit: return classname::kSpinEdit;
        case ControlKind::CheckBox: return classname::kCheckBox;
        case ControlKind::ComboBox: return classname::kComboBox;
        case ControlKind::TrackBar: return classname::kTrackBar;
        case ControlKind::RadioGroup: return classname::kRadioGroup;
    }
    return "";
}

void SetControlValue(QWidget* control, const QString& value) {
    switch (KindOf(control)) {
        case Kind::Label: static_cast<QLabel*>(control)->setText(value); break;
        case Kind::Edit: {
            auto* edit = static_cast<QLineEdit*>(control);
            edit->setText(value);
            // A text longer than the field shows its beginning, as one read
            // from left to right, not the end the cursor would go to.
            edit->setCursorPosition(0);
            break;
        }
        case Kind::SpinEdit: static_cast<SpinEdit*>(control)->setText(value); break;
        // Any text but "0", including "" and "2", checks the box.
        case Kind::CheckBox: static_cast<QCheckBox*>(control)->setChecked(value != QLatin1String("0")); break;
        case Kind::ComboBox: SetComboValue(static_cast<QComboBox*>(control), value); break;
        case Kind::TrackBar: SetSliderValue(static_cast<QSlider*>(control), value); break;
        case Kind::RadioGroup: static_cast<RadioGroup*>(control)->setItemIndex(ToIndex(value)); break;
        case Kind::Other: break;
    }
}

QString GetControlValue(QWidget* control) {
    switch (KindOf(control)) {
        case Kind::Label: return static_cast<QLabel*>(control)->text();
        case Kind::Edit: return static_cast<QLineEdit*>(control)->text();
        case Kind::SpinEdit: return static_cast<SpinEdit*>(control)->text();
        case Kind::CheckBox: return static_cast<QCheckBox*>(control)->isChecked() ? "1" : "0";
        case Kind::ComboBox: {
            const int index = static_cast<QComboBox*>(control)->currentIndex();
            // An empty selection with no held text reads "-1".
            return index == -1 && Holds(control) ? Held(control) : QString::number(index);
        }
        case Kind::TrackBar: {
            const int position = static_cast<QSlider*>(control)->value();
            return Holds(control) && position == control->property(kHeldAt).toInt() ? Held(control)
                                                                                     : QString::number(position);
        }
        case Kind::RadioGroup: return QString::number(static_cast<RadioGroup*>(control)->itemIndex());
        case Kind::Other: break;
    }
    return QString();
}

// Mirrors SetControlValue per kind. For example, a combo box with 3 items gives "2" for "+02", "7"
// for "7" and "0" for "".
QString ValueAsShownBy(const QWidget* control, const QString& value) {
    // A number a list or bar has a place for in its shortest form; any other
    // as it came, as they keep it; an edit keeps what fits its length.
    auto within = [&](int low, int high) {
        // ToIndex throws here just as SetControlValue would for the same text.
        const int n = ToIndex(value);
        return n >= low && n <= high ? QString::number(n) : value;
    };
    switch (KindOf(control)) {
        case Kind::Label: return value;
        // Truncating to maxLength matches what setText leaves in a QLineEdit.
        case Kind::Edit: return value.left(static_cast<const QLineEdit*>(control)->maxLength());
        case Kind::SpinEdit:
            // A spin edit is limited by the maxLength of its direct child line edit.
            return value.left(
                control->findChild<const QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->maxLength());
        case Kind::CheckBox: return value != QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
        case Kind::ComboBox: return within(0, static_cast<const QComboBox*>(control)->count() - 1);
        case Kind::TrackBar: {
            const auto* slider = static_cast<const QSlider*>(control);
            return within(slider->minimum(), slider->maximum());
        }
        case Kind::RadioGroup: {
            // A radio group keeps no such value: it selects nothing.
            const int n = ToIndex(value);
            // For example, with 2 items, "5" gives "-1".
            return QString::number(n >= 0 && n < static_cast<const RadioGroup*>(control)->items().size() ? n : -1);
        }
        case Kind::Other: break;
    }
    return QString();
}

}  // namespace varnex
