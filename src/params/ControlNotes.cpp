/*
 * Keeps per-widget annotations in dynamic properties. ShownBy redirects a hidden value holder to
 * the widget that displays it. SetNote stores each note kind in its own property and rebuilds the
 * tooltip and accessible description from all notes in force. ShowAsInvalid saves the palette and
 * the background fill before painting the widget red, and restores them when cleared.
 */
#include "params/ControlNotes.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include "widgets/AccessibleEvents.h"

namespace varnex {
namespace {

constexpr const char* kShownBy = "varnexShownBy";
constexpr const char* kNoteInvalid = "varnexNoteInvalid";
constexpr const char* kNoteModule = "varnexNoteModuleHolds";
constexpr const char* kOwnToolTip = "varnexOwnToolTip";
constexpr const char* kInvalidLook = "varnexInvalidLook";
constexpr const char* kOwnPalette = "varnexOwnPalette";
constexpr const char* kOwnFill = "varnexOwnFill";

// Every kind other than Invalid maps to the module note.
const char* NoteProperty(Note kind) { return kind == Note::Invalid ? kNoteInvalid : kNoteModule; }

// The red of an invalid value, and the text on it.
const QColor kInvalidBase(255, 0, 0);
const QColor kInvalidText(0, 0, 0);

// Widgets that show their value as text on the Base colour.
bool ShowsTextOnBase(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

}  // namespace

void SetShownBy(QWidget* holder, QWidget* shownBy) {
    // ShownBy falls back to the control when this property is unset or holds no widget.
    holder->setProperty(kShownBy, QVariant::fromValue(static_cast<QObject*>(shownBy)));
}

QWidget* ShownBy(QWidget* control) {
    if (auto* shown = qobject_cast<QWidget*>(control->property(kShownBy).value<QObject*>())) return shown;
    return control;
}

QString NoteOf(const QWidget* widget, Note kind) { return widget->property(NoteProperty(kind)).toString(); }

void SetNote(QWidget* widget, Note kind, const QString& text) {
    // An unchanged note is skipped, so no tooltip rebuild and no accessibility event happen.
    if (NoteOf(widget, kind) == text) return;
    // The control's own tooltip, from before the first note, stays after the notes.
    if (!widget->property(kOwnToolTip).isValid()) widget->setProperty(kOwnToolTip, widget->toolTip());
    widget->setProperty(NoteProperty(kind), text);
    QStringList notes;
    for (Note k : {Note::Invalid, Note::ModuleHolds})
        if (const QString note = NoteOf(widget, k); !note.isEmpty()) notes << note;
    const QString own = widget->property(kOwnToolTip).toString();
    // The description leaves out the own tooltip, and the event is sent only when the text
    // differs. For example, Invalid "Too big." and ModuleHolds "Holds 5." give the description
    // "Too big. Holds 5.", and with own "Volume" a three-line tooltip.
    if (const QString description = notes.join(QLatin1Char(' ')); description != widget->accessibleDescription()) {
        widget->setAccessibleDescription(description);
        access::ToldByToolkit(widget, QAccessible::DescriptionChanged);
    }
    if (!own.isEmpty()) notes << own;
    widget->setToolTip(notes.join(QLatin1Char('\n')));
}

bool ShownAsInvalid(const QWidget* widget) { return widget->property(kInvalidLook).toBool(); }

void ShowAsInvalid(QWidget* widget, bool invalid) {
    // Repeat calls return early, so the saved palette is never overwritten by the red one.
    if (invalid == ShownAsInvalid(widget)) return;
    if (invalid) {
        // An invalid variant means the widget had no palette of its own; clearing then sets
        // QPalette(), so it follows the window again.
        widget->setProperty(kOwnPalette, widget->testAttribute(Qt::WA_SetPalette)
                                             ? QVariant::fromValue(widget->palette())
                                             : QVariant());
        widget->setProperty(kOwnFill, widget->autoFillBackground());
        QPalette palette = widget->palette();
        for (auto role : {QPalette::Base, QPalette::Button, QPalette::Window})
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                palette.setColor(group, role, kInvalidBase);
        // Disabled text colours are left as they were.
        for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            for (auto group : {QPalette::Active, QPalette::Inactive})
                palette.setColor(group, role, kInvalidText);
        widget->setPalette(palette);
        // A text field shows the colour behind its text; anything else
        // (a bar, a row of buttons) behind itself.
        if (!ShowsTextOnBase(widget) && !qobject_cast<QComboBox*>(widget)) widget->setAutoFillBackground(true);
        widget->setProperty(kInvalidLook, true);
        return;
    }
    const QVariant own = widget->property(kOwnPalette);
    widget->setPalette(own.isValid() ? own.value<QPalette>() : QPalette());
    widget->setAutoFillBackground(widget->property(kOwnFill).toBool());
    widget->setProperty(kInvalidLook, false);
}

}  // namespace varnex
