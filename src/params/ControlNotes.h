#pragma once
#include <QString>

class QWidget;

namespace varnex {

// A hidden value holder is shown to the user by another widget (a row of
// radio buttons, a radio group): marks and notes of the holder go there.
void SetShownBy(QWidget* holder, QWidget* shownBy);
// The widget that shows a hidden holder's value; the control itself otherwise.
QWidget* ShownBy(QWidget* control);

// What the window says about a setting's control, beside what the control
// says of itself: why its value is not valid, what the module holds. Each
// kind of note is set and cleared on its own; the control's tooltip and its
// accessible description read all notes in force, the invalid one first,
// followed by any tooltip it had of its own.
enum class Note { Invalid, ModuleHolds };
void SetNote(QWidget* widget, Note kind, const QString& text);
QString NoteOf(const QWidget* widget, Note kind);

// The look of a control whose value is not valid: red behind dark text, so
// it reads in light and dark palettes alike. Cleared, the control takes the
// palette it had before again (the window's own, unless it had one of its
// own), so an edit the user changed never keeps a colour of ours.
void ShowAsInvalid(QWidget* widget, bool invalid);
bool ShownAsInvalid(const QWidget* widget);

}  // namespace varnex
