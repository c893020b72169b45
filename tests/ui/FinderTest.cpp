// The search above the settings page, and its "only changed" switch, on the
// real window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "params/ControlCodec.h"
#include "support/WindowWithoutModule.h"
#include "ui/Batch.h"
#include "ui/ChangeMarks.h"
#include "ui/MainController.h"
#include "ui/PageKit.h"
#include "ui/SettingsFinder.h"

namespace varnex {
namespace {

class Finder : public testing::WindowWithoutModule {
protected:
    // Whether what shows a setting's value is on the page now.
    bool Shown(const char* control) {
        QWidget* c = W().Control<QWidget>(control);
        EXPECT_NE(c, nullptr) << control;
        return c && pagekit::ShownBy(c)->isVisibleTo(&W());
    }
    int ShownSettings() {
        int shown = 0;
        for (int i = 0; i < W().parameterList.Count(); ++i)
            if (pagekit::ShownBy(W().parameterList.At(i).control)->isVisibleTo(&W())) ++shown;
        return shown;
    }
    void Type(const QString& text) {
        W().edFind->clear();
        QTest::keyClicks(W().edFind, text);
        QApplication::processEvents();
    }
};

// A query matches captions in the window's language, control names and keys,
// ignoring case and diacritics, every word of it in any order; rows go with
// their row mates, a heading shows its whole section or grid.
TEST_F(Finder, AQueryNarrowsThePageToTheRowsThatMatch) {
    const int all = ShownSettings();
    struct Case {
        const char* language;
        const char* query;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
    };
    const Case cases[] = {
        {"en", "phone number 2", {"EditPhoneNumber2", "cmbACK2"}, {"EditPhoneNumber1", "edSMS1", "seAlarmMax"}},
        {"en", "BATTERY", {"edSMS9", "cbEvent9S2", "edCID10", "edBattLow"}, {"edBattHigh", "edSMS1", "seTestFreq"}},
        {"en", "rel2:", {"seRelay2Timed", "tbRelay2MaxTemp", "_edRelay2Control"}, {"seRelay1Timed", "EditPhoneNumber1"}},
        {"en", "edsms1", {"edSMS1", "edSMS10", "edSMS11", "cbEvent1T1"}, {"edSMS2", "edCID2"}},
        {"en", "relay outputs", {"seRelay1Timed", "seRelay2Timed"}, {"EditPhoneNumber1", "seIn1Sensitivity"}},
        {"en", "acknowledgement", {"cmbACK1", "EditPhoneNumberSu", "cbSMSfw"}, {"edSMS1"}},
        {"en", "normally closed", {"_edIN1", "_edIN2"}, {"cbTempSens", "seIn1Sensitivity"}},
        {"hu", "riaszt", {"edSMS1", "edSMS5"}, {"edSMS2", "EditPhoneNumber1"}},
        {"hu", "homerseklet", {"tbMinTemp", "edSMS5"}, {"EditPhoneNumber1"}},
        {"cz", "TEPLOTA", {"tbMinTemp", "tbMaxTemp"}, {"EditPhoneNumber1", "edSMS1"}},
        {"cz", "telefonni cislo 2", {"EditPhoneNumber2"}, {"EditPhoneNumber3"}},
        // Every word, in any order, each in the row, its grid or its section.
        {"en", "phone 3", {"EditPhoneNumber3", "cmbACK3"}, {"EditPhoneNumber2", "edSMS3"}},
        {"en", "3 number phone", {"EditPhoneNumber3"}, {"EditPhoneNumber4", "EditPhoneNumberSu"}},
        {"en", "sms alarm", {"edSMS1", "edSMS3", "edSMS5"}, {"EditPhoneNumber1", "seAlarmMax"}},
        {"en", "temperature relay", {"tbRelay1MinTemp", "tbRelay2MaxTemp"}, {"tbMinTemp", "seIn1Sensitivity"}},
        {"hu", "2 telefonszam", {"EditPhoneNumber2"}, {"EditPhoneNumber1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + ": " + c.query);
        controller->languageManager.SelectLanguage(c.language);
        Type(QString::fromUtf8(c.query));
        for (const char* name : c.shown) EXPECT_TRUE(Shown(name)) << name;
        for (const char* name : c.hidden) EXPECT_FALSE(Shown(name)) << name;
        EXPECT_FALSE(W().lbNoMatch->isVisibleTo(&W()));
        EXPECT_LT(ShownSettings(), all);
    }
    Type("no such setting");
    EXPECT_EQ(ShownSettings(), 0);
    EXPECT_EQ(controller->finder->ShownRows(), 0);
    EXPECT_TRUE(W().lbNoMatch->isVisibleTo(&W()));
}

// Clearing the search gives back the page exactly: every widget where it was.
// What stays while narrowed does not move sideways; hidden controls keep their
// values, and Escape clears the field that has the focus.
TEST_F(Finder, ClearingTheSearchRestoresThePageExactly) {
    QApplication::processEvents();
    std::map<QWidget*, QRect> before;
    for (QWidget* w : W().settingsContent->findChildren<QWidget*>())
        if (w->isVisibleTo(&W())) before[w] = w->geometry();
    QWidget* code = W().Control<QWidget>("edCID9");
    const QRect codeBefore = code->geometry();
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber1");
    phone->setText("+3611");

    W().activateWindow();
    QTest::keyClick(&W(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(W().edFind->hasFocus()) << "Ctrl+F";
    QTest::keyClicks(W().edFind, "battery");
    QApplication::processEvents();
    EXPECT_FALSE(Shown("EditPhoneNumber1"));
    EXPECT_EQ(code->geometry().left(), codeBefore.left()) << "columns held";
    EXPECT_EQ(code->geometry().width(), codeBefore.width());
    EXPECT_EQ(phone->text(), "+3611");

    QTest::keyClick(W().edFind, Qt::Key_Escape);
    EXPECT_TRUE(W().edFind->text().isEmpty());
    QApplication::processEvents();
    int moved = 0;
    for (const auto& [w, rect] : before) {
        if (!w->isVisibleTo(&W()) || w->geometry() != rect) ++moved;
    }
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(phone->text(), "+3611");
}

// "Only changed" leaves the rows with a setting that differs from the module,
// combined with the search text, and follows the marks as they come and go.
TEST_F(Finder, OnlyChangedCombinesWithTheSearch) {
    KnowTheModule();
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber2");
    auto* sms = W().Control<QLineEdit>("edSMS1");
    phone->setText("+3622");
    sms->setText("Riaszt\u00E1s");
    W().Control<QSlider>("tbMaxTemp")->setValue(33);
    W().Control<QCheckBox>("cbOnlyChanged")->click();
    QApplication::processEvents();
    EXPECT_TRUE(Shown("EditPhoneNumber2"));
    EXPECT_TRUE(Shown("cmbACK2")) << "the row goes whole";
    EXPECT_TRUE(Shown("edSMS1"));
    EXPECT_TRUE(Shown("tbMaxTemp"));
    EXPECT_FALSE(Shown("EditPhoneNumber1"));
    EXPECT_FALSE(Shown("edSMS2"));
    EXPECT_EQ(controller->finder->ShownRows(), 3);

    Type("sms");
    EXPECT_TRUE(Shown("edSMS1"));
    EXPECT_FALSE(Shown("EditPhoneNumber2"));
    EXPECT_FALSE(Shown("cbSMSfw")) << "matches, but unchanged";
    controller->changeMarks->Revert(sms);
    QApplication::processEvents();
    EXPECT_FALSE(Shown("edSMS1"));
    EXPECT_TRUE(W().lbNoMatch->isVisibleTo(&W()));

    W().Control<QCheckBox>("cbOnlyChanged")->click();
    Type("");
    EXPECT_EQ(ShownSettings(), W().parameterList.Count());
}

}  // namespace
}  // namespace varnex
