// The window never sends a value the module must not hold unasked, never
// throws away an edit unasked, lets every change be taken back, and says
// only what is so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "lang/Texts.h"
#include "params/ControlCodec.h"
#include "params/ControlNotes.h"
#include "params/SettingsRules.h"
#include "support/ShellWindow.h"
#include "ui/ChangeMarks.h"
#include "ui/CompareWindow.h"
#include "ui/EditHistory.h"

namespace varnex {
namespace {

using testing::PumpFor;
using testing::PumpUntil;

class SafeWrite : public testing::ShellWindow {
protected:
    QWidget* Control(const char* name) { return W().Control<QWidget>(QLatin1String(name)); }
    QString Value(const char* name) { return GetControlValue(Control(name)); }
    void Set(const char* name, const QString& value) {
        SetControlValue(Control(name), value);
        QApplication::processEvents();  // an edit settles into its step
    }
    std::size_t Sent() { return module.Commands().size(); }
    std::vector<std::string> SetsSince(std::size_t from) {
        const auto all = module.Commands();
        return {all.begin() + static_cast<long>(from), all.end()};
    }
    void ReadTheModule() {
        PlugAndWaitForLogin(1);
        W().btnRead->click();
        ASSERT_EQ(controller->Outcome().toStdString().rfind("Read 205 of 205 settings.", 0), 0u);
    }
    std::string Summary(const char* label) { return W().Control<QLabel>(QLatin1String(label))->text().toStdString(); }
};

// A value the module does not take is listed, with why, before anything is
// sent; Show is the default and leads to it, Write anyway sends it as it
// stands after the review.
TEST_F(SafeWrite, AnInvalidValueIsListedAndNothingSentUnlessWrittenAnyway) {
    ReadTheModule();
    Set("seAlarmMax", "99");
    EXPECT_EQ(Summary("lbInvalid"), "1 setting is not valid.");
    EXPECT_TRUE(W().Control<QLabel>("lbInvalid")->isVisibleTo(&W()));
    EXPECT_EQ(Control("seAlarmMax")->toolTip().toStdString(),
              "Not valid: not between 5 and 25.\nDiffers from the module, which holds 10");
    const std::size_t before = Sent();
    W().btnWriteChanges->click();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].title, "Settings not valid");
    ASSERT_EQ(lists[0].rows.size(), 1u);
    EXPECT_NE(lists[0].rows[0].find(" | 99 | not between 5 and 25"), std::string::npos) << lists[0].rows[0];
    EXPECT_EQ(lists[0].buttons, (std::vector<std::string>{"btnShowInvalid*", "btnWriteAnyway", "btnListCancel"}));
    EXPECT_EQ(Sent(), before) << "Show sends nothing";
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget() == Control("seAlarmMax") ||
                                                Control("seAlarmMax")->isAncestorOf(QApplication::focusWidget())
                                          : true,
              true);

    W().btnWrite->click();  // the full write asks the same
    EXPECT_EQ(lists.size(), 2u);
    EXPECT_TRUE(questions.empty()) << "nothing to confirm once Show was chosen";
    EXPECT_EQ(Sent(), before);

    listAnswers = {"btnWriteAnyway"};
    W().btnWriteChanges->click();
    ASSERT_EQ(lists.size(), 4u) << "the list, then the review";
    EXPECT_EQ(lists[3].title, "Write changes");
    // The review's default: what it lists is sent.
    EXPECT_EQ(SetsSince(before), std::vector<std::string>{"sc \"EVH:PROPS.MAXTIM=99#\"\r\n"});
    EXPECT_EQ(module.Parameter("EVH:PROPS.MAXTIM"), "99");
}

// A line break or a reply marker is never sent: the list offers no "Write
// anyway" for it.
TEST_F(SafeWrite, ATextThatWouldRunAsCommandsCannotBeWrittenAnyway) {
    ReadTheModule();
    // Pasted, as the text came from a message elsewhere.
    auto* sms = W().Control<QLineEdit>("edSMS1");
    sms->clear();
    QApplication::clipboard()->setText("A\nset REM:UPW C,7402,1111\nB");
    sms->paste();
    QApplication::processEvents();
    ASSERT_TRUE(Value("edSMS1").contains(QLatin1Char('\n'))) << Value("edSMS1").toStdString();
    EXPECT_EQ(InvalidReason(Control("edSMS1")).toStdString(), "holds a line break or another control character");
    const std::size_t before = Sent();
    listAnswers = {"btnWriteAnyway"};
    W().btnWriteChanges->click();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].buttons, (std::vector<std::string>{"btnShowInvalid*", "btnListCancel"}));
    EXPECT_NE(lists[0].rows[0].find("A\u23CEset REM:UPW C,7402,1111\u23CEB"), std::string::npos)
        << "the line breaks shown, not taken: " << lists[0].rows[0];
    EXPECT_EQ(Sent(), before);
    EXPECT_EQ(module.Password(), "7402");
}

// What the module gave and nobody changed goes back as it came: no list,
// only the confirmation of the full write, which counts what differs.
TEST_F(SafeWrite, TheFullWriteIsConfirmedAndGivesBackWhatTheModuleGave) {
    module.SetParameterValue("CALL:USER1.NMOD", "9");
    module.SetParameterValue("EVH:PROPS.MAXTIM", "99");
    ReadTheModule();
    EXPECT_EQ(controller->Outcome().toStdString(), "Read 205 of 205 settings. 2 of them are not valid.");
    EXPECT_EQ(Summary("lbInvalid"), "2 settings are not valid.");
    EXPECT_EQ(W().Control<QComboBox>("cmbACK1")->placeholderText(), "9");
    Set("EditPhoneNumber2", "+3622");
    answer = false;
    const std::size_t before = Sent();
    W().btnWrite->click();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0],
              "Write all 205 settings to the module? Every setting it holds is replaced; 1 of them differs from what "
              "it holds now. [Write all]");
    EXPECT_EQ(Sent(), before) << "declined";
    answer = true;
    W().btnWrite->click();
    EXPECT_TRUE(lists.empty());
    EXPECT_EQ(controller->Outcome().toStdString(), "Wrote 205 of 205 settings.");
    EXPECT_EQ(module.Parameter("CALL:USER1.NMOD"), "9");
    EXPECT_EQ(module.Parameter("EVH:PROPS.MAXTIM"), "99");
    EXPECT_EQ(module.Parameter("CALL:USER2.PN"), "+3622");
}

// Write changes lists what it will send, the module's value beside the new
// one; Enter (the default) sends, Cancel sends nothing.
TEST_F(SafeWrite, WriteChangesShowsWhatItWillSend) {
    ReadTheModule();
    Set("EditPhoneNumber1", "+3630111");
    Set("cbSMSfw", "0");
    const std::size_t before = Sent();
    listAnswers = {"btnListCancel"};
    W().btnWriteChanges->click();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].buttons, (std::vector<std::string>{"btnReviewWrite*", "btnListCancel"}));
    ASSERT_EQ(lists[0].rows.size(), 2u);
    EXPECT_NE(lists[0].rows[0].find(" | " + module.Parameter("CALL:USER1.PN") + " | +3630111"), std::string::npos)
        << lists[0].rows[0];
    EXPECT_NE(lists[0].rows[1].find(" | \u2611 | \u2610"), std::string::npos) << lists[0].rows[1];
    EXPECT_EQ(Sent(), before);
    W().btnWriteChanges->click();
    EXPECT_EQ(controller->Outcome().toStdString(), "Wrote 2 changed settings.");
    EXPECT_EQ(Sent(), before + 2);
}

// Edits neither written nor saved are asked about before anything throws
// them away: Cancel keeps them, Discard lets the action go on, Save saves
// first.
TEST_F(SafeWrite, EditsAreNotThrownAwayUnasked) {
    QTemporaryDir dir;
    const QString file = dir.filePath("site.ini");
    controller->chooseOpenFile = [&] { return file; };
    controller->chooseSaveFile = [&] { return file; };
    W().show();
    ReadTheModule();
    controller->operations.Save(file);
    W().btnOpen->click();  // nothing to lose: no question
    EXPECT_TRUE(saveQuestions.empty());

    Set("EditPhoneNumber3", "+3633");
    saveAnswer = MainController::SaveAnswer::Cancel;
    W().btnRead->click();
    ASSERT_EQ(saveQuestions.size(), 1u);
    EXPECT_EQ(saveQuestions[0],
              "The window holds changes that are neither written to the module nor saved to a file.\n\n"
              "Save them before the read replaces them?");
    EXPECT_EQ(Value("EditPhoneNumber3"), "+3633");
    W().btnRevertAll->click();
    EXPECT_EQ(Value("EditPhoneNumber3"), "+3633");
    W().close();
    EXPECT_TRUE(W().isVisible()) << "Cancel keeps the window open";
    EXPECT_EQ(saveQuestions.size(), 3u);

    saveAnswer = MainController::SaveAnswer::Save;
    W().btnOpen->click();  // saved first, then the file opens: the edit is in it
    EXPECT_EQ(saveQuestions.size(), 4u);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(Value("EditPhoneNumber3"), "+3633");
    W().btnRead->click();  // saved: nothing to ask
    EXPECT_EQ(saveQuestions.size(), 4u);
    EXPECT_NE(Value("EditPhoneNumber3"), "+3633");

    Set("EditPhoneNumber3", "+3634");
    saveAnswer = MainController::SaveAnswer::Discard;
    W().btnRevertAll->click();
    EXPECT_EQ(saveQuestions.size(), 5u);
    EXPECT_NE(Value("EditPhoneNumber3"), "+3634");
    Set("EditPhoneNumber3", "+3635");
    W().close();
    EXPECT_FALSE(W().isVisible());
}

// Each edit, read, open, revert and take is one step; undo gives every
// setting back through the codec, so the rules and the marks follow.
TEST_F(SafeWrite, UndoAndRedoTakeBackEachStepWhole) {
    ReadTheModule();
    EditHistory& history = *controller->editHistory;
    const QString phone = Value("EditPhoneNumber1");
    Set("tbMaxTemp", "20");
    Set("EditPhoneNumber1", "+3611");
    EXPECT_TRUE(controller->changeMarks->IsMarked(Control("EditPhoneNumber1")));

    module.SetParameterValue("CALL:USER2.PN", "+36222");
    module.SetParameterValue("TEMP:RANG.HIGH", "50");
    saveAnswer = MainController::SaveAnswer::Discard;
    W().btnRead->click();
    EXPECT_EQ(Value("EditPhoneNumber2"), "+36222");
    EXPECT_EQ(history.UndoName(), "Read");

    history.undoAction->trigger();  // the read, whole
    EXPECT_EQ(controller->Outcome().toStdString(), "Undone: Read");
    EXPECT_EQ(Value("EditPhoneNumber1"), "+3611");
    EXPECT_EQ(Value("tbMaxTemp"), "20");
    EXPECT_EQ(W().Control<QLabel>("lbMaxCelsius")->text().toStdString(), "20\u00B0C") << "the rules ran";
    EXPECT_TRUE(controller->changeMarks->IsMarked(Control("EditPhoneNumber2")));
    history.undoAction->trigger();  // the phone
    EXPECT_EQ(Value("EditPhoneNumber1"), phone);
    history.redoAction->trigger();
    history.redoAction->trigger();
    EXPECT_EQ(Value("EditPhoneNumber2"), "+36222");
    EXPECT_FALSE(history.CanRedo());

    // A pair of bars comes back exactly, though each holds the other.
    Set("tbMinTemp", "45");
    history.undoAction->trigger();
    EXPECT_EQ(Value("tbMinTemp"), "0");
    EXPECT_EQ(Value("tbMaxTemp"), "50");

    // Settings taken from a file are one step too.
    QTemporaryDir dir;
    const QString site = dir.filePath("site.ini");
    QFile file(site);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\r\nEditPhoneNumber3=+3633\r\nEditPhoneNumber4=+3644\r\n");
    file.close();
    controller->execCompareWindow = [](QDialog& d) {
        static_cast<CompareWindow&>(d).SelectAll(true);
        return static_cast<int>(QDialog::Accepted);
    };
    controller->CompareWithFile(site);
    EXPECT_EQ(Value("EditPhoneNumber4"), "+3644");
    EXPECT_EQ(history.UndoName(), "Take selected");
    history.undoAction->trigger();
    EXPECT_EQ(Value("EditPhoneNumber3"), "");
    EXPECT_EQ(Value("EditPhoneNumber4"), "");
}

// Typing in one field is one step until the focus leaves it, and Ctrl+Z in
// the field is the window's undo, not the field's own.
TEST_F(SafeWrite, TypingIsOneStepAndCtrlZInAFieldUndoesIt) {
    W().show();
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber4");
    auto* other = W().Control<QLineEdit>("EditPhoneNumber3");
    phone->setFocus();
    QTest::keyClicks(phone, "+3640");
    PumpFor(20);
    other->setFocus();
    QTest::keyClicks(other, "+3630");
    PumpFor(20);
    phone->setFocus();
    QTest::keyClick(phone, Qt::Key_Z, Qt::ControlModifier);
    PumpFor(20);
    EXPECT_EQ(other->text().toStdString(), "") << "the last step, whole";
    EXPECT_EQ(phone->text().toStdString(), "+3640");
    QTest::keyClick(phone, Qt::Key_Z, Qt::ControlModifier);
    PumpFor(20);
    EXPECT_EQ(phone->text().toStdString(), "");
    QTest::keyClick(phone, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    PumpFor(20);
    EXPECT_EQ(phone->text().toStdString(), "+3640");
}

// A read stopped early speaks only of what it read: it never says that no
// setting differs while the ones it did not reach may.
TEST_F(SafeWrite, AReadStoppedEarlySaysHowMuchIsKnown) {
    ReadTheModule();
    for (const char* key : {"REL2:PROPS.TIM", "REL2:ONM3.MTE"}) module.SetParameterValue(key, "2");
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        if (module.Commands().size() < 1u + 205u + 100u) return;
        press.stop();
        W().btnCancel->click();
    });
    press.start(0);
    W().btnRead->click();
    ASSERT_FALSE(controller->operations.Transfer().complete);
    const int known = controller->operations.Record().KnownCount();
    ASSERT_GT(known, 0);
    ASSERT_LT(known, 205);
    EXPECT_EQ(Summary("lbChanges"), "The module's values are known for " + std::to_string(known) +
                                        " of 205 settings; none of those differs.");
    W().btnVerify->click();
    EXPECT_EQ(controller->Outcome().toStdString(), "Verified 205 settings. 2 settings differ from the module.");
}

// The password window sends no password that would run as commands.
TEST_F(SafeWrite, APasswordThatWouldRunAsCommandsIsNeverSent) {
    int refused = 0;
    onPassword = [&](TPwdForm& form) {
        if (refused == 0) {
            form.ppassword->setText("7402\nset REM:UPW C,7402,1");
            form.btPasswAction->click();
            EXPECT_FALSE(form.lbpwcRefused->isHidden());
            EXPECT_EQ(form.lbpwcRefused->text().toStdString(),
                      "A password cannot hold a line break, another control character or a marker of the module's "
                      "replies.");
            ++refused;
            form.ppassword->setText("7402");
            EXPECT_TRUE(form.lbpwcRefused->isHidden());
        }
        form.btPasswAction->click();
    };
    PlugAndWaitForLogin(1);
    for (const std::string& c : module.Commands()) EXPECT_EQ(c.find("set REM:UPW C"), std::string::npos) << c;
    EXPECT_EQ(module.Password(), "7402");
    EXPECT_EQ(refused, 1);
}

// A partial file sets what it holds, and the window says so; one with none
// of the settings changes nothing.
TEST_F(SafeWrite, AFileChangesOnlyWhatItHolds) {
    QTemporaryDir dir;
    QFile one(dir.filePath("one-key.ini"));
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.write("[Settings]\r\nEditPhoneNumber1=+3611\r\nseAlarmMax=abc\r\n");
    one.close();
    Set("cbRelay1Z1Alarm", "0");
    controller->chooseOpenFile = [&] { return one.fileName(); };
    W().btnOpen->click();
    EXPECT_EQ(controller->Outcome().toStdString(),
              "Opened 2 of 205 settings from one-key.ini; the other 203 kept their values. 1 of its values is not "
              "valid.");
    EXPECT_EQ(Value("cbRelay1Z1Alarm"), "0");
    EXPECT_EQ(Value("edCID1"), "1130");
    EXPECT_TRUE(IsMarkedInvalid(Control("seAlarmMax")));
}

}  // namespace
}  // namespace varnex
