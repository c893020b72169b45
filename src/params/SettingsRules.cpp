/*
 * Checks and marks every catalogue control on the settings page and wires the window's rules to Qt
 * change signals, finding each control by name and skipping any that is absent. Each control's
 * reason for being invalid sits in one window-thread hash keyed by widget; CheckSetting fills it
 * and marks the widget where the value shows, and RecheckSettings clears it to force a fresh mark.
 * The three temperature slider pairs are kept at least one degree apart, with their labels showing
 * the moved bar. Hidden holder edits and their radio buttons or groups mirror each other in both
 * directions. ConnectSettingsRules gives the code fields their own handlers before
 * ConnectValueChecks, which skips them, so each field is checked once per change.
 */
#include "params/SettingsRules.h"

#include <array>

#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QString>
#include <QWidget>

#include "link/Codepage.h"
#include "params/Catalogue.h"
#include "params/ControlCodec.h"
#include "params/ControlNotes.h"
#include "params/ValueRules.h"
#include "lang/Texts.h"
#include "widgets/RadioGroup.h"
#include "widgets/SpinEdit.h"

namespace varnex {
namespace {

// Why each control's value is not valid, where it is not. Kept here, not as
// a property of the control: the count of settings that are not valid asks
// every control at each change, and a property lookup walks the control's
// whole meta-object first. A control that goes takes its entry with it.
// Window thread only.
QHash<const QWidget*, QString>& InvalidReasons() {
    // Created on first use; a control gets an entry only once it has been found invalid.
    static QHash<const QWidget*, QString> reasons;
    return reasons;
}

// An existing entry is overwritten even with an empty reason; a new entry is added only for a
// non-empty one. So a control that turns invalid, then valid, keeps an empty entry that still
// reads as valid.
void SetInvalidReason(QWidget* control, const QString& why) {
    auto& reasons = InvalidReasons();
    const auto it = reasons.find(control);
    if (it != reasons.end()) {
        *it = why;
        return;
    }
    if (why.isEmpty()) return;
    reasons.insert(control, why);
    // Connected only when the entry is first inserted, so each control gets one removal handler. A
    // freed widget's address can therefore never find a stale reason.
    QObject::connect(control, &QObject::destroyed, [control] { InvalidReasons().remove(control); });
}


template <typename T>
T* Find(QWidget* window, const QString& name) {
    return window->findChild<T*>(name);
}

// Checks every catalogue control at every change of its value and marks it
// as the code fields are: a code field's own handler does that for it.
void ConnectValueChecks(QWidget* window) {
    // 13 Contact-ID edits plus the user number: 14 names with handlers of their own.
    QStringList codes = ContactIdFields();
    codes << QStringLiteral("edTUserID");
    for (const auto& row : ParameterCatalogue()) {
        const QString name = QString::fromStdString(row.control);
        QWidget* control = Find<QWidget>(window, name);
        if (!control) continue;
        // Code fields are still checked once below, so their marks match the values present at
        // connect time.
        if (!codes.contains(name))
            OnValueChanged(control, control, [control, &row] { CheckSetting(control, row); });
        CheckSetting(control, row);
    }
}

// A bar's value as it stands, followed directly by "°C": a value beyond the
// bar's range, which the bar keeps, reads as it is.
QString Celsius(QSlider* bar) { return GetControlValue(bar) + QChar(0x00B0) + QLatin1Char('C'); }

// Selects a radio button as a click would; clearing one needs its group's
// exclusivity lifted for a moment, since a group never empties itself.
void Select(QRadioButton* button) {
    // On an auto-exclusive button this also clears the button selected before it; a null button is
    // ignored.
    if (button) button->setChecked(true);
}
void Clear(QRadioButton* button) {
    // Nothing to do for a missing or unselected button. The exclusivity is restored afterwards, so
    // later clicks behave as before.
    if (!button || !button->isChecked()) return;
    const bool exclusive = button->autoExclusive();
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(exclusive);
}

// A radio button's click: it fires when the button becomes selected.
template <typename F>
void OnSelected(QRadioButton* button, F&& f) {
    if (!button) return;
    // toggled fires on deselection too; only the selecting edge runs f. The button is the context,
    // so the connection ends with it.
    QObject::connect(button, &QRadioButton::toggled, button, [f](bool on) {
        if (on) f();
    });
}

// Object names of a minimum and maximum slider and of the label under each.
struct Pair {
    const char* minimum;
    const char* minimumLabel;
    const char* maximum;
    const char* maximumLabel;
};
const Pair kPairs[] = {
    {"tbMinTemp", "lbMinCelsius", "tbMaxTemp", "lbMaxCelsius"},
    {"tbRelay1MinTemp", "lbRelay1MinCelsius", "tbRelay1MaxTemp", "lbRelay1MaxCelsius"},
    {"tbRelay2MinTemp", "lbRelay2MinCelsius", "tbRelay2MaxTemp", "lbRelay2MaxCelsius"},
};

// Keeps the minimum at least one below the maximum. Example: maximum 20 and minimum dragged to 22,
// so 19 < 22 and the minimum is set to 19. That reruns this rule, which finds 19 < 19 false, and
// the label reads "19°C".
void MinimumChanged(QWidget* window, const Pair& pair) {
    auto* minimum = Find<QSlider>(window, pair.minimum);
    auto* maximum = Find<QSlider>(window, pair.maximum);
    if (!minimum || !maximum) return;
    // The bar being moved gives way; setting it runs this rule again.
    if (maximum->value() - 1 < minimum->value()) minimum->setValue(maximum->value() - 1);
    if (auto* label = Find<QLabel>(window, pair.minimumLabel)) label->setText(Celsius(minimum));
}

void MaximumChanged(QWidget* window, const Pair& pair) {
    auto* minimum = Find<QSlider>(window, pair.minimum);
    auto* maximum = Find<QSlider>(window, pair.maximum);
    if (!minimum || !maximum) return;
    // Mirror of the minimum rule. Example: minimum 30 and maximum dragged to 25, so the maximum
    // becomes 31.
    if (minimum->value() + 1 > maximum->value()) maximum->setValue(minimum->value() + 1);
    if (auto* label = Find<QLabel>(window, pair.maximumLabel)) label->setText(Celsius(maximum));
}

// Holder texts for radio group items 0, 1 and 2.
const char* const kInputModes[] = {"NO", "NC", "CA"};

// n is the relay number as text; it builds every control name, e.g. "rbRelay1Timed".
void ConnectRelay(QWidget* window, const QString& n) {
    auto* timed = Find<QCheckBox>(window, "_cbRelay" + n + "Timed");
    auto* rbTimed = Find<QRadioButton>(window, "rbRelay" + n + "Timed");
    auto* rbBistable = Find<QRadioButton>(window, "rbRelay" + n + "Bistable");
    if (timed) {
        // Mirrors each other both ways. Setting a button to the state it already has emits no
        // toggled, so the pair does not loop.
        OnSelected(rbTimed, [timed] { timed->setChecked(true); });
        OnSelected(rbBistable, [timed] { timed->setChecked(false); });
        QObject::connect(timed, &QCheckBox::toggled, timed,
                         [rbTimed, rbBistable](bool on) { Select(on ? rbTimed : rbBistable); });
    }

    if (auto* control = Find<QLineEdit>(window, "_edRelay" + n + "Control")) {
        // Any of these may be null; the lambdas below copy the array, and Select ignores nulls.
        QRadioButton* buttons[] = {Find<QRadioButton>(window, "rbRelay" + n + "ControlAlarm"),
                                   Find<QRadioButton>(window, "rbRelay" + n + "ControlPhone"),
                                   Find<QRadioButton>(window, "rbRelay" + n + "ControlTemp")};
        for (int i = 0; i < 3; ++i)
            OnSelected(buttons[i], [control, i] { control->setText(QString::number(i)); });
        QObject::connect(control, &QLineEdit::textChanged, control, [buttons](const QString& text) {
            // Anything but "0" or "2" means the call mode.
            Select(text == "0" ? buttons[0] : text == "2" ? buttons[2] : buttons[1]);
        });
    }

    // Four buttons mapped to holder texts "0" to "3".
    if (auto* mode = Find<QLineEdit>(window, "_edRelay" + n + "TempInOut")) {
        const char* const names[] = {"In", "Out", "Plus", "Minus"};
        std::array<QRadioButton*, 4> buttons{};
        for (int i = 0; i < 4; ++i) buttons[static_cast<std::size_t>(i)] =
            Find<QRadioButton>(window, "rbRelay" + n + "Temp" + names[i]);
        for (int i = 0; i < 4; ++i)
            OnSelected(buttons[static_cast<std::size_t>(i)], [mode, i] { mode->setText(QString::number(i)); });
        QObject::connect(mode, &QLineEdit::textChanged, mode, [buttons](const QString& text) {
            // Clearing first means a text that names no button, such as "" or "7", leaves none
            // selected.
            for (auto* b : buttons) Clear(b);
            for (int i = 0; i < 4; ++i)
                if (text == QString::number(i)) Select(buttons[static_cast<std::size_t>(i)]);
        });
    }
}

// sensor is null for an input that does not share the temperature sensor.
void ConnectInput(QWidget* window, int n, QCheckBox* sensor) {
    auto* group = Find<RadioGroup>(window, QStringLiteral("rgIN%1").arg(n));
    auto* holder = Find<QLineEdit>(window, QStringLiteral("_edIN%1").arg(n));
    if (!group || !holder) return;
    QObject::connect(group, &RadioGroup::itemIndexChanged, group, [group, holder, sensor](int) {
        // Choosing any item but the first switches the sensor off, so the sensor and an alarm mode
        // on IN1 never coexist.
        if (sensor && group->itemIndex() > 0) {
            sensor->setChecked(false);
            // The item under the sensor box acts as the car-alarm mode.
            if (group->itemIndex() > 2) group->setItemIndex(2);
        }
        const int item = group->itemIndex();
        // An index outside 0..2, such as -1 for no selection, leaves the holder text unchanged.
        if (item >= 0 && item <= 2) holder->setText(QString::fromLatin1(kInputModes[item]));
    });
    // A holder text other than NO, NC or CA leaves the group as it is.
    QObject::connect(holder, &QLineEdit::textChanged, holder, [group](const QString& text) {
        for (int i = 0; i < 3; ++i)
            if (text == QLatin1String(kInputModes[i])) group->setItemIndex(i);
    });
}

}  // namespace

bool IsValidContactId(const QString& text) {
    // The size test comes first, so text[0] is never read on an empty string. Example: "1130"
    // passes; "2130" and "13a0" fail.
    if (text.size() != 4 || (text[0] != '1' && text[0] != '3')) return false;
    for (QChar c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Four uppercase hex digits: "00AF" passes, "00af" does not.
bool IsValidUserId(const QString& text) {
    if (text.size() != 4) return false;
    for (QChar c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

QStringList ContactIdFields() {
    QStringList codes;
    // edCID1 to edCID11, then the two temperature codes: 13 in all.
    for (int i = 1; i <= 11; ++i) codes << QStringLiteral("edCID%1").arg(i);
    codes << "edCID_TEMP_S" << "edCID_TEMP_R";
    return codes;
}

void ValidateContactIdEdit(QLineEdit* edit) {
    if (const ParamDef* row = RowOfControl(edit)) CheckSetting(edit, *row);
}

bool IsStorableText(const QString& text) { return CanEncodeAnsi(text.toStdWString()); }

// Counts rows, not characters: a row with three such characters counts once.
int UnstorableTextCount(const ControlDescList& parameters) {
    int count = 0;
    for (int i = 0; i < parameters.Count(); ++i)
        if (!IsStorableText(GetControlValue(parameters.At(i).control))) ++count;
    return count;
}

QString WhyNotValid(const ValueProblem& problem) {
    using Kind = ValueProblem::Kind;
    const QString detail = QString::fromStdWString(problem.detail);
    switch (problem.kind) {
        case Kind::None: return {};
        case Kind::ControlCharacter: return Text("txtWhyControlChar");
        case Kind::ProtocolMarker: return Text("txtWhyMarker").arg(detail);
        case Kind::NotInteger: return Text("txtWhyNotInteger");
        case Kind::OutOfRange: return Text("txtWhyOutOfRange").arg(problem.low).arg(problem.high);
        // Choices from low to high inclusive; e.g. low 0 and high 2 gives 3.
        case Kind::NotAChoice: return Text("txtWhyNotAChoice").arg(problem.high - problem.low + 1);
        case Kind::TooLong: return Text("txtWhyTooLong").arg(problem.high).arg(problem.low);
        case Kind::Unstorable: return Text("txtWhyUnstorable").arg(detail);
        case Kind::PhoneCharacter:
            // A space would not show when quoted in a message, so a blank has its own sentence.
            return detail == QLatin1String(" ") ? Text("txtWhyPhoneBlank") : Text("txtWhyPhoneChar").arg(detail);
        case Kind::PhoneLength: return Text("txtWhyPhoneLength").arg(problem.high);
        case Kind::ContactId: return Text("txtWhyContactId");
        case Kind::UserId: return Text("txtWhyUserId");
        case Kind::NotACode: return Text("txtWhyNotACode").arg(detail);
    }
    return {};
}

QString WhyNotValid(const ParamDef& row, const QString& value) {
    return WhyNotValid(CheckValue(row, value.toStdWString()));
}

// Linear search of the catalogue by object name, run on every call.
const ParamDef* RowOfControl(const QWidget* control) {
    const std::string name = control->objectName().toStdString();
    for (const auto& row : ParameterCatalogue())
        if (row.control == name) return &row;
    return nullptr;
}

void CheckSetting(QWidget* control, const ParamDef& row) {
    const QString why = WhyNotValid(row, GetControlValue(control));
    // Returns early when nothing changed, so typing does not redo the mark. A control with no
    // entry reads as empty, so a first valid check leaves its mark untouched.
    if (why == InvalidReason(control)) return;
    SetInvalidReason(control, why);
    // A hidden holder is marked where its value shows.
    QWidget* shown = ShownBy(control);
    ShowAsInvalid(shown, !why.isEmpty());
    SetNote(shown, Note::Invalid, why.isEmpty() ? QString() : Text("txtNotValid").arg(why));
}

QString InvalidReason(const QWidget* control) { return InvalidReasons().value(control); }
bool IsMarkedInvalid(const QWidget* control) { return control && !InvalidReason(control).isEmpty(); }

// Clearing the stored reason first makes CheckSetting see a change for each invalid control. It
// then rewrites the note in the language now shown.
void RecheckSettings(const ControlDescList& parameters) {
    for (int i = 0; i < parameters.Count(); ++i) {
        QWidget* control = parameters.At(i).control;
        if (const ParamDef* row = RowOfControl(control)) {
            // In the language shown now: the reason is asked afresh.
            SetInvalidReason(control, QString());
            SetNote(ShownBy(control), Note::Invalid, QString());
            CheckSetting(control, *row);
        }
    }
}

// Runs every minimum rule before any maximum rule, so each label is set at least once.
void RunTemperatureRules(QWidget* window) {
    for (const auto& pair : kPairs) MinimumChanged(window, pair);
    for (const auto& pair : kPairs) MaximumChanged(window, pair);
}

void ConnectSettingsRules(QWidget* window, std::function<void(const char*)> updateLinkState) {
    for (const auto& pair : kPairs) {
        if (auto* minimum = Find<QSlider>(window, pair.minimum))
            QObject::connect(minimum, &QSlider::valueChanged, minimum, [window, pair] { MinimumChanged(window, pair); });
        if (auto* maximum = Find<QSlider>(window, pair.maximum))
            QObject::connect(maximum, &QSlider::valueChanged, maximum, [window, pair] { MaximumChanged(window, pair); });
    }

    // The code fields' own handlers: the check, then the link-state refresh.
    QStringList codes = ContactIdFields();
    codes << QStringLiteral("edTUserID");
    for (const auto& name : codes) {
        auto* edit = Find<QLineEdit>(window, name);
        if (!edit) continue;
        // On each text change the field is checked first, then the link state is refreshed with
        // reason "EditValidation".
        QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, updateLinkState] {
            ValidateContactIdEdit(edit);
            if (updateLinkState) updateLinkState("EditValidation");
        });
    }
    // Comes after the code handlers; ConnectValueChecks skips those fields by the same name list.
    ConnectValueChecks(window);

    ConnectRelay(window, "1");
    ConnectRelay(window, "2");

    auto* sensor = Find<QCheckBox>(window, "cbTempSens");
    ConnectInput(window, 1, sensor);
    // IN2 has no sensor, so any of its items may be chosen freely.
    ConnectInput(window, 2, nullptr);
    if (sensor) {
        auto* group = Find<RadioGroup>(window, "rgIN1");
        // Turning the sensor on sets IN1 to item 0. With the handler in ConnectInput, the sensor
        // and IN1's other items exclude each other.
        QObject::connect(sensor, &QCheckBox::toggled, sensor, [group](bool on) {
            if (on && group) group->setItemIndex(0);
        });
    }
}

QString InvalidFileValue(const FileDifference& difference) {
    // Checks the file's value as the control would show it, not the text stored in the file.
    const ParamDef* def = RowOfControl(difference.row->control);
    return def ? WhyNotValid(*def, difference.file) : QString();
}

}  // namespace varnex
