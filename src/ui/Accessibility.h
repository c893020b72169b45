#pragma once
// What assistive technology (a screen reader, a switch) learns of the
// window's controls beyond what the toolkit tells of itself: which caption
// names a field, what a control in a grid stands for, and how the keyboard
// moves in a grid.
#include <QString>
#include <QList>
#include <initializer_list>

class QAbstractButton;
class QMenu;
class QWidget;

namespace varnex::access {

// Ties each caption under `root` to the field it stands before: the next
// column of a grid row, the next widget of a row or column of boxes, the
// field of a form row. The field is then named by its caption in whatever
// language the caption shows, and the caption is its label. A caption tied
// already, or a field with a caption or a name of its own, is left alone.
void TieCaptions(QWidget* root);

// Names `control` by a text of the window's language (`pattern`, a key of
// the translation tables) whose %1, %2, ... are the captions of `parts`, as
// they read at the time (without a closing colon or mnemonic): "IN1 alarm:
// call T1" from "%1: call %2", the row's caption and the column's. Without a
// pattern the name is the captions joined by a space. Named at once and again
// by Rename, after each change of language.
void Compose(QWidget* control, const char* pattern, std::initializer_list<QWidget*> parts);
// Names `control` by the text of `key` alone.
void NameAs(QWidget* control, const char* key);

// Makes a grid of controls (rows of cells; a cell may be empty) one stop of
// the Tab key: the arrow keys move among the cells, and Tab goes on to what
// follows the grid. The stop is the cell last focused.
void MoveByArrows(const QList<QList<QWidget*>>& rows);

// Alt and a letter. `text` gains a '&' before its first letter not in
// `taken` (the start of a word before the inside of one, a plain Latin
// letter before any other), and `taken` gains that letter; a text that
// brings its own mnemonic keeps it. Without a free letter the text is left
// as it is.
QString MarkMnemonic(const QString& text, QString& taken);
// Gives the buttons mnemonics of their own in the given order, none of the
// letters of `taken`. Run again after the texts change.
void GiveMnemonics(const QList<QAbstractButton*>& buttons, QString taken);
// The entries of a menu: those that bring their own mnemonic first.
void GiveMnemonics(QMenu* menu);

// Gives every name composed under `root` (its own windows included) the
// words of the current language, telling assistive technology of each name
// that changed.
void Rename(QWidget* root);

}  // namespace varnex::access
