#pragma once
// The main window over the simulated module behind a simulated cable, with a
// person stood in for: the password window is confirmed, every question is
// noted with its answer given from the fixture's fields, and a list of
// settings shown before a write is answered with the button the test names
// (its default button otherwise).
#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTableWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/ModuleSimulator.h"
#include "sim/SimulatedHidBackend.h"
#include "support/Pump.h"
#include "support/StoredLanguage.h"
#include "ui/MainController.h"
#include "ui/PwdForm.h"
#include "ui/SettingsListWindow.h"
#include "ui/UsbConnectForm.h"

namespace varnex::testing {

class ShellWindow : public ::testing::Test {
protected:
    ShellWindow() {
        ForgetStoredLanguage();
        controller = std::make_unique<MainController>(backend);
        controller->execPasswordWindow = [this](QDialog& d) {
            auto& form = static_cast<TPwdForm&>(d);
            fieldsAtShow.push_back(form.ppassword->text().toStdString());
            if (onPassword) onPassword(form);
            else form.btPasswAction->click();
        };
        controller->execUsbConnectWindow = [this](QDialog& d) {
            if (onUsbConnect) onUsbConnect(static_cast<TUSBConnectForm&>(d));
        };
        controller->askToConfirm = [this](const QString& question, const QString& action) {
            questions.push_back(question.toStdString() + " [" + action.toStdString() + "]");
            return answer;
        };
        controller->askToSave = [this](const QString& question) {
            saveQuestions.push_back(question.toStdString());
            return saveAnswer;
        };
        controller->execListWindow = [this](QDialog& d) {
            auto& list = static_cast<SettingsListWindow&>(d);
            Listed shown{list.windowTitle().toStdString(), {}, {}};
            for (int r = 0; r < list.table->rowCount(); ++r) {
                std::string row;
                for (int c = 0; c < list.table->columnCount(); ++c)
                    row += (c ? " | " : "") + list.table->item(r, c)->text().toStdString();
                shown.rows.push_back(row);
            }
            QPushButton* press = nullptr;
            const std::string answer = listAnswers.empty() ? std::string() : listAnswers.front();
            if (!listAnswers.empty()) listAnswers.erase(listAnswers.begin());
            for (QPushButton* button : list.buttons) {
                shown.buttons.push_back(button->objectName().toStdString() + (button->isDefault() ? "*" : ""));
                if (answer.empty() ? button->isDefault() : button->objectName().toStdString() == answer)
                    press = button;
            }
            lists.push_back(shown);
            if (press) press->click();
        };
    }
    ~ShellWindow() override { controller.reset(); }
    TFormMain& W() { return controller->window; }
    bool ButtonsEnabled() { return W().btnRead->isEnabled() && W().btnWrite->isEnabled(); }
    bool ButtonsDisabled() { return !W().btnRead->isEnabled() && !W().btnWrite->isEnabled(); }
    void PlugAndWaitForLogin(std::size_t shows) {
        backend.Plug();
        ASSERT_TRUE(PumpUntil([&] { return fieldsAtShow.size() >= shows && controller->session.LoggedIn(); }));
    }

    sim::ModuleSimulator module;
    sim::SimulatedHidBackend backend{module, false};
    std::unique_ptr<MainController> controller;
    std::vector<std::string> fieldsAtShow;
    std::function<void(TPwdForm&)> onPassword;
    std::function<void(TUSBConnectForm&)> onUsbConnect;
    // The questions asked, each with the button that would go on, and the
    // answer the person gives: a full write is agreed to unless a test says
    // otherwise.
    std::vector<std::string> questions;
    bool answer = true;
    // The questions about unsaved edits, and the answer to them.
    std::vector<std::string> saveQuestions;
    MainController::SaveAnswer saveAnswer = MainController::SaveAnswer::Discard;
    // The lists shown before writes: title, rows (columns joined by " | "),
    // and buttons (objectName, "*" on the default); the buttons to press,
    // one list after another (the default once they run out).
    struct Listed {
        std::string title;
        std::vector<std::string> rows;
        std::vector<std::string> buttons;
    };
    std::vector<Listed> lists;
    std::vector<std::string> listAnswers;
};

}  // namespace varnex::testing
