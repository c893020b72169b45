// What the module takes for each kind of setting, from the catalogue.
#include "params/ValueRules.h"

#include <gtest/gtest.h>

#include <string>

#include "params/Catalogue.h"

namespace varnex {
namespace {

using Kind = ValueProblem::Kind;

struct Case {
    const char* key;
    const wchar_t* value;
    Kind expected;
};

// One table for every rule: the valid edges of each, and each way to miss it.
const Case kCases[] = {
    // Spin edits and bars: whole numbers within the row's range.
    {"EVH:PROPS.MAXTIM", L"5", Kind::None},
    {"EVH:PROPS.MAXTIM", L"25", Kind::None},
    {"EVH:PROPS.MAXTIM", L"99", Kind::OutOfRange},
    {"EVH:PROPS.MAXTIM", L"4", Kind::OutOfRange},
    {"EVH:PROPS.MAXTIM", L"abc", Kind::NotInteger},
    {"EVH:PROPS.MAXTIM", L"", Kind::NotInteger},
    {"EVH:PROPS.MAXTIM", L" 10", Kind::NotInteger},
    {"EVH:PROPS.MAXTIM", L"+10", Kind::NotInteger},
    {"EVH:PROPS.MAXTIM", L"1e1", Kind::NotInteger},
    {"EVH:PROPS.MAXTIM", L"99999999999999999999", Kind::NotInteger},
    {"EVH:PROPS.TESTFREQ", L"0", Kind::None},
    {"EVH:PROPS.TESTFREQ", L"-3", Kind::OutOfRange},
    {"BATT:RANG.LOW", L"28000", Kind::None},
    {"BATT:RANG.LOW", L"28001", Kind::OutOfRange},
    {"TEMP:RANG.LOW", L"-32", Kind::None},
    {"TEMP:RANG.HIGH", L"61", Kind::OutOfRange},
    {"REL2:TMPL.VAL", L"-33", Kind::OutOfRange},
    // Lists: one of their positions.
    {"CALL:USER1.NMOD", L"0", Kind::None},
    {"CALL:USER4.NMOD", L"2", Kind::None},
    {"CALL:USER1.NMOD", L"3", Kind::NotAChoice},
    {"CALL:USER1.NMOD", L"-1", Kind::NotAChoice},
    {"CALL:USER1.NMOD", L"x", Kind::NotInteger},
    // Phone numbers: empty, or an optional "+" and 1 to 20 digits.
    {"CALL:USER1.PN", L"", Kind::None},
    {"CALL:USER1.PN", L"+36301234567", Kind::None},
    {"CALL:SUNR1.PN", L"06301234567", Kind::None},
    {"CALL:REMNR1.PN", L"+12345678901234567890", Kind::None},
    {"CALL:REMNR1.PN", L"123456789012345678901", Kind::PhoneLength},
    {"CALL:USER2.PN", L"+", Kind::PhoneLength},
    {"CALL:USER2.PN", L"+36 30 1234567", Kind::PhoneCharacter},
    {"CALL:USER2.PN", L"06-30-1234567", Kind::PhoneCharacter},
    {"CALL:USER3.PN", L"call me maybe", Kind::PhoneCharacter},
    {"CALL:USER3.PN", L"+3630x 1", Kind::PhoneCharacter},
    {"CALL:USER3.PN", L"36+30", Kind::PhoneCharacter},
    // The codes keep their checks.
    {"EVH:Z1A.CEID", L"1130", Kind::None},
    {"EVH:TMPSR.CEID", L"3602", Kind::None},
    {"EVH:Z1A.CEID", L"11x", Kind::ContactId},
    {"EVH:Z1A.CEID", L"2130", Kind::ContactId},
    {"EVH:TEST.CEID", L"11300", Kind::ContactId},
    {"UID:CIDUID.CID", L"09AF", Kind::None},
    {"UID:CIDUID.CID", L"09af", Kind::UserId},
    // SMS texts: 160 characters the module can store.
    {"SMS:Z1A.SMS", L"Riaszt\u00E1s: bej\u00E1rati ajt\u00F3", Kind::None},
    {"SMS:Z1A.SMS", L"Alarm\u0103 \u0219", Kind::None},  // a best fit the module stores
    {"SMS:TMPSA.SMS", L"", Kind::None},
    {"SMS:Z1A.SMS", L"Alarm \u4E2D", Kind::Unstorable},
    {"SMS:Z1A.SMS", L"\U0001F600", Kind::Unstorable},
    // The hidden holders: their codes, and what a write repairs first.
    {"DIN:Z1.POL", L"NC", Kind::None},
    {"DIN:Z2.POL", L"N", Kind::None},
    {"DIN:Z1.POL", L"XX", Kind::NotACode},
    {"REL1:PROPS.MO", L"", Kind::None},
    {"REL1:PROPS.MO", L"7", Kind::NotACode},
    {"REL2:ONM3.MTE", L"3", Kind::None},
    {"REL2:ONM3.MTE", L"", Kind::NotACode},
    // Every text: no control character, none of the reply markers.
    {"SMS:Z1A.SMS", L"A\nset REM:UPW C,7402,1111\nB", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"A\rB", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"tab\there", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"bell\x07", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"del\x7F", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"c1\x85", Kind::ControlCharacter},
    {"SMS:Z1A.SMS", L"x->PASS y", Kind::ProtocolMarker},
    {"SMS:Z1A.SMS", L"z:L2 >w", Kind::ProtocolMarker},
    {"SMS:Z1A.SMS", L":L0 >", Kind::ProtocolMarker},
    {"SMS:Z1A.SMS", L"a :L9 > b", Kind::ProtocolMarker},
    {"SMS:Z1A.SMS", L"a:L2>b -> PASS", Kind::None},  // near misses are plain text
    {"CALL:USER1.PN", L"+36\n", Kind::ControlCharacter},
    {"EVH:PROPS.MAXTIM", L"10\r\n", Kind::ControlCharacter},
    {"DIN:Z1.POL", L"NO\n", Kind::ControlCharacter},
    // Check boxes take anything: every text checks them.
    {"CALL:FWNRS.MODE", L"yes", Kind::None},
};

TEST(ValueRules, EachKindOfSettingTakesWhatTheModuleTakes) {
    for (const Case& c : kCases) {
        const ParamDef* row = FindParameter(c.key);
        ASSERT_NE(row, nullptr) << c.key;
        const ValueProblem problem = CheckValue(*row, c.value);
        EXPECT_EQ(problem.kind, c.expected) << c.key << " = \"" << std::wstring(c.value).size() << " chars\"";
        EXPECT_EQ(problem.Valid(), c.expected == Kind::None) << c.key;
    }
}

TEST(ValueRules, OnlyControlCharactersAndMarkersCanNeverBeSent) {
    for (const Case& c : kCases) {
        const ValueProblem problem = CheckValue(*FindParameter(c.key), c.value);
        EXPECT_EQ(problem.Unsendable(), c.expected == Kind::ControlCharacter || c.expected == Kind::ProtocolMarker)
            << c.key;
    }
}

TEST(ValueRules, TheProblemCarriesWhatItsSentenceNeeds) {
    const ValueProblem range = CheckValue(*FindParameter("EVH:PROPS.MAXTIM"), L"99");
    EXPECT_EQ(range.low, 5);
    EXPECT_EQ(range.high, 25);
    const ValueProblem list = CheckValue(*FindParameter("CALL:USER1.NMOD"), L"9");
    EXPECT_EQ(list.high - list.low + 1, 3) << "three choices";
    EXPECT_EQ(CheckValue(*FindParameter("SMS:Z1A.SMS"), std::wstring(161, L'x')).low, 161);
    EXPECT_EQ(CheckValue(*FindParameter("SMS:Z1A.SMS"), std::wstring(160, L'x')).kind, Kind::None);
    EXPECT_EQ(CheckValue(*FindParameter("CALL:USER1.PN"), L"06-30").detail, L"-");
    EXPECT_EQ(CheckValue(*FindParameter("CALL:USER1.PN"), L"06x 30").detail, L" ") << "blanks named first";
    EXPECT_EQ(CheckValue(*FindParameter("SMS:Z1A.SMS"), L"x->PASS").detail, L"->PASS");
    EXPECT_EQ(CheckValue(*FindParameter("DIN:Z1.POL"), L"XX").detail, L"NO, NC, CA");
}

// The defaults a fresh window writes are all values the module takes.
TEST(ValueRules, EveryDefaultIsValid) {
    for (const ParamDef& row : ParameterCatalogue())
        EXPECT_TRUE(CheckValue(row, std::wstring(row.defaultValue.begin(), row.defaultValue.end())).Valid())
            << row.key;
}

}  // namespace
}  // namespace varnex
