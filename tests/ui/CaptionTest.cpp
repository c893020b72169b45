// The names of the settings, as the configuration report and the Compare
// window give them, against the window's own captions in two languages.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QStringList>
#include <map>
#include <string>

#include "support/WindowWithoutModule.h"
#include "ui/PageKit.h"
#include "ui/SettingDisplay.h"

namespace varnex {
namespace {

const QString kSeparator = QStringLiteral(" \u203A ");

class Caption : public testing::WindowWithoutModule {
protected:
    const ControlDesc& Setting(const char* name) {
        for (int i = 0; i < W().parameterList.Count(); ++i)
            if (W().parameterList.At(i).control->objectName() == QLatin1String(name)) return W().parameterList.At(i);
        ADD_FAILURE() << "no setting " << name;
        return W().parameterList.At(0);
    }
};

// The caption a control carries itself, where it has one: a button's text or
// a box's title; for a hidden holder, that of what shows it.
QString OwnCaption(QWidget* control) {
    QWidget* shown = pagekit::ShownBy(control);
    if (qobject_cast<QAbstractButton*>(shown) || qobject_cast<QGroupBox*>(shown)) return pagekit::CaptionText(shown);
    return {};
}

// Each of the 205 names its own caption, no other check box's, no caption
// twice, and reads unlike every other.
TEST_F(Caption, EverySettingIsNamedByItsOwnCaptionOnceAndUniquely) {
    ASSERT_EQ(W().parameterList.Count(), 205);
    for (const char* language : {"en", "hu"}) {
        SCOPED_TRACE(language);
        controller->languageManager.SelectLanguage(QLatin1String(language));
        std::map<QWidget*, QString> checkBoxCaptions;
        for (int i = 0; i < W().parameterList.Count(); ++i) {
            QWidget* control = W().parameterList.At(i).control;
            if (qobject_cast<QAbstractButton*>(control) && !OwnCaption(control).isEmpty())
                checkBoxCaptions[control] = OwnCaption(control);
        }
        ASSERT_GT(checkBoxCaptions.size(), 30u) << "the relays' check boxes carry their captions";

        std::map<QString, QString> named;  // caption, the control that has it
        for (int i = 0; i < W().parameterList.Count(); ++i) {
            const ControlDesc& setting = W().parameterList.At(i);
            const QString caption = SettingCaption(setting);
            SCOPED_TRACE(setting.control->objectName().toStdString() + ": " + caption.toStdString());
            const QStringList parts = caption.split(kSeparator);
            EXPECT_FALSE(parts.contains(QString())) << "an empty part";
            QStringList once = parts;
            EXPECT_EQ(once.removeDuplicates(), 0) << "a caption named twice";
            const QString own = OwnCaption(setting.control);
            if (!own.isEmpty()) {
                EXPECT_EQ(parts.last(), own);
            }
            // The same words on the other relay's box, or on the box that
            // stops what this one starts, are this one's own all the same.
            for (const auto& [box, text] : checkBoxCaptions) {
                if (text != own) {
                    EXPECT_FALSE(parts.contains(text)) << "names " << box->objectName().toStdString();
                }
            }
            const auto [previous, fresh] = named.emplace(caption, setting.control->objectName());
            EXPECT_TRUE(fresh) << "reads as " << previous->second.toStdString();
        }
    }
}

// The layouts that used to lead to another control's caption: check boxes
// one under another, a box whose label stands beside it under another's
// heading, a grid cell, and holders shown by a group of buttons.
TEST_F(Caption, EachKindOfPlaceGivesTheNameTheWindowShows) {
    struct Case {
        const char* control;
        const char* caption;
    };
    const Case cases[] = {
        {"cbRelay1Z1Alarm", "Relay 1 \u203A Relay control \u203A Activation event \u203A IN1 Alarm"},
        {"cbRelay1Z2Alarm", "Relay 1 \u203A Relay control \u203A Activation event \u203A IN2 Alarm"},
        {"cbRelay1T2Start", "Relay 1 \u203A Relay control \u203A Activation \u203A Call from T2 phone number"},
        {"cbRelay2UnknownStop",
         "Relay 2 \u203A Relay control \u203A Deactivation event \u203A Call from unknown phone number"},
        {"rbRelay2SendAnswerSMS", "Relay 2 \u203A Relay control \u203A Send response SMS"},
        {"cbTempSens", "Temperature sensor"},
        {"cbSMSfw", "Forward incomming SMS to phone number 1"},
        {"cbEvent1T1", "01. IN1 Alarm \u203A T1"},
        {"cbEventTEMPR_S4", "10. Temperature sensor restore \u203A S4"},
        {"cbEvent11IsCID", "13. Test report \u203A Mon. stat."},
        {"edCID3", "03. IN2 Alarm \u203A Contact-ID code"},
        {"cmbACK4", "Phone number 4 \u203A Acknowledgement"},
        {"_edIN2", "IN2"},
        {"seRelay1Timed", "Relay 1 \u203A Timed (1-9999 sec)"},
        {"_edRelay1Control", "Relay 1 \u203A Relay control"},
        {"_edRelay2TempInOut", "Relay 2 \u203A Relay control \u203A On temperature event"},
        {"tbRelay2MaxTemp", "Relay 2 \u203A Relay control \u203A Max. temperature threshold"},
        {"tbMinTemp", "Temperature \u203A Min. temperature threshold"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SettingCaption(Setting(c.control)).toStdString(), c.caption) << c.control;
    }
}

}  // namespace
}  // namespace varnex
