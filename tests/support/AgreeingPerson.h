#pragma once
// A person at the window who agrees to what they started: a full write goes
// on, edits a read or an open replaces go, and a list of settings shown
// before a write is answered with its default button.
#include <QDialog>
#include <QPushButton>

#include "ui/MainController.h"

namespace varnex::testing {

inline void AgreeToEverything(MainController& controller) {
    controller.askToConfirm = [](const QString&, const QString&) { return true; };
    controller.askToSave = [](const QString&) { return MainController::SaveAnswer::Discard; };
    controller.execListWindow = [](QDialog& d) {
        for (QPushButton* button : d.findChildren<QPushButton*>())
            if (button->isDefault()) return button->click();
    };
}

}  // namespace varnex::testing
