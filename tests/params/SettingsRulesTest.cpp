/*
 * Tests the settings rules that ConnectSettingsRules wires onto a catalogue window. They cover the
 * linked temperature bars and their Celsius labels, red marking of codes, user numbers and texts
 * with a reason in the tooltip, holder edits and radio buttons that follow each other, and input
 * one shared with the temperature sensor. Each test builds a RulesWindow and then drives controls
 * either directly or through SetValue, the way a read fills them. It then checks values, palette
 * colours and the reasons the rules report.
 */
#include "params/SettingsRules.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <string>
#include <vector>

#include "params/ControlNotes.h"
#include "support/CatalogueWindow.h"

namespace varnex {
namespace {

// The catalogue's controls plus the visible mirrors and labels the rules use,
// each row of radio buttons in a container of its own.
class RulesWindow : public testing::CatalogueWindow {
public:
    // Every named widget is created before ConnectSettingsRules, so the rules can find them by
    // name. RunTemperatureRules then fills the Celsius labels, which the first test expects to
    // read 0°C and 40°C straight after construction.
    RulesWindow() {
        // Each relay gets three rows: mode (Timed or Bistable), control source, and temperature
        // mode. For relay 1 the names are built as rbRelay1Timed, rbRelay1ControlAlarm, and so on.
        for (const char* n : {"1", "2"}) {
            const QString r = QStringLiteral("rbRelay%1").arg(n);
            Row({r + "Timed", r + "Bistable"});
            Row({r + "ControlAlarm", r + "ControlPhone", r + "ControlTemp"});
            Row({r + "TempIn", r + "TempOut", r + "TempPlus", r + "TempMinus"});
        }
        for (const char* name : {"lbMinCelsius", "lbMaxCelsius", "lbRelay1MinCelsius", "lbRelay1MaxCelsius",
                                 "lbRelay2MinCelsius", "lbRelay2MaxCelsius"})
            (new QLabel(&root))->setObjectName(name);
        for (const char* name : {"rgIN1", "rgIN2"}) (new RadioGroup(&root))->setObjectName(name);
        // rgIN1 has a fourth, empty item that the sensor rule treats as CA: selecting index 3
        // lands on index 2. rgIN2 has only the three real choices.
        Group("rgIN1")->setItems({"NO", "NC", "CA", ""});
        Group("rgIN2")->setItems({"NO", "NC", "CA"});
        // Every reason a rule reports is stored in order, so tests can check that something was
        // reported and what the last reason was.
        ConnectSettingsRules(&root, [this](const char* reason) { reasons.push_back(reason); });
        RunTemperatureRules(&root);
    }
    QRadioButton* Button(const QString& name) { return root.findChild<QRadioButton*>(name); }
    RadioGroup* Group(const QString& name) { return root.findChild<RadioGroup*>(name); }
    QSlider* Bar(const QString& name) { return root.findChild<QSlider*>(name); }
    QString Label(const QString& name) { return root.findChild<QLabel*>(name)->text(); }
    QLineEdit* Edit(const QString& name) { return root.findChild<QLineEdit*>(name); }
    QCheckBox* Box(const QString& name) { return root.findChild<QCheckBox*>(name); }
    // An exact match with pure red; a valid edit goes back to the palette's own base colour, so
    // any other colour counts as not marked.
    bool Red(const QString& name) { return Edit(name)->palette().color(QPalette::Base) == QColor(255, 0, 0); }
    std::vector<std::string> reasons;

private:
    // Each row gets its own parent widget. Qt radio buttons are auto-exclusive among siblings, so
    // without this, checking one row's button would uncheck the other rows.
    void Row(const QStringList& names) {
        auto* box = new QWidget(&root);
        for (const auto& n : names) (new QRadioButton(box))->setObjectName(n);
    }
};

// Each bar stops one step short of crossing the other. A minimum of 60 against a maximum of 40
// stops at 39, and a maximum of -32 against a minimum of 0 stops at 1. Labels follow, negative
// values included.
TEST(SettingsRules, TheBarBeingMovedGivesWay) {
    RulesWindow w;
    EXPECT_EQ(w.Label("lbMinCelsius").toStdString(), "0°C");
    EXPECT_EQ(w.Label("lbMaxCelsius").toStdString(), "40°C");
    w.Bar("tbMinTemp")->setValue(60);
    EXPECT_EQ(w.Bar("tbMinTemp")->value(), 39);
    EXPECT_EQ(w.Label("lbMinCelsius").toStdString(), "39°C");
    w.Bar("tbMinTemp")->setValue(0);
    w.Bar("tbMaxTemp")->setValue(-32);
    EXPECT_EQ(w.Bar("tbMaxTemp")->value(), 1);
    EXPECT_EQ(w.Label("lbMaxCelsius").toStdString(), "1°C");
    w.Bar("tbRelay2MinTemp")->setValue(-5);
    EXPECT_EQ(w.Label("lbRelay2MinCelsius").toStdString(), "-5°C");
    // A read applies the minimum first: 45 stops at 39, then the maximum goes to 50.
    w.Bar("tbMaxTemp")->setValue(40);
    // The maximum is still 40 here, so 45 is clamped to 39; only then is 50 applied to the maximum
    // and accepted.
    w.SetValue("tbMinTemp", "45");
    w.SetValue("tbMaxTemp", "50");
    EXPECT_EQ(w.Value("tbMinTemp").toStdString(), "39");
    EXPECT_EQ(w.Value("tbMaxTemp").toStdString(), "50");
}

// A valid code is exactly four ASCII digits starting with 1 or 3. The cases reject a wrong first
// digit, a length of three or five, a letter, the empty text, and a full-width digit.
TEST(SettingsRules, CodesAndUserNumbersAreCheckedOnEveryChange) {
    RulesWindow w;
    const std::pair<const char*, bool> codes[] = {{"1130", true}, {"3602", true}, {"2130", false}, {"113", false},
                                                  {"11300", false}, {"1A30", false}, {"0130", false}, {"", false},
                                                  {"１130", false}};
    for (const char* edit : {"edCID1", "edCID11", "edCID_TEMP_S", "edCID_TEMP_R"})
        for (const auto& [text, valid] : codes) {
            // Setting a different text first makes the next setText a real change, so the check
            // runs even when a case repeats the previous text.
            w.Edit(edit)->setText("9");
            w.Edit(edit)->setText(QString::fromUtf8(text));
            EXPECT_EQ(w.Red(edit), !valid) << edit << " '" << text << "'";
        }
    // A user number is four characters of 0-9 and capital A-F; the lower-case 09af is marked.
    const std::pair<const char*, bool> users[] = {{"0000", true}, {"09AF", true}, {"FFFF", true},
                                                  {"09af", false}, {"12345", false}, {"12G4", false}};
    for (const auto& [text, valid] : users) {
        w.Edit("edTUserID")->setText("x");
        w.Edit("edTUserID")->setText(text);
        EXPECT_EQ(w.Red("edTUserID"), !valid) << text;
        EXPECT_EQ(w.Value("edTUserID").toStdString(), text);  // never changed, only coloured
    }
    // Code checks report through the callback, and every reason recorded here is EditValidation.
    EXPECT_FALSE(w.reasons.empty());
    for (const auto& r : w.reasons) EXPECT_EQ(r, "EditValidation");
}

// The hidden box _cbRelay1Timed mirrors the Timed/Bistable pair: Bistable clears it, and checking
// it selects Timed.
TEST(SettingsRules, RelayHoldersAndTheirButtonsFollowEachOther) {
    RulesWindow w;
    w.Button("rbRelay1Bistable")->setChecked(true);
    EXPECT_FALSE(w.Box("_cbRelay1Timed")->isChecked());
    w.Box("_cbRelay1Timed")->setChecked(true);
    EXPECT_TRUE(w.Button("rbRelay1Timed")->isChecked());

    const std::pair<const char*, const char*> control[] = {
        {"2", "rbRelay1ControlTemp"}, {"0", "rbRelay1ControlAlarm"}, {"7", "rbRelay1ControlPhone"},
        {"2", "rbRelay1ControlTemp"}, {"", "rbRelay1ControlPhone"}};
    // 2 selects Temp and 0 selects Alarm, while both 7 and the empty text select Phone. Going back
    // to 2 afterwards shows the buttons keep following the holder.
    for (const auto& [text, button] : control) {
        w.SetValue("_edRelay1Control", text);
        EXPECT_TRUE(w.Button(button)->isChecked()) << "'" << text << "'";
    }
    w.Button("rbRelay2ControlAlarm")->setChecked(true);
    EXPECT_EQ(w.Value("_edRelay2Control").toStdString(), "0");

    // Minus writes 3, 1 selects Out, and Plus writes 2. A value outside the range, such as 5,
    // unchecks all four buttons without picking a default.
    w.Button("rbRelay2TempMinus")->setChecked(true);
    EXPECT_EQ(w.Value("_edRelay2TempInOut").toStdString(), "3");
    w.SetValue("_edRelay2TempInOut", "1");
    EXPECT_TRUE(w.Button("rbRelay2TempOut")->isChecked());
    w.SetValue("_edRelay2TempInOut", "5");
    for (const char* b : {"rbRelay2TempIn", "rbRelay2TempOut", "rbRelay2TempPlus", "rbRelay2TempMinus"})
        EXPECT_FALSE(w.Button(b)->isChecked()) << b;
    w.Button("rbRelay2TempPlus")->setChecked(true);  // still selectable after all were cleared
    EXPECT_EQ(w.Value("_edRelay2TempInOut").toStdString(), "2");
}

// The sensor and input one exclude each other. Choosing NC clears the sensor box, and checking the
// box forces NO (index 0). _edIN1 holds the chosen item's text each time.
TEST(SettingsRules, TheTemperatureSensorSharesInputOne) {
    RulesWindow w;
    w.Box("cbTempSens")->setChecked(true);
    w.Group("rgIN1")->setItemIndex(1);
    EXPECT_FALSE(w.Box("cbTempSens")->isChecked());
    EXPECT_EQ(w.Value("_edIN1").toStdString(), "NC");
    w.Box("cbTempSens")->setChecked(true);
    EXPECT_EQ(w.Group("rgIN1")->itemIndex(), 0);
    EXPECT_EQ(w.Value("_edIN1").toStdString(), "NO");
    w.Group("rgIN1")->setItemIndex(3);  // the item under the sensor box acts as CA
    EXPECT_EQ(w.Group("rgIN1")->itemIndex(), 2);
    EXPECT_EQ(w.Value("_edIN1").toStdString(), "CA");
    w.Box("cbTempSens")->setChecked(false);
    EXPECT_EQ(w.Value("_edIN1").toStdString(), "CA");
    // An unknown text such as XX leaves the group where it was, at CA.
    w.SetValue("_edIN1", "XX");
    EXPECT_EQ(w.Group("rgIN1")->itemIndex(), 2);
    // Input two follows its holder both ways with no sensor rule: NC gives index 1, and index 2
    // gives CA.
    w.SetValue("_edIN2", "NC");
    EXPECT_EQ(w.Group("rgIN2")->itemIndex(), 1);
    w.Group("rgIN2")->setItemIndex(2);
    EXPECT_EQ(w.Value("_edIN2").toStdString(), "CA");
    // A read ends with the sensor: NC for IN1 and the sensor on give NO.
    w.SetValue("_edIN1", "NC");
    w.SetValue("cbTempSens", "1");
    EXPECT_EQ(w.Value("_edIN1").toStdString(), "NO");
}

// A text the module cannot store is marked as an invalid code is, the moment
// it is typed or loaded; the comma-below Romanian letters have a fit and
// pass.
TEST(SettingsRules, TextsTheModuleCannotStoreAreMarkedAtOnce) {
    // Starts from an empty edit, so the checks below depend only on the typed text.
    RulesWindow w;
    QLineEdit* sms = w.Edit("edSMS1");
    sms->clear();
    QTest::keyClicks(sms, "Alarm ");
    EXPECT_FALSE(w.Red("edSMS1"));
    // A key that types a character beyond ASCII, as a keyboard layout does.
    QTest::sendKeyEvent(QTest::Click, sms, Qt::Key_unknown, QString::fromUtf8("中"), Qt::NoModifier);
    EXPECT_EQ(sms->text().toStdString(), "Alarm 中");
    EXPECT_TRUE(w.Red("edSMS1"));
    QTest::keyClick(sms, Qt::Key_Backspace);
    EXPECT_FALSE(w.Red("edSMS1"));

    // The accented Latin letters and € in the first row stay clear, as does the empty text. 中, an
    // emoji and ā are marked.
    const std::pair<const char*, bool> texts[] = {
        {"Riasztás őű", false}, {"Poplach ŠČŘŽ €", false}, {"Alarmă ș ț Ș Ț", false}, {"", false},
        {"中", true},            {"ok 😀", true},           {"ā", true},               {"Alarm", false},
    };
    for (const char* edit : {"edSMS1", "edSMSTEMP_R"})
        for (const auto& [text, red] : texts) {
            w.SetValue(edit, QString::fromUtf8(text));
            EXPECT_EQ(w.Red(edit), red) << edit << " '" << text << "'";
        }
    // The code fields keep their own check, which already rejects such text.
    w.SetValue("edCID1", QString::fromUtf8("1中30"));
    EXPECT_TRUE(w.Red("edCID1"));
    w.SetValue("edCID1", "1130");
    EXPECT_FALSE(w.Red("edCID1"));
}

// Every kind of setting is checked at every change, by the program as by the
// user: marked red with the reason in its tooltip and accessible
// description, and cleared again once the value is one the module takes.
TEST(SettingsRules, EverySettingIsMarkedWithWhyItIsNotValid) {
    RulesWindow w;
    // 160 characters is the longest valid text; 161 is refused, with its length given in
    // parentheses. Both strings must outlive the table, which holds only their c_str pointers.
    static const std::string longest(160, 'x'), tooLong(161, 'x');
    const struct {
        const char* control;
        const char* value;
        const char* why;  // empty: valid
    } cases[] = {
        {"seAlarmMax", "99", "not between 5 and 25"},
        {"seAlarmMax", "abc", "not a whole number"},
        {"seAlarmMax", "25", ""},
        {"cmbACK1", "9", "not one of the list's 3 choices"},
        {"cmbACK1", "2", ""},
        {"tbRelay1MaxTemp", "70", "not between -32 and 60"},
        {"tbRelay1MaxTemp", "50", ""},
        {"EditPhoneNumber3", "call me maybe", "a phone number holds no blanks: an optional + and digits only"},
        {"EditPhoneNumber3", "06-30", "a phone number is an optional + and digits only, not \"-\""},
        {"EditPhoneNumber3", "+3630123456789012345678", "a phone number is an optional + and 1 to 20 digits"},
        {"EditPhoneNumber3", "+36301234567", ""},
        {"edSMS3", "x->PASS y", "holds \"->PASS\", a marker of the module's replies"},
        {"edSMS3", "A\nB", "holds a line break or another control character"},
        {"edSMS3", tooLong.c_str(), "longer than 160 characters (161)"},
        {"edSMS3", longest.c_str(), ""},
        {"edCID4", "11x", "a Contact-ID code is 4 digits beginning with 1 or 3"},
        {"edTUserID", "09af", "a user number is 4 characters of 0-9 and A-F (capitals)"},
        {"_edRelay1TempInOut", "5", "not one of 0, 1, 2, 3"},
        {"_edRelay1TempInOut", "3", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " = " + c.value);
        w.SetValue(c.control, QString::fromUtf8(c.value));
        QWidget* control = w.Control(c.control);
        EXPECT_EQ(InvalidReason(control).toStdString(), c.why);
        // An empty reason means valid, so comparing its first character with '\0' gives the
        // expected marked state.
        EXPECT_EQ(IsMarkedInvalid(control), *c.why != '\0');
        // The tooltip and accessible description both read, for example, "Not valid: not between 5
        // and 25." A valid value clears both to empty.
        const std::string note = *c.why ? "Not valid: " + std::string(c.why) + "." : "";
        EXPECT_EQ(control->toolTip().toStdString(), note);
        EXPECT_EQ(control->accessibleDescription().toStdString(), note);
        EXPECT_EQ(ShownAsInvalid(control), *c.why != '\0');
    }
    // The code fields' checks refresh the link state, as they always have.
    EXPECT_FALSE(w.reasons.empty());
    EXPECT_EQ(w.reasons.back(), "EditValidation");
}

// An edit the user changed keeps the window's palette, light or dark: only
// an invalid one gets a colour of ours, red behind dark text.
TEST(SettingsRules, MarksReadInLightAndDarkPalettes) {
    // The application palette is saved here and restored below so later tests see the original.
    // The window is built inside the block so it is destroyed before the palette is restored.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Window, QColor(45, 45, 45));
    QApplication::setPalette(dark);
    {
        RulesWindow w;
        QLineEdit* code = w.Edit("edCID2");
        // "9" is not a valid code: the edit turns pure red with black text, whatever the dark
        // palette says.
        w.SetValue("edCID2", "9");
        EXPECT_EQ(code->palette().color(QPalette::Base), QColor(255, 0, 0));
        EXPECT_EQ(code->palette().color(QPalette::Text), QColor(0, 0, 0)) << "dark text on the red";
        // Once valid, base and text return to the dark palette's own 30 and 230 greys, not to
        // light defaults.
        w.SetValue("edCID2", "1130");
        EXPECT_EQ(code->palette().color(QPalette::Base), QColor(30, 30, 30)) << "the palette's own base";
        EXPECT_EQ(code->palette().color(QPalette::Text), QColor(230, 230, 230));
        // A valid phone number is never painted, so it keeps the dark base.
        w.SetValue("EditPhoneNumber1", "+3630");
        EXPECT_EQ(w.Edit("EditPhoneNumber1")->palette().color(QPalette::Base), QColor(30, 30, 30));
    }
    QApplication::setPalette(before);
}

}  // namespace
}  // namespace varnex
