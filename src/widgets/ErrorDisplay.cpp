/*
 * Keeps one program-wide error display in a function-local static and sends each shown error
 * either to that display or, when it is empty, to a modal critical message box. SetErrorDisplay
 * swaps the display, ShowError picks the route, and RunGuarded runs an action, catches whatever it
 * throws and passes the text to ShowError.
 */
#include "widgets/ErrorDisplay.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <exception>

namespace varnex {
namespace {

// A function-local static is built on first use, so it is ready whenever the first call comes.
ErrorDisplay& Display() {
    static ErrorDisplay display;
    return display;
}

void ShowMessageBox(QWidget* parent, const QString& message) {
    // The title comes from the parent's top-level window; with no parent, the application name is
    // used.
    const QString title = parent ? parent->window()->windowTitle() : QApplication::applicationName();
    QMessageBox box(QMessageBox::Critical, title, message, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);  // an error may quote a file's text
    box.exec();
}

}  // namespace

ErrorDisplay SetErrorDisplay(ErrorDisplay display) {
    // The current display is moved out before the new one is moved in, so the caller gets the old
    // one back.
    ErrorDisplay previous = std::move(Display());
    Display() = std::move(display);
    return previous;
}

void ShowError(QWidget* parent, const QString& message) {
    // An empty std::function tests false, so an empty display falls back to the message box.
    if (Display()) Display()(parent, message);
    else ShowMessageBox(parent, message);
}

bool RunGuarded(QWidget* parent, const std::function<void()>& action) {
    // An empty action has nothing to throw and counts as success.
    if (!action) return true;
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        ShowError(parent, QString::fromUtf8(e.what()));
    } catch (...) {
        // Anything thrown that is not an exception shows with an empty message.
        ShowError(parent, QString());
    }
    // Reached only after one of the catch blocks has shown the error.
    return false;
}

}  // namespace varnex
