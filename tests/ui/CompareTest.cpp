// The comparison of the window with a settings file: the window that lists
// the differences and takes the picked ones, and the batch step.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTemporaryDir>
#include <sstream>
#include <string>

#include "params/ControlCodec.h"
#include "support/WindowWithoutModule.h"
#include "ui/Batch.h"
#include "ui/CompareWindow.h"
#include "ui/MainController.h"

namespace varnex {
namespace {

// S converts QStrings so gtest can compare and print them as std::string.
std::string S(const QString& s) { return s.toStdString(); }

class Compare : public testing::WindowWithoutModule {
protected:
    // C looks up a window control by its object name, with the wanted widget type.
    template <typename T>
    T* C(const char* name) { return W().Control<T>(name); }
    // A site's file that differs from the window in a check box, a list, a
    // track bar and an SMS text with Windows-1250 letters.
    QString SiteFile() {
        // The four controls are changed and the window is saved to site.ini. They are then set
        // back to index 0 and the value 40, not to what was saved before, so the test relies on
        // the window starting with those values.
        const QString path = dir.filePath("site.ini");
        const bool forward = C<QCheckBox>("cbSMSfw")->isChecked();
        const QString sms = C<QLineEdit>("edSMS1")->text();
        C<QCheckBox>("cbSMSfw")->setChecked(!forward);
        C<QComboBox>("cmbACK2")->setCurrentIndex(2);
        C<QSlider>("tbMaxTemp")->setValue(33);
        C<QLineEdit>("edSMS1")->setText(QString::fromUtf8("Riaszt\u00E1s, \u0151r\u0151k"));
        controller->operations.Save(path);
        C<QCheckBox>("cbSMSfw")->setChecked(forward);
        C<QComboBox>("cmbACK2")->setCurrentIndex(0);
        C<QSlider>("tbMaxTemp")->setValue(40);
        C<QLineEdit>("edSMS1")->setText(sms);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(Compare, TheWindowListsTheDifferencesAsShownAndTakesThePickedOnes) {
    const QString path = SiteFile();
    const QString degrees = C<QLabel>("lbMaxCelsius")->text();
    std::vector<std::vector<std::string>> rows;
    bool filtered = false;
    // The hook stands in for showing the dialog, and its return value is taken as the dialog's
    // result.
    controller->execCompareWindow = [&](QDialog& d) {
        auto& compare = static_cast<CompareWindow&>(d);
        QTableWidget* table = compare.tblCompare;
        // All rows are read before any filtering or ticking.
        for (int r = 0; r < table->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < table->columnCount(); ++c) row.push_back(S(table->item(r, c)->text()));
            rows.push_back(row);
        }
        EXPECT_FALSE(compare.btnTakeSelected->isEnabled()) << "nothing ticked yet";
        compare.edCompareFilter->setText("ORO");  // finds "őrők", whatever the case and accents
        // With the filter on, row 0 (the acknowledgement) is hidden and row 2 (the SMS) is
        // visible.
        filtered = table->isRowHidden(0) && !table->isRowHidden(2);
        // Select all ticks only the visible SMS row. After the filter is cleared, row 3 (the
        // temperature) is ticked by hand, which makes two chosen rows.
        compare.btnSelectAll->click();  // the rows in sight
        compare.edCompareFilter->clear();
        table->item(3, 0)->setCheckState(Qt::Checked);
        EXPECT_EQ(compare.Chosen().size(), 2u);
        compare.btnTakeSelected->click();
        return d.result();
    };
    controller->CompareWithFile(path);
    // In the order of the settings page.
    const std::vector<std::vector<std::string>> expected = {
        {"Phone number 2 \u203A Acknowledgement", "CALL:USER2.NMOD", "no ack., # = Stop", "ack. upon call reject"},
        {"Forward incomming SMS to phone number 1", "CALL:FWNRS.MODE", "\u2611", "\u2610"},
        {"01. IN1 Alarm \u203A SMS message (max. 160 characters)", "SMS:Z1A.SMS", "IN1 Alarm",
         "Riaszt\u00E1s, \u0151r\u0151k"},
        {"Temperature \u203A Max. temperature threshold", "TEMP:RANG.HIGH", "40 \u00B0C", "33 \u00B0C"},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(filtered);
    EXPECT_EQ(S(controller->Outcome()), "Took 2 settings from site.ini.");
    EXPECT_EQ(C<QSlider>("tbMaxTemp")->value(), 33);
    // The degrees label is worked out from the slider, so it changes with the taken value.
    EXPECT_NE(C<QLabel>("lbMaxCelsius")->text(), degrees) << "the rules followed the take";
    EXPECT_EQ(S(C<QLineEdit>("edSMS1")->text()), "Riaszt\u00E1s, \u0151r\u0151k");
    // The forward box and the acknowledgement list were not picked, so they keep the window's own
    // values.
    EXPECT_TRUE(C<QCheckBox>("cbSMSfw")->isChecked()) << "not picked: as it was";
    EXPECT_EQ(C<QComboBox>("cmbACK2")->currentIndex(), 0);
}

// The list names each setting as the window does: a check box by its own
// caption under its boxes, not by the one above it, nor by another column's
// heading; a holder by what shows it.
TEST_F(Compare, TheListNamesCheckBoxesAndHoldersAsTheWindowShowsThem) {
    // The five boxes and the holder are toggled, saved and then toggled back. The file therefore
    // differs in exactly these six settings.
    const char* boxes[] = {"cbEvent3S2", "cbTempSens", "cbRelay1Z2Alarm", "cbRelay2T2Start", "cbRelay2UnknownStop"};
    for (const char* name : boxes) C<QCheckBox>(name)->toggle();
    auto* inOut = C<QLineEdit>("_edRelay1TempInOut");
    const QString mode = inOut->text();
    // Switching between 3 and 2 makes sure the holder's value really differs, whatever it was.
    SetControlValue(inOut, mode == "3" ? "2" : "3");
    const QString path = dir.filePath("boxes.ini");
    controller->operations.Save(path);
    for (const char* name : boxes) C<QCheckBox>(name)->toggle();
    SetControlValue(inOut, mode);

    std::vector<std::string> captions;
    controller->execCompareWindow = [&](QDialog& d) {
        QTableWidget* table = static_cast<CompareWindow&>(d).tblCompare;
        for (int r = 0; r < table->rowCount(); ++r) captions.push_back(S(table->item(r, 0)->text()));
        // Returning 0, which is QDialog::Rejected, takes nothing; only the captions are wanted.
        return 0;
    };
    controller->CompareWithFile(path);
    const std::vector<std::string> expected = {
        "03. IN2 Alarm \u203A S2",
        "Temperature sensor",
        "Relay 1 \u203A Relay control \u203A Activation event \u203A IN2 Alarm",
        "Relay 1 \u203A Relay control \u203A On temperature event",
        "Relay 2 \u203A Relay control \u203A Activation event \u203A Call from T2 phone number",
        "Relay 2 \u203A Relay control \u203A Deactivation event \u203A Call from unknown phone number",
    };
    EXPECT_EQ(captions, expected);
}

TEST_F(Compare, CancelOrAnUnreadableFileChangesNothing) {
    const QString path = SiteFile();
    controller->execCompareWindow = [](QDialog& d) {
        static_cast<CompareWindow&>(d).btnSelectAll->click();
        static_cast<CompareWindow&>(d).btnCompareCancel->click();
        return d.result();
    };
    controller->CompareWithFile(path);
    EXPECT_EQ(S(controller->Outcome()), "Nothing taken from site.ini.");
    EXPECT_EQ(C<QSlider>("tbMaxTemp")->value(), 40);

    bool shown = false;
    // The comma expression sets shown and returns 0 as the dialog's result.
    controller->execCompareWindow = [&](QDialog&) { return shown = true, 0; };
    // An unreadable file throws before the dialog is shown, but it still sets the outcome.
    EXPECT_THROW(controller->CompareWithFile(dir.filePath("missing.ini")), SettingsFileError);
    EXPECT_FALSE(shown);
    EXPECT_EQ(S(controller->Outcome()), "Unable to open " + S(dir.filePath("missing.ini")));
    // A file saved from the window itself has no differences, so the dialog is not shown.
    controller->operations.Save(dir.filePath("same.ini"));
    controller->CompareWithFile(dir.filePath("same.ini"));
    EXPECT_FALSE(shown);
    EXPECT_EQ(S(controller->Outcome()), "No setting differs from same.ini.");
}

TEST_F(Compare, TheBatchStepPrintsTheDifferencesAndEndsWithStatusFive) {
    const QString path = SiteFile();
    struct Case {
        QStringList args;
        int status;
        std::string out;
        std::string err;
    };
    // The step prints each setting's raw values, such as 0 and 2 or 40 and 33, not the texts the
    // window shows. Opening the file first leaves nothing to differ.
    const Case cases[] = {
        {{"compare", path},
         kBatchDiffers,
         "CALL:USER2.NMOD: window \"0\" file \"2\"\n"
         "CALL:FWNRS.MODE: window \"1\" file \"0\"\n"
         "SMS:Z1A.SMS: window \"IN1 Alarm\" file \"Riaszt\u00E1s, \u0151r\u0151k\"\n"
         "TEMP:RANG.HIGH: window \"40\" file \"33\"\n",
         "varnex: compare " + S(path) + ": 4 settings differ from site.ini.\n"},
        {{"open", path, "compare", path}, kBatchOk, "", "No setting differs from site.ini."},
        {{"compare", dir.filePath("missing.ini")}, kBatchStepFailed, "", "failed: Unable to open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.args.join(' ')));
        BatchOptions options;
        QString error;
        ASSERT_TRUE(ParseBatchArguments(c.args, &options, &error)) << S(error);
        // Each case gets its own unattended controller with no HID backend, so a file opened in
        // one case does not carry over to the next.
        MainController batch(none, MainController::Run::Unattended);
        std::ostringstream out, err;
        EXPECT_EQ(RunBatch(batch, options, out, err, 300), c.status) << err.str();
        EXPECT_EQ(out.str(), c.out);
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }
}

}  // namespace
}  // namespace varnex
