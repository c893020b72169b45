// The whole-configuration read and write against the module simulator, over
// a window of the catalogue's controls.
#include "params/Transfer.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSlider>
#include <QWidget>
#include <chrono>
#include <stdexcept>
#include <map>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "link/Codepage.h"
#include "link/CommandProtocol.h"
#include "params/ControlCodec.h"
#include "sim/ModuleSimulator.h"
#include "widgets/RadioGroup.h"
#include "widgets/SpinEdit.h"
#include "support/CatalogueWindow.h"

// Readable failures for Qt text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace varnex {
namespace {

std::string Wire(const std::string& utf8) { return EncodeAnsi(QString::fromStdString(utf8).toStdWString()); }

using testing::OtherValue;

class Transfer : public ::testing::Test {
protected:
    Transfer() {
        progress.setMaximum(parameters.Count());
        commands.reset(link.CreateSlot(2));
        commands->receiveListeners.Add(&replies);
        protocol.SetCommandChannel(commands.get());
        commands->WriteString("set REM:UPW P,7402\n");
        for (int i = 0; i < 2000 && module.Level() != 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        protocol.ClearReplyBuffer();
    }
    ~Transfer() override {
        link.Stop();
        commands->receiveListeners.Remove(&replies);
    }
    QString Value(const std::string& control) { return ui.Value(control); }
    void SetValue(const std::string& control, const QString& value) { ui.SetValue(control, value); }

    testing::CatalogueWindow ui;
    QWidget& window = ui.root;
    ControlDescList& parameters = ui.parameters;
    QProgressBar progress;
    sim::ModuleSimulator module;
    sim::FramedLoopback link{module};
    std::unique_ptr<Slot> commands;
    CommandProtocol protocol{nullptr, nullptr};
    ResponseConnection replies{&protocol, &CommandProtocol::OnCommandText};
    std::vector<std::string> reasons;
    ConfigurationTransfer transfer{protocol, parameters, &progress, &window,
                                   [this](const char* r) {
                                       reasons.push_back(r);
                                       EXPECT_EQ(transfer.busy, reasons.size() % 2 == 1) << r;
                                   }};
};

TEST_F(Transfer, AFullReadFillsEveryControlAndAWriteSendsThemBack) {
    for (const auto& row : ParameterCatalogue()) module.SetParameterValue(row.key, Wire(OtherValue(row)));
    // The table's texts are values of their own, not ones the module takes.
    EXPECT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings. 26 of them are not valid.");
    EXPECT_EQ(reasons, (std::vector<std::string>{"ReadStart", "ReadEnd"}));
    EXPECT_FALSE(transfer.busy);
    EXPECT_EQ(progress.value(), 205);
    EXPECT_EQ(transfer.readReplies.size(), 205);
    for (const auto& row : ParameterCatalogue())
        ASSERT_EQ(Value(row.control), QString::fromStdString(OtherValue(row))) << row.key;

    for (const auto& row : ParameterCatalogue()) module.SetParameterValue(row.key, "x");
    EXPECT_EQ(transfer.WriteToDevice(), "Wrote 205 of 205 settings.");
    for (const auto& row : ParameterCatalogue())
        ASSERT_EQ(QString::fromStdWString(DecodeAnsi(module.Parameter(row.key))),
                  QString::fromStdString(OtherValue(row)))
            << row.key;
}

TEST_F(Transfer, ALoggedOutModuleStopsTheReadAndTheRestKeepTheirValues) {
    const auto& rows = ParameterCatalogue();
    for (const auto& row : rows) module.SetParameterValue(row.key, Wire(OtherValue(row)));
    module.SetDropToLevelZeroAfter(49);
    EXPECT_EQ(transfer.ReadFromDevice(),
              "Read stopped after 49 settings: the module logged out. 18 of them are not valid.");
    EXPECT_EQ(transfer.readReplies.size(), 49);
    EXPECT_EQ(progress.value(), 49);
    for (std::size_t i = 0; i < rows.size(); ++i)
        ASSERT_EQ(Value(rows[i].control), QString::fromStdString(i < 49 ? OtherValue(rows[i]) : rows[i].defaultValue))
            << rows[i].key;
}

// A query's answer names its key: an answer for another key (a late one,
// or a module that mixes them up) is no answer to it, and never lands in the
// control of the key it names. Three exchanges in a row without an answer of
// their own stop a read: the module has stopped answering.
TEST_F(Transfer, AnAnswerForAnotherKeyIsNoAnswerAndSilenceStopsTheRead) {
    protocol.tryBudget = std::chrono::milliseconds(30);
    module.SetParameterValue("CALL:USER1.NMOD", "2");
    module.SetReplyForKey("CALL:USER1.NMOD");  // every query is answered for this key
    EXPECT_EQ(transfer.ReadFromDevice(), "Read stopped after 0 settings: the module stopped answering.");
    EXPECT_TRUE(transfer.StoppedSilent());
    EXPECT_FALSE(transfer.complete);
    EXPECT_EQ(Value("cmbACK1"), "0") << "not taken from another query's answer";
    EXPECT_EQ(module.Commands().size(), 1u + 3u * 4u) << "three queries of four tries, then no more";
    module.SetReplyForKey("");

    // Silent halfway: what came before is kept, and the read says why it stopped.
    module.SetParameterValue("CALL:USER1.NMOD", "1");
    module.SetSilentAfter(20);
    EXPECT_EQ(transfer.ReadFromDevice(), "Read stopped after 20 settings: the module stopped answering.");
    EXPECT_EQ(Value("cmbACK1"), "1");
    EXPECT_EQ(transfer.readReplies.size(), 22) << "with the two unanswered before the third";
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Incomplete);
    EXPECT_EQ(transfer.VerifyWithDevice(), "Verify stopped after 0 settings: the module stopped answering.");
}

// The end of a read refreshes the link state, which may log in and open a
// window; an error there while the read's own error is on its way out must
// not end the program, and busy is clear either way.
TEST_F(Transfer, TheEndOfAFailedReadIsCleanedUpOutsideTheUnwinding) {
    const auto& rows = ParameterCatalogue();
    std::size_t bad = 0;
    while (rows[bad].kind != ControlKind::ComboBox) ++bad;
    module.SetParameterValue(rows[bad].key, "abc");
    int ends = 0;
    ConfigurationTransfer failing{protocol, parameters, &progress, &window, [&](const char* r) {
                                      if (std::string(r) != "ReadEnd") return;
                                      ++ends;
                                      throw std::runtime_error("the refresh failed");
                                  }};
    EXPECT_THROW(failing.ReadFromDevice(), ConversionError);  // the first error is the one that counts
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(failing.busy);
    module.SetParameterValue(rows[bad].key, "1");
    EXPECT_THROW(failing.ReadFromDevice(), std::runtime_error);  // alone, the refresh's own error comes through
    EXPECT_FALSE(failing.busy);
}

TEST_F(Transfer, ABadValueStopsTheApplyButNotTheWindow) {
    const auto& rows = ParameterCatalogue();
    std::size_t bad = 0;
    while (rows[bad].kind != ControlKind::ComboBox) ++bad;
    module.SetParameterValue(rows[bad].key, "abc");
    QString line;
    EXPECT_THROW(transfer.ReadFromDevice([&](const QString& l) { line = l; }), ConversionError);
    EXPECT_FALSE(transfer.busy);
    EXPECT_EQ(reasons.back(), "ReadEnd");
    EXPECT_EQ(line, QStringLiteral("Read stopped at setting %1 of 205 (%2): 'abc' is not a valid integer value")
                        .arg(bad + 1)
                        .arg(QString::fromStdString(rows[bad].key)));
}

TEST_F(Transfer, AWriteStopsAtTheFirstUnconfirmedSetting) {
    const auto& rows = ParameterCatalogue();
    for (const auto& row : rows) module.SetParameterValue(row.key, "old");
    module.SetDropToLevelZeroAfter(99);
    const QString line = transfer.WriteToDevice();
    EXPECT_EQ(line, QStringLiteral("Write stopped at setting 100 of 205 (%1): the module logged out.")
                        .arg(QString::fromStdString(rows[99].key)));
    EXPECT_EQ(progress.value(), 99);
    EXPECT_NE(module.Parameter(rows[98].key), "old");
    EXPECT_EQ(module.Parameter(rows[99].key), "old");
    EXPECT_EQ(module.Commands().size(), 1u + 100u);  // the login, 99 sets and the refused one
}

TEST_F(Transfer, TheHoldersAreRepairedBeforeTheWrite) {
    SetValue("_edIN1", "N");
    SetValue("_edIN2", "NC");
    SetValue("_edRelay2Control", "");
    transfer.WriteToDevice();
    EXPECT_EQ(Value("_edIN1"), "NO");
    EXPECT_EQ(module.Parameter("DIN:Z1.POL"), "NO");
    EXPECT_EQ(module.Parameter("DIN:Z2.POL"), "NC");
    EXPECT_EQ(module.Parameter("REL2:PROPS.MO"), "1");
}

// A setting the module does not take stops the write before anything is
// sent, whichever write it is, and names what is wrong; allowed, it goes out
// as it stands, with the outcome line saying so.
TEST_F(Transfer, AnInvalidSettingStopsTheWriteUnlessAllowed) {
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    SetValue("edCID1", "11x");
    SetValue("seAlarmMax", "99");
    for (const bool changesOnly : {false, true}) {
        const std::size_t before = module.Commands().size();
        const QString line = changesOnly ? transfer.WriteChangesToDevice() : transfer.WriteToDevice();
        EXPECT_EQ(line, "Nothing was written: 2 settings are not valid (the first: EVH:Z1A.CEID).");
        EXPECT_EQ(module.Commands().size(), before) << "not a byte";
        EXPECT_FALSE(transfer.complete);
        ASSERT_EQ(transfer.refused.size(), 2u);
        EXPECT_EQ(parameters.At(transfer.refused[0].row).key, "EVH:Z1A.CEID");
        EXPECT_EQ(transfer.refused[0].value, "11x");
        EXPECT_EQ(transfer.refused[0].why, "a Contact-ID code is 4 digits beginning with 1 or 3");
        EXPECT_EQ(transfer.refused[1].why, "not between 5 and 25");
        EXPECT_FALSE(transfer.refused[1].unsendable);
    }
    transfer.allowInvalid = true;
    std::vector<QString> lines;
    transfer.WriteChangesToDevice([&](const QString& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Writing anyway: 2 settings are not valid and are sent as they stand.");
    EXPECT_EQ(lines[1], "Wrote 2 changed settings. 2 settings written were not valid.");
    EXPECT_TRUE(transfer.refused.empty());
    EXPECT_EQ(module.Parameter("EVH:Z1A.CEID"), "11x");
    EXPECT_EQ(module.Parameter("EVH:PROPS.MAXTIM"), "99");
}

// What the module gave and nobody changed goes back as it came, valid or
// not: a read followed by a write leaves the module as it was, values a list
// or bar has no place for included.
TEST_F(Transfer, WhatTheModuleGaveGoesBackAsItCame) {
    module.SetParameterValue("EVH:PROPS.MAXTIM", "99");
    module.SetParameterValue("CALL:USER1.NMOD", "9");
    module.SetParameterValue("TEMP:RANG.HIGH", "70");
    module.SetParameterValue("CALL:USER2.PN", "+36 30");
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings. 4 of them are not valid.");
    EXPECT_EQ(Value("cmbACK1"), "9");
    EXPECT_EQ(Value("tbMaxTemp"), "70");
    EXPECT_EQ(static_cast<QSlider*>(ui.Control("tbMaxTemp"))->value(), 60) << "the bar stands at its end";
    EXPECT_EQ(static_cast<QComboBox*>(ui.Control("cmbACK1"))->currentIndex(), -1);
    std::map<std::string, std::string> before;
    for (const auto& row : ParameterCatalogue()) before[row.key] = module.Parameter(row.key);
    for (const auto& row : ParameterCatalogue()) module.SetParameterValue(row.key, "stale");
    EXPECT_EQ(transfer.WriteToDevice(), "Wrote 205 of 205 settings.");
    for (const auto& row : ParameterCatalogue()) EXPECT_EQ(module.Parameter(row.key), before[row.key]) << row.key;
    EXPECT_EQ(transfer.VerifyWithDevice(), "Verified 205 settings. No setting differs from the module.");

    // Changed by the user, it is the user's value, and it must be valid.
    SetValue("EditPhoneNumber2", "+36 31");
    EXPECT_EQ(transfer.WriteToDevice(), "Nothing was written: 1 setting is not valid (CALL:USER2.PN).");
    EXPECT_EQ(transfer.refused.at(0).why, "a phone number holds no blanks: an optional + and digits only");
}

// A value that holds the reply's own marker cannot be told from the reply's
// end: it is no usable reply, never a shorter value or none.
TEST_F(Transfer, AValueHoldingTheReplyMarkerIsNoUsableReply) {
    protocol.tryBudget = std::chrono::milliseconds(30);
    module.SetParameterValue("SMS:Z1A.SMS", "x->PASS y");
    module.SetParameterValue("SMS:Z1R.SMS", "z:L2 >w");  // a prompt inside ends the answer early
    const QString before1 = Value("edSMS1");
    const QString before2 = Value("edSMS2");
    EXPECT_EQ(transfer.ReadFromDevice(), "Read 203 of 205 settings: 2 got no usable reply.");
    EXPECT_EQ(Value("edSMS1"), before1);
    EXPECT_EQ(Value("edSMS2"), before2);
    EXPECT_FALSE(transfer.complete);
}

// A module that answers late gets each set again and answers both copies.
// The second copy's answer comes while the next set waits; it is that copy's,
// and never confirms the next set, which here the module did not even get.
TEST_F(Transfer, ALateAnswerNeverConfirmsTheNextSet) {
    // The answers of a quick module before it slows down are no measure.
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    protocol.tryBudget = std::chrono::milliseconds(100);
    module.SetLatency(std::chrono::milliseconds(250));
    SetValue("EditPhoneNumber1", "+3611");
    SetValue("EditPhoneNumber3", "+3633");
    EXPECT_EQ(transfer.WriteChangesToDevice(), "Wrote 2 changed settings.") << "late, but each its own answer";
    EXPECT_EQ(module.Parameter("CALL:USER3.PN"), "+3633");

    SetValue("EditPhoneNumber1", "+3612");
    SetValue("EditPhoneNumber2", "+3622");
    module.SetDeafTo("CALL:USER2.PN");  // lost on the way, every time
    EXPECT_EQ(transfer.WriteChangesToDevice(),
              "Write of changes stopped at change 2 of 2 (CALL:USER2.PN): the module stopped answering.");
    EXPECT_EQ(module.Parameter("CALL:USER1.PN"), "+3612");
    EXPECT_NE(module.Parameter("CALL:USER2.PN"), "+3622");
    EXPECT_EQ(transfer.record.Value(L"CALL:USER2.PN"), nullptr) << "what the module holds there is not known now";
}

// A line break would end the set command early and run the rest as a
// command of its own; a reply marker would cut the module's answer short.
// Neither is ever sent: not when allowed, not when the module is taken to
// hold it already.
TEST_F(Transfer, ATextThatWouldRunAsCommandsIsNeverSent) {
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    const QString pasted = "A\nset REM:UPW C,7402,1111\nB";
    transfer.allowInvalid = true;
    for (const QString& value : {pasted, QStringLiteral("x->PASS y"), QStringLiteral("z:L2 >w")}) {
        SetValue("edSMS1", value);
        // As if the module held it: nobody changed it since.
        transfer.record.Confirmed(L"SMS:Z1A.SMS", value.toStdWString());
        const std::size_t before = module.Commands().size();
        EXPECT_EQ(transfer.WriteToDevice(), "Nothing was written: 1 setting is not valid (SMS:Z1A.SMS).");
        ASSERT_EQ(transfer.refused.size(), 1u);
        EXPECT_TRUE(transfer.refused[0].unsendable);
        EXPECT_EQ(module.Commands().size(), before);
    }
    EXPECT_EQ(module.Password(), "7402");
    // The protocol itself refuses such a text too, whoever asks.
    EXPECT_EQ(protocol.SetParameter(L"SMS:Z1A.SMS", L"A\nB"), 0);
    EXPECT_EQ(protocol.SendPassword(L"7402", L"1\n2"), 0);
    EXPECT_EQ(module.Password(), "7402");
}

// A text with characters the module cannot store is not valid: allowed, it
// goes out with "?" in their place, and both outcome lines count such texts.
TEST_F(Transfer, TextsTheModuleCannotStoreAreSentOnlyWhenAllowed) {
    SetValue("edSMS1", QString::fromUtf8("Alarm 中"));
    SetValue("edSMS2", QString::fromUtf8("Alarmă ș"));  // a best fit: stored as ş
    EXPECT_EQ(transfer.WriteToDevice(), "Nothing was written: 1 setting is not valid (SMS:Z1A.SMS).");
    EXPECT_EQ(transfer.refused.at(0).why, QString::fromUtf8("holds \"中\", which the module cannot store"));
    transfer.allowInvalid = true;
    std::vector<QString> lines;
    transfer.WriteToDevice([&](const QString& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].toStdString(), "Writing anyway: 1 setting is not valid and is sent as it stands.");
    EXPECT_EQ(lines[1].toStdString(), "Writing: 1 text holds characters the module cannot store; they are sent as \"?\".");
    EXPECT_EQ(lines[2].toStdString(),
              "Wrote 205 of 205 settings. 1 setting written was not valid. 1 text holds characters the module cannot store.");
    EXPECT_TRUE(transfer.complete);
    EXPECT_EQ(module.Parameter("SMS:Z1A.SMS"), "Alarm ?");
    EXPECT_EQ(module.Parameter("SMS:Z1R.SMS"), "Alarm\xE3 \xBA");
    SetValue("edSMS1", "Alarm");
    lines.clear();
    transfer.WriteToDevice([&](const QString& l) { lines.push_back(l); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].toStdString(), "Wrote 205 of 205 settings.");
}

// Write changes sends exactly the sets a full write sends for the settings
// that differ from what the module was read to hold, in catalogue order.
TEST_F(Transfer, WriteChangesSendsOnlyWhatDiffersFromTheModule) {
    EXPECT_EQ(transfer.WriteChangesToDevice(),
              "The module's values are not known: read it first, or write every setting with Write.");
    EXPECT_EQ(module.Commands().size(), 1u) << "nothing but the login";

    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    EXPECT_EQ(transfer.WriteChangesToDevice(), "No setting differs from the module.");
    SetValue("EditPhoneNumber2", "+36301234567");
    SetValue("cbSMSfw", "0");
    SetValue("edSMS1", QString::fromStdString("Riaszt\u00E1s \"x\" \u0151"));
    EXPECT_EQ(transfer.ChangedRows().size(), 3u);
    const std::size_t before = module.Commands().size();
    EXPECT_EQ(transfer.WriteChangesToDevice(), "Wrote 3 changed settings.");
    EXPECT_TRUE(transfer.complete);
    const auto all = module.Commands();
    const std::vector<std::string> sent(all.begin() + static_cast<long>(before), all.end());
    const std::vector<std::string> expected = {
        "sc \"CALL:USER2.PN=+36301234567#\"\r\n",
        "sc \"CALL:FWNRS.MODE=0#\"\r\n",
        "sc \"SMS:Z1A.SMS=" + Wire("Riaszt\u00E1s \"x\" \u0151") + "#\"\r\n",
    };
    EXPECT_EQ(sent, expected);
    EXPECT_TRUE(transfer.ChangedRows().empty()) << "the confirmed sets are what the module holds now";
    EXPECT_EQ(transfer.WriteChangesToDevice(), "No setting differs from the module.");
}

TEST_F(Transfer, WriteChangesStopsAtARefusedSetAndForgetsTheModule) {
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    SetValue("EditPhoneNumber1", "+3611");
    SetValue("EditPhoneNumber3", "+3633");
    SetValue("EditPhoneNumber4", "+3644");
    module.SetDropToLevelZeroAfter(2);
    EXPECT_EQ(transfer.WriteChangesToDevice(),
              "Write of changes stopped at change 3 of 3 (CALL:USER4.PN): the module logged out.");
    EXPECT_FALSE(transfer.complete);
    EXPECT_EQ(module.Parameter("CALL:USER1.PN"), "+3611");
    EXPECT_EQ(module.Parameter("CALL:USER3.PN"), "+3633");
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Unknown);
}

// A module changed behind the program's back: verify lists every setting
// where it and the window differ, in catalogue order and as the window would
// show the module's value, leaves the window alone, and records the module,
// so the differences are what Write changes then sends.
TEST_F(Transfer, VerifyFindsWhereTheModuleAndTheWindowDiffer) {
    ASSERT_EQ(transfer.ReadFromDevice(), "Read 205 of 205 settings.");
    EXPECT_EQ(transfer.VerifyWithDevice(), "Verified 205 settings. No setting differs from the module.");
    EXPECT_TRUE(transfer.complete);

    module.SetParameterValue("CALL:USER1.NMOD", "9");  // beyond the list: it stands as it came
    module.SetParameterValue("CALL:FWNRS.MODE", "0");
    module.SetParameterValue("TEMP:RANG.LOW", "x7");    // no position at all: it stands as it came
    module.SetParameterValue("SMS:Z1A.SMS", Wire("Riaszt\u00E1s"));
    SetValue("EditPhoneNumber2", "+3622");              // and one the window changed
    const QString phone1 = Value("EditPhoneNumber1");
    const std::size_t before = module.Commands().size();
    EXPECT_EQ(transfer.VerifyWithDevice(), "Verified 205 settings. 5 settings differ from the module.");
    EXPECT_EQ(module.Commands().size() - before, 205u) << "one query a setting, no set";

    std::vector<std::string> found;
    for (const auto& d : transfer.differences)
        found.push_back((d.key + ": " + d.window + " | " + d.module).toStdString());
    ASSERT_EQ(found.size(), 5u);
    EXPECT_EQ(found[0], "CALL:USER2.PN: +3622 | ");
    EXPECT_EQ(found[1], "CALL:USER1.NMOD: 0 | 9");
    EXPECT_EQ(found[2], "CALL:FWNRS.MODE: 1 | 0");
    EXPECT_EQ(found[3], "SMS:Z1A.SMS: " + Value("edSMS1").toStdString() + " | Riaszt\u00E1s");
    EXPECT_EQ(found[4], "TEMP:RANG.LOW: 0 | x7");
    EXPECT_EQ(Value("EditPhoneNumber2"), "+3622") << "the window keeps its values";
    EXPECT_EQ(Value("cmbACK1"), "0");
    EXPECT_EQ(Value("EditPhoneNumber1"), phone1);

    // What the module holds is known again: the differences are the changes.
    EXPECT_EQ(transfer.ChangedRows().size(), 5u);
    EXPECT_EQ(transfer.WriteChangesToDevice(), "Wrote 5 changed settings.");
    EXPECT_EQ(module.Parameter("TEMP:RANG.LOW"), "0");
    EXPECT_EQ(transfer.VerifyWithDevice(), "Verified 205 settings. No setting differs from the module.");

    // A verify that stops early is no basis for changes, and says why.
    module.SetDropToLevelZeroAfter(30);
    EXPECT_EQ(transfer.VerifyWithDevice(),
              "Verify stopped after 30 settings: the module logged out.");
    EXPECT_FALSE(transfer.complete);
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Unknown);
}

TEST_F(Transfer, AReadStoppedEarlyKeepsWhatItReadButIsNoBasisForChanges) {
    module.SetDropToLevelZeroAfter(20);
    transfer.ReadFromDevice();
    // The module logged out: it may hold anything by its next login.
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Unknown);

    module.SetDropToLevelZeroAfter(0);
    module.SetLevel(2);
    protocol.tryBudget = std::chrono::milliseconds(30);
    module.SetSilent(true);  // no answer at all, the link fine
    transfer.ReadFromDevice();
    module.SetSilent(false);
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Unknown);
    const auto& rows = ParameterCatalogue();
    module.SetSilentAfter(4);
    transfer.ReadFromDevice();
    EXPECT_EQ(transfer.record.state(), ModuleRecord::State::Incomplete);
    ASSERT_NE(transfer.record.Value(QString::fromStdString(rows[3].key).toStdWString()), nullptr);
    EXPECT_EQ(transfer.WriteChangesToDevice().left(22), "The last read stopped ");
}

}  // namespace
}  // namespace varnex
