#pragma once
// The main window shown, in English, with no module anywhere: for tests of
// what the window does on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <memory>

#include "support/StoredLanguage.h"
#include "ui/Batch.h"
#include "ui/MainController.h"

namespace varnex::testing {

class WindowWithoutModule : public ::testing::Test {
protected:
    WindowWithoutModule() {
        ForgetStoredLanguage();
        controller = std::make_unique<MainController>(none);
        // No module: the window that asks for one is answered at once.
        controller->execUsbConnectWindow = [](QDialog&) {};
        W().show();
        QApplication::processEvents();
    }
    TFormMain& W() { return controller->window; }

    NoHidBackend none;
    std::unique_ptr<MainController> controller;
};

}  // namespace varnex::testing
