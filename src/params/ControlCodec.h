#pragma once
#include <QString>
#include <functional>
#include <stdexcept>

#include "params/Catalogue.h"

class QObject;
class QWidget;

namespace varnex {

// A value for an index or position control that is not an integer.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString& text);
    // The offending value text.
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// Exact class names the codec dispatches on, in dispatch order. A subclass of
// one of these has another name and so is none of them.
namespace classname {
inline constexpr const char* kLabel = "QLabel";
inline constexpr const char* kEdit = "QLineEdit";
inline constexpr const char* kSpinEdit = "varnex::SpinEdit";
inline constexpr const char* kCheckBox = "QCheckBox";
inline constexpr const char* kComboBox = "QComboBox";
inline constexpr const char* kTrackBar = "QSlider";
inline constexpr const char* kRadioGroup = "varnex::RadioGroup";
}  // namespace classname

// Class name that holds values of the given kind.
const char* ClassNameFor(ControlKind kind);

// Applies a value text to a control; unsupported controls are left alone.
// Throws ConversionError (control unchanged) for a non-integer index/position.
void SetControlValue(QWidget* control, const QString& value);

// The control's value text; empty for unsupported controls.
QString GetControlValue(QWidget* control);

// The value text the control would give back after SetControlValue(value),
// worked out without touching it: what the module's value looks like once
// read into the window. Throws ConversionError as SetControlValue does.
QString ValueAsShownBy(const QWidget* control, const QString& value);

// Optionally signed decimal integer, no blanks, within int range.
bool ParseControlInteger(const QString& text, int& value);

// Calls `changed` (in `context`) at every change of the control's value, the
// program's as the user's: the signal each class fires on every change.
void OnValueChanged(QWidget* control, QObject* context, const std::function<void()>& changed);

// A bar given a number beyond its range keeps that text as its value until
// it is moved; connected before anything else watches the bar, so that every
// other watcher reads the value as it is after the move.
void KeepHeldValues(QWidget* control);

}  // namespace varnex
