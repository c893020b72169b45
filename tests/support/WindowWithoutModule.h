#pragma once
// The main window shown, in English, with no module anywhere: for tests of
// what the window does on its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <memory>

#include "params/ControlCodec.h"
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
    // The module is taken to hold what the window shows now.
    void KnowTheModule() {
        ModuleRecord& record = controller->operations.Record();
        record.BeginRead();
        for (int i = 0; i < W().parameterList.Count(); ++i) {
            const ControlDesc& row = W().parameterList.At(i);
            record.Read(row.key.toStdWString(), GetControlValue(row.control).toStdWString());
        }
        record.EndRead(true);
    }

    NoHidBackend none;
    std::unique_ptr<MainController> controller;
};

}  // namespace varnex::testing
