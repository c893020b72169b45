/*
 * Checks the built-in translation tables against fixed expectations. Every table must list the
 * same keys in one fixed order, and English must keep its exact wording. Each translated table
 * must keep the numbers, %N placeholders, units, signal names, padding blanks and combo item
 * structure of its English text, and must differ from English except where allowed. Translated()
 * ties each non-English table to its allowed sameness, its empty keys and its permitted non-ASCII
 * letters, and most tests loop over it. The behaviour of FindEntry and BuiltInTable on case,
 * unknown keys and unknown language codes is pinned down as well.
 */
#include "lang/Translations.h"

#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace varnex {
namespace {

// The keys every built-in table holds, in this order.
const std::vector<std::string> kKeys = {
    "Language", "tsSettings", "btnOpen", "btnRead", "btnSave", "btnWrite", "lbUserPhones", "lbEvents",
    "lnInputs", "lbRelayOutputs", "lbTCentr", "lbTPhone1", "lbTPhone2", "lbTPhone3", "lbTPhone4",
    "lbTPhoneSu", "lbTACK", "cbSMSfw", "lbContactID", "lbCode", "lbT1", "lbT2", "lbT3", "lbT4", "lbS1",
    "lbS2", "lbS3", "lbS4", "lbCent1", "lbCent2", "lbSMStext", "lbTAlarmMax", "lbTTestFreq", "lbLowBattery",
    "lbLowBatteryRestore", "lbEvent1", "lbEvent2", "lbEvent3", "lbEvent4", "lbEvent5", "lbEvent6",
    "lbEvent7", "lbEvent8", "lbEventTEMP_S", "lbEventTEMP_R", "lbEvent9", "lbEvent10", "lbEvent11",
    "btTestReportNow", "gbTemp", "lbMinTemp", "lbMaxTemp", "lbMinCelsius", "lbMaxCelsius", "rlbOpenAct",
    "rlbShortAct", "lbIN1", "lbIN2", "lbCarAlarm", "lbIN1Sensitivity", "lbIN2Sensitivity",
    "lbCarAlarmInterval", "lbTempSens", "gbRelay2", "rbRelay2Bistable", "rbRelay2Timed", "gbRelay2Control",
    "gbRelay2AlarmStartEvent", "cbRelay2Z1Alarm", "cbRelay2Z2Alarm", "gbRelay2AlarmStopEvent",
    "cbRelay2Z1Restore", "cbRelay2Z2Restore", "rbRelay2ControlPhone", "rbRelay2ControlAlarm",
    "gbRelay2PhoneStartEvent", "cbRelay2T1Start", "cbRelay2T2Start", "cbRelay2T3Start", "cbRelay2T4Start",
    "cbRelay2UnknownStart", "gbRelay2PhoneStopEvent", "cbRelay2T1Stop", "cbRelay2T2Stop", "cbRelay2T3Stop",
    "cbRelay2T4Stop", "cbRelay2UnknownStop", "rbRelay2ControlTemp", "lbRelay2MinTemp", "lbRelay2MaxTemp",
    "lbRelay2MinCelsius", "lbRelay2MaxCelsius", "rbRelay2TempIn", "rbRelay2TempOut", "rbRelay2SendAnswerSMS",
    "gbRelay1", "rbRelay1Bistable", "rbRelay1Timed", "gbRelay1Control", "gbRelay1AlarmStartEvent",
    "cbRelay1Z1Alarm", "cbRelay1Z2Alarm", "gbRelay1AlarmStopEvent", "cbRelay1Z1Restore", "cbRelay1Z2Restore",
    "rbRelay1ControlPhone", "rbRelay1ControlAlarm", "gbRelay1PhoneStartEvent", "cbRelay1T1Start",
    "cbRelay1T2Start", "cbRelay1T3Start", "cbRelay1T4Start", "cbRelay1UnknownStart", "gbRelay1PhoneStopEvent",
    "cbRelay1T1Stop", "cbRelay1T2Stop", "cbRelay1T3Stop", "cbRelay1T4Stop", "cbRelay1UnknownStop",
    "rbRelay1ControlTemp", "lbRelay1MinTemp", "lbRelay1MaxTemp", "lbRelay1MinCelsius", "lbRelay1MaxCelsius",
    "rbRelay1TempIn", "rbRelay1TempOut", "rbRelay1SendAnswerSMS", "lbTCentrPhone1", "lbTUserID", "tsStatus",
    "gbVersionInformation", "lbViType", "lbViHwVer", "lbViFwVer", "gbSystemTimer", "lbStUptime", "gGsmStatus",
    "lbGsmSignal", "lbGsmUptime", "lbGsmLowestSignal", "gbPowerSupply", "lbSupplyVoltage", "lbMinVoltage",
    "gbTemperature", "lbActTempSensor", "lbActTempModule", "gbInputs", "lbInputsIN1", "lbInputsIN2",
    "gbRelays", "lbRelay1", "lbRelay2", "tsLog", "cmbACK1", "cmbACK2", "cmbACK3", "cmbACK4", "txtActive",
    "txtInactive", "txtOn", "txtOff", "rbRelay1TempPlus", "rbRelay1TempMinus", "rbRelay2TempPlus",
    "rbRelay2TempMinus", "rbepw", "rbcpw", "lbLoginpw", "lbpwcorig", "lbpwcnew1", "lbpwcnew2",
    "lbSerportSelect", "lbModulePhoneNumber", "lbModemdetails", "btCSDConnect", "btCSDDisconnect",
    "lbReconnectMessage", "lbMess1", "lbMess2", "txtPasswordZero",
    "txtReadStoppedAt", "txtReadStoppedLoggedOut", "txtReadStoppedLinkLost", "txtReadDone", "txtReadPartly",
    "txtWritingInvalidOne", "txtWritingInvalidMany", "txtWriteDone", "txtWriteStopped", "txtWhyLoggedOut",
    "txtWhyLinkLost", "txtWhyNotConfirmed", "txtFieldMarkedInvalid", "txtFieldsMarkedInvalid",
    "txtUnableToOpen", "txtUnableToWrite", "txtOpenedSome", "txtOpened", "txtSaved", "txtOpenStopped",
    "txtNotAnInteger", "txtStatusProblem", "txtGsmSignalProblem", "txtAlreadyConnected", "txtTypePhoneNumber",
    "txtDialling", "txtDiallingCancelled", "txtNoSerialPort", "txtNoCall", "txtCallLoggingIn", "txtConnectedTo",
    "txtHungUp", "txtCallDroppedAtLogin", "txtLoginFailedHungUp", "txtHangingUp", "txtCallDropped",
    "txtDisconnected", "txtModem", "txtLanguageFileUnreadable", "txtLanguageNotStored", "txtLanguageNotText",
    "txtLogConnectionError", "txtLogHangingUp",
    "txtWritingUnstorableOne", "txtWritingUnstorableMany", "txtTextUnstorable", "txtTextsUnstorable",
    "txtSavedUnstorableOne", "txtSavedUnstorableMany", "txtNoSettingsInFile", "txtFileTooLarge",
    "btnWriteChanges", "txtChangesUnknown", "txtChangesIncomplete", "txtNoChanges", "txtWroteChangeOne",
    "txtWroteChanges", "txtWriteChangesStopped",
    "txtModuleHolds", "txtModuleValuesUnknown", "txtSettingDiffersOne", "txtSettingsDiffer",
    "btnRevertAll", "mnuRevert", "mnuRestoreDefault",
    "btnCancel", "txtReadCancelled", "txtWriteCancelled", "txtWriteChangesCancelled",
    "btnVerify", "txtVerified", "txtVerifiedPartly", "txtVerifyCancelled", "txtVerifyStoppedLoggedOut",
    "txtVerifyStoppedLinkLost", "txtFindPlaceholder", "cbOnlyChanged", "lbNoMatch",
    "btnCompare", "txtCompareTitle", "txtCompareIntro", "txtFilterPlaceholder", "txtColSetting", "txtColKey", "txtColWindow", "txtColFile", "btnSelectAll", "btnSelectNone", "btnTakeSelected", "txtFileMatches", "txtFileDiffersOne", "txtFileDiffers", "txtTookNone", "txtTookOne", "txtTookMany",
    "txtNoReportYet", "txtLastReport", "cbPauseRefresh", "cbRefreshOverCall", "btnExportHistory", "txtHistoryExported", "btnSaveLog", "btnClearLog", "btnSaveModemLog", "btnClearModemLog", "txtLogSaved", "btnReport", "btnPrint", "txtReportTitle", "txtReportDate", "txtReportMarkNote", "txtReportSaved", "txtReportPrinted",
    "txtWriteAllInstead", "txtWriteAll", "txtReplaceFile", "txtReplace",
    "txtHistoryRestarted", "txtWhyControlChar", "txtWhyMarker", "txtWhyNotInteger", "txtWhyOutOfRange",
    "txtWhyNotAChoice", "txtWhyTooLong", "txtWhyUnstorable", "txtWhyPhoneBlank", "txtWhyPhoneChar",
    "txtWhyPhoneLength", "txtWhyContactId", "txtWhyUserId", "txtWhyNotACode", "txtNotValid",
    "txtSettingInvalidOne", "txtSettingsInvalid", "txtWriteRefusedOne", "txtWriteRefusedMany",
    "txtInvalidTitle", "txtInvalidIntro", "txtInvalidIntroUnsendable", "btnShow", "btnWriteAnyway",
    "txtColValue", "txtColWhy", "txtColModule", "txtReviewIntroOne", "txtReviewIntroMany",
    "txtConfirmWriteAllNone", "txtConfirmWriteAllOne", "txtConfirmWriteAllMany", "txtConfirmWriteAllUnknown",
    "txtUnsavedTitle", "txtUnsavedEdits", "txtUnsavedBeforeClose", "txtUnsavedBeforeRead",
    "txtUnsavedBeforeOpen", "txtUnsavedBeforeRevert", "btnDiscard", "mnuUndo", "mnuRedo", "txtUndone",
    "txtRedone", "txtFileValuesInvalidOne", "txtFileValuesInvalidMany", "txtKnownNoneDiffer",
    "txtKnownOneDiffers", "txtKnownSomeDiffer", "txtPasswordUnsendable", "txtReadInvalidOne",
    "txtReadInvalidMany", "txtReadStoppedSilent", "txtVerifyStoppedSilent", "txtWhyStoppedAnswering",
    "txtLoginUnanswered", "txtLoginUnansweredHungUp", "txtHalfSavedRestored", "txtHalfSavedKept",
    "txtSitesNoFolder",
    "txtSitesCannotOpen",
    "txtSitesFailed",
    "txtSitesNotOurs",
    "txtSitesNewer",
    "txtSitesNoDriver",
    "txtSiteNameEmpty",
    "txtSiteExists",
    "txtSiteNotRecorded",
    "btnLoadVersion",
    "txtLoadedVersion",
    "txtImportedFrom",
    "tsSites",
    "btnNewSite",
    "btnEditSite",
    "btnChooseSite",
    "btnLeaveSite",
    "btnImportFolder",
    "lbSiteHistory",
    "btnCompareVersions",
    "btnSaveVersion",
    "btnSiteFromVersion",
    "btnOfferNew",
    "btnOfferClose",
    "btnOfferChoose",
    "txtOfferNoSite",
    "txtOfferSite",
    "txtOfferSites",
    "txtSiteSearchPlaceholder",
    "txtByName",
    "txtByLastContact",
    "txtKindAll",
    "txtKind_read",
    "txtKind_write",
    "txtKind_write-changes",
    "txtKind_verify",
    "txtKind_open",
    "txtKind_save",
    "txtKind_import",
    "txtColSiteName",
    "txtColCustomer",
    "txtColLastContact",
    "txtColLastOutcome",
    "txtColWhen",
    "txtColKind",
    "txtColOperator",
    "txtColLink",
    "txtColOutcome",
    "txtSiteBookAt",
    "txtSiteChosen",
    "txtNoSiteSelected",
    "txtSiteCreated",
    "txtImportedSites",
    "txtImportFolderTitle",
    "txtVersionName",
    "txtFromVersion",
    "txtVersionsTitle",
    "txtVersionsSame",
    "txtVersionsDifferOne",
    "txtVersionsDiffer",
    "txtNoValue",
    "btnClose",
    "txtNewSiteTitle",
    "txtSiteTitle",
    "lbSiteName",
    "lbSiteCustomer",
    "lbSiteAddress",
    "lbSiteContact",
    "lbSiteNotes",
    "lbSitePhone",
    "lbSitePort",
    "lbSiteAccount",
    "lbSitePassword",
    "cbShowPassword",
    "btnCreateSite",
    "btnSaveSite",
    "txtNoSiteBook",
    "txtLink_usb",
    "txtLink_call",
    "txtLink_none",
    "lbSiteFirstVersion",
    "btnSiteTemplate",
    "txtNoTemplate",
    "txtSiteOrder",
    "txtHistoryKind",
    "txtSitesRefused",
    "txtSitesUnreachable",
    "txtSitesPassword",
    "txtSiteGone",
    "txtSiteConflict",
    "txtSiteQueued",
    "txtSitesAwayShort",
    "txtSiteQueueSent",
    "txtSiteQueueWaiting",
    "btnDeleteSite",
    "btnSiteDatabase",
    "txtSitePasswordTitle",
    "txtSitePasswordAsk",
    "txtSiteConflictTitle",
    "btnConflictReload",
    "btnConflictOverwrite",
    "txtSitesBack",
    "txtSitesAway",
    "txtSiteBookServer",
    "txtRole_admin",
    "txtRole_technician",
    "txtRole_viewer",
    "txtRoleMayNot",
    "txtSiteReloaded",
    "txtDeleteSiteAsk",
    "txtSiteDeleted",
    "txtSiteBookNoPassword",
    "txtSiteBookTitle",
    "rbSiteBookFile",
    "rbSiteBookServer",
    "btnSiteBookBrowse",
    "txtSiteBookServerHint",
    "btnUseSiteBook",
    "txtKind_check",
    "btnSiteArchive",
    "txtArchiveTitle",
    "lbArchivePeriod",
    "txtArchiveLastDay",
    "txtArchiveLastWeek",
    "txtArchiveLastMonth",
    "txtArchiveLastYear",
    "txtArchiveEverything",
    "txtArchiveBetween",
    "lbArchiveFrom",
    "lbArchiveTo",
    "btnArchiveRefresh",
    "lbArchiveCharts",
    "txtArchiveLogAll",
    "txtArchiveLogLatest",
    "txtArchiveEmpty",
    "btnArchiveExport",
    "txtArchiveExported",
    "txtArchiveNotExported",
    "txtArchiveSpan",
    "lbSiteCheckDays",
    "txtCheckDaysNever",
    "txtCheckDaysSuffix",
    "lbSiteCheckWindow",
    "txtCheckWindowProblem",
    "txtColLastCheck",
    "txtColSignal",
    "txtColSupply",
    "lbCheckDifferences",
    "txtColSetting",
    "txtColRecorded",
    "txtColModule",
    "btnLoadModuleValues",
    "btnWriteRecorded",
    "txtLoadedModuleValues",
    "txtLoadedRecorded",
    "lbCheckModems",
    "txtCheckModemsHint",
    "txtNameCell",
    "txtNameInGroup",
    "txtNameCallTo",
    "txtNameSmsTo",
    "txtNameReportCid",
    "txtNameCidCode",
    "txtNameProgress",
    "txtNameLanguage",
    "txtNameLogAll",
    "txtNameLogFirst",
    "txtNameLogSecond",
    "txtNameSiteOrder",
    "txtNameHistoryKind",
    "txtChartName",
    "txtChartSummary",
    "txtNameDifferences",
    "mnuFile",
    "mnuModule",
    "mnuEdit",
    "mnuHelp",
    "mnuOpenRecent",
    "mnuSaveAs",
    "mnuQuit",
    "mnuFind",
    "mnuManual",
    "mnuAbout",
    "mnuNoRecent",
    "mnuClearRecent",
    "txtNoManualViewer",
    "txtAbout",
};

// Texts that a translation rightly leaves as in English: signal names,
// temperatures, and what the rows of the tables prescribe per language.
const std::set<std::string> kSameInEveryLanguage = {
    "lbT1", "lbT2", "lbT3", "lbT4", "lbS1", "lbS2", "lbS3", "lbS4", "lbIN1", "lbIN2", "lbInputsIN1",
    "lbInputsIN2", "lbMinCelsius", "lbMaxCelsius", "lbRelay1MinCelsius", "lbRelay1MaxCelsius",
    "lbRelay2MinCelsius", "lbRelay2MaxCelsius", "txtModem", "txtVersionName", "txtLink_usb",
    "txtNameCell", "txtNameInGroup",
};

// One translated language as the tests see it: a display name for traces, the table getter, the
// keys beyond kSameInEveryLanguage whose text may equal English, the keys whose text must be
// empty, and the extra letters allowed.
struct Language {
    const char* name;
    const TranslationTable& (*table)();
    const char* ownName;
    // Compared as a whole set, so a key listed here that was translated fails just as an unlisted
    // key whose text matches English does.
    std::set<std::string> alsoSameAsEnglish;
    // Must equal exactly the set of keys with empty text; those keys are then skipped by the
    // keeping checks.
    std::set<std::string> empty;
    QString letters;  // the letters beyond ASCII the language may use
};

// Built once on first call and returned by reference. It holds only the translated tables, because
// English is the reference they are compared against.
const std::vector<Language>& Translated() {
    static const std::vector<Language> languages = {
        {"Hungarian", &HungarianTable, "Magyar", {"lbContactID"}, {"lbCent1"}, "áéíóöőúüűÁÉÍÓÖŐÚÜŰ"},
        {"Romanian", &RomanianTable, "Română", {"txtActive", "txtInactive", "txtOn", "txtOff", "lbSiteContact", "txtKind_import", "txtRole_admin"}, {"lbCent1"},
         "ăâîșțĂÂÎȘȚ"},
        {"Czech", &CzechTable, "Čeština", {"txtOn", "txtOff", "txtKind_import"}, {}, "áčďéěíňóřšťúůýžÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ"},
    };
    return languages;
}

// Returns "<missing>" when FindEntry finds nothing, so a lost key fails as a readable text
// mismatch instead of dereferencing null.
std::string Text(const TranslationTable& table, const std::string& key) {
    const TranslationEntry* entry = FindEntry(table, key);
    return entry ? std::string(entry->text) : std::string("<missing>");
}

// Keeps the ASCII digits in order, so "11.  Battery low" yields "11". A translation must therefore
// keep the same digits in the same sequence, whatever words surround them.
std::string Digits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// The %1, %2, ... placeholders of a text, sorted: a translation may reorder
// them but must keep every one.
std::multiset<std::string> Placeholders(const std::string& text) {
    std::multiset<std::string> found;
    // Only % followed by 1-9 counts, and just two characters are taken. So "%10" counts as "%1",
    // while "%0" or a trailing "%" is ignored. For example, "%2 of %1" yields {"%1", "%2"}.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') found.insert(text.substr(i, 2));
    return found;
}

// Erases each %N pair without advancing, so "%1%2 rows" becomes " rows". This keeps placeholder
// numbers out of Digits, letting a translation reorder %1 and %2 without changing the digit
// sequence.
std::string WithoutPlaceholders(std::string text) {
    for (std::size_t i = 0; i + 1 < text.size();)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9') text.erase(i, 2);
        else ++i;
    return text;
}

// Collects keys in table order, so comparing with kKeys checks order and count as well as
// membership.
std::vector<std::string> Keys(const TranslationTable& table) {
    std::vector<std::string> keys;
    for (const auto& entry : table.entries) keys.emplace_back(entry.key);
    return keys;
}

// English is included here, unlike in Translated(), because it too must hold every key. Each
// table's Language entry must be its own name.
TEST(Translations, EveryTableHoldsTheKeysInOrderAndNamesItsLanguageFirst) {
    const struct {
        const TranslationTable& table;
        const char* ownName;
    } tables[] = {{EnglishTable(), "English"},
                  {HungarianTable(), "Magyar"},
                  {RomanianTable(), "Română"},
                  {CzechTable(), "Čeština"}};
    for (const auto& t : tables) {
        SCOPED_TRACE(t.ownName);
        // A vector comparison, so a missing, extra or reordered key each fails, and gtest prints
        // both lists.
        EXPECT_EQ(Keys(t.table), kKeys);
        EXPECT_EQ(Text(t.table, "Language"), t.ownName);
    }
}

// Pins English texts that must stay exactly as written, including double blanks, a padded group
// title and carriage-return-separated combo items. The other tests measure translations against
// these texts.
TEST(Translations, EnglishKeepsItsExactWording) {
    const std::pair<const char*, const char*> rows[] = {
        {"cbSMSfw", "Forward incomming SMS to phone number 1"},
        {"lbCarAlarm", "Car alarm adaptation  (Activation on impulses received in a regular rhythm)"},
        {"lbEvent9", "11.  Battery low"},
        {"lbEventTEMP_S", "09.  Temperature sensor error"},
        {"gbRelay1PhoneStartEvent", " Activation "},
        {"gbRelay2PhoneStartEvent", " Activation event "},
        {"cbRelay2T3Stop", "Call from T3 phone number"},
        {"lbRelay2MaxCelsius", "40 °C"},
        {"lbTTestFreq", "Test report frequency (0 - 99 days):"},
        {"cmbACK3", "no ack., # = Stop\r* = ack., # = Stop\rack. upon call reject"},
    };
    // The key is streamed so a failure names its row, and an absent key yields "<missing>", which
    // never equals a row.
    for (const auto& [key, text] : rows) EXPECT_EQ(Text(EnglishTable(), key), text) << key;
}

// Fixed per-language texts for selected keys. An empty expectation, as for lbCent1 in Hungarian
// and Romanian, must agree with the empty sets declared in Translated().
TEST(Translations, PrescribedRowsOfTheOtherLanguages) {
    const struct {
        const char* key;
        const char* hu;
        const char* ro;
        const char* cz;
    } rows[] = {
        {"tsSettings", "Beállítások", "Setari", "Nastavení"},
        {"tsStatus", "Státusz", "Monitorizare", "Stav"},
        {"btnRead", "Beolvasás", "Citire", "Přečíst"},
        {"btnWrite", "Írás", "Inscriere", "Zapsat"},
        {"lbCent1", "", "", "ARC."},
        {"lbCent2", "Távf.", "Disp.", "stan."},
        {"lbContactID", "Contact-ID", "Cod", "Kontakt-ID"},
        {"lbCode", "kód", "CID", "kód"},
        {"lbEvent1", "01.  IN1 Riasztás", "01.  IN1 Alarma", "01.  IN1 Poplach"},
        {"gbRelay1", " Relé 1 ", " Releul 1 ", " Relé 1 "},
        {"cmbACK1", "nincs nyugta, # = Stop\r* = nyugta, # = Stop\rhíváselutasítás nyugtáz",
         "fara confirmare, # = oprire\r* = confirmare, # = oprire\rconfirmare prin respingere apel",
         "ne potv., # = Stop\r* = potv., # = Stop\rpotv. po odmítnutí hovoru"},
        {"txtActive", "Aktív", "Active", "Aktivní"},
        {"txtInactive", "Inaktív", "Inactive", "Neaktivní"},
        {"txtOn", "Be", "On", "On"},
        {"txtOff", "Ki", "Off", "Off"},
        {"lbReconnectMessage", "Csatlakoztassa a készüléket!", "Conectati modulul!", "Připojit zařízení!"},
    };
    // Each row is checked in all three tables, with the key streamed so the failing row is named.
    for (const auto& row : rows) {
        EXPECT_EQ(Text(HungarianTable(), row.key), row.hu) << row.key;
        EXPECT_EQ(Text(RomanianTable(), row.key), row.ro) << row.key;
        EXPECT_EQ(Text(CzechTable(), row.key), row.cz) << row.key;
    }
    // The combo boxes share one item list per language.
    for (const char* key : {"cmbACK2", "cmbACK3", "cmbACK4"}) {
        // The comparison is against the table's own cmbACK1 rather than a literal, so a change to
        // that row must be repeated in the other three keys.
        EXPECT_EQ(Text(HungarianTable(), key), Text(HungarianTable(), "cmbACK1"));
        EXPECT_EQ(Text(RomanianTable(), key), Text(RomanianTable(), "cmbACK1"));
        EXPECT_EQ(Text(CzechTable(), key), Text(CzechTable(), "cmbACK1"));
    }
}

// For each translated table, puts the non-empty texts that equal English into one set and the
// empty texts into another. Both sets must then match exactly what the language declares.
TEST(Translations, TranslatedTextsDifferFromEnglishExceptWhereTheyMustNot) {
    for (const Language& language : Translated()) {
        SCOPED_TRACE(language.name);
        // Allowed sameness is the shared list plus the language's own additions; Czech, for
        // instance, adds txtOn, txtOff and txtKind_import.
        std::set<std::string> expected = kSameInEveryLanguage;
        expected.insert(language.alsoSameAsEnglish.begin(), language.alsoSameAsEnglish.end());
        std::set<std::string> same;
        std::set<std::string> empty;
        for (const auto& entry : language.table().entries) {
            // An empty text is recorded only as empty, never as same, so the two sets cannot
            // overlap.
            if (entry.text.empty()) empty.emplace(entry.key);
            else if (entry.text == Text(EnglishTable(), std::string(entry.key))) same.emplace(entry.key);
        }
        // Exact set equality: an unexpected match with English fails, and so does a listed key
        // that turned out to be translated.
        EXPECT_EQ(same, expected);
        EXPECT_EQ(empty, language.empty);
    }
}

// What a translation keeps: numbers and ranges, units and signal names, the
// event numbering with its two blanks, the blanks that pad group box titles,
// and three combo items separated by carriage returns.
TEST(Translations, TranslationsKeepNumbersUnitsNumberingAndBlanks) {
    // Matched as plain substrings, so a token also counts when it sits inside a longer word, and
    // each token is checked only if the English text has it.
    const char* const kept[] = {"mV", "°C", "msec.", "sec)", "SMS", "GSM", "USB", "OK",
                                "IN1", "IN2", "T1", "T2", "T3", "T4", "#", "*"};
    for (const Language& language : Translated()) {
        SCOPED_TRACE(language.name);
        for (const auto& entry : language.table().entries) {
            const std::string key(entry.key);
            const std::string text(entry.text);
            const std::string english = Text(EnglishTable(), key);
            // Empty texts are skipped because the previous test already fixes which keys may be
            // empty, and front() and back() below need a non-empty string.
            if (text.empty()) continue;
            SCOPED_TRACE(key + ": " + text);
            // Digits are compared after removing %N, so moved placeholders do not matter. For
            // lbTTestFreq, "(0 - 99 days)" yields "099", which the translation must reproduce in
            // that order.
            EXPECT_EQ(Digits(WithoutPlaceholders(text)), Digits(WithoutPlaceholders(english)));
            // Multiset equality: every placeholder must appear as often as in English, though its
            // position may change.
            EXPECT_EQ(Placeholders(text), Placeholders(english));
            for (const char* token : kept)
                if (english.find(token) != std::string::npos) {
                    EXPECT_NE(text.find(token), std::string::npos) << token;
                }
            // Leading and trailing blanks must match English. For instance, " Activation " for
            // gbRelay1PhoneStartEvent requires the translation to start and end with a blank too.
            EXPECT_EQ(text.front() == ' ', english.front() == ' ');
            EXPECT_EQ(text.back() == ' ', english.back() == ' ');
            // An event line starts with two digits and a dot, so for "11.  Battery low" the first
            // five characters "11.  " must be copied unchanged. Requiring more than four
            // characters keeps the English substr meaningful.
            if (english.size() > 4 && std::isdigit(static_cast<unsigned char>(english[0])) &&
                std::isdigit(static_cast<unsigned char>(english[1])) && english[2] == '.') {  // an event line: "NN.  "
                EXPECT_EQ(text.substr(0, 5), english.substr(0, 5));
            }
            // rfind at position 0 is a prefix test, and among the keys it matches only cmbACK1 to
            // cmbACK4.
            if (key.rfind("cmbACK", 0) == 0) {
                // Exactly two carriage returns split the three items, and any newline fails, so \r
                // stays the only separator.
                EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);
                EXPECT_EQ(text.find('\n'), std::string::npos);
            }
        }
    }
}

// Decodes each text as UTF-8 and adds a failure for each character outside ASCII, the degree sign,
// the horizontal ellipsis and the language's own letters.
TEST(Translations, TranslationsUseOnlyTheLettersOfTheirLanguage) {
    for (const Language& language : Translated()) {
        SCOPED_TRACE(language.name);
        for (const auto& entry : language.table().entries) {
            const QString text = QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
            for (const QChar c : text) {
                // Checked per character, so a Hungarian text containing "ș" fails with the key,
                // the character and the whole text. The letters string lists both cases because
                // QString::contains is case-sensitive by default.
                if (c.unicode() < 0x80 || c == u'°' || c == u'\u2026' || language.letters.contains(c)) continue;
                ADD_FAILURE() << std::string(entry.key) << ": " << QString(c).toStdString() << " in "
                              << text.toStdString();
            }
        }
    }
}

// Pins the mapping from language code to built-in table: only "hu", "ro" and "cz" pick a
// translation. Every other code tried here, including "cs" and the empty string, falls back to
// English.
TEST(Translations, TheCodeChoosesTheFallbackTable) {
    const std::pair<const char*, const TranslationTable*> cases[] = {
        {"hu", &HungarianTable()}, {"ro", &RomanianTable()}, {"cz", &CzechTable()}, {"en", &EnglishTable()},
        {"de", &EnglishTable()},   {"fr", &EnglishTable()},  {"cs", &EnglishTable()}, {"", &EnglishTable()},
    };
    // Compares addresses, so BuiltInTable must return the very object that the matching table
    // getter returns.
    for (const auto& [code, table] : cases) EXPECT_EQ(&BuiltInTable(code), table) << code;
}

// Lookup is exact and case-sensitive: "btnread" misses although "btnRead" exists, and a key that
// is not in the table yields null rather than a default entry.
TEST(Translations, KeysMatchExactly) {
    EXPECT_NE(FindEntry(EnglishTable(), "btnRead"), nullptr);
    EXPECT_EQ(FindEntry(EnglishTable(), "btnread"), nullptr);
    EXPECT_EQ(FindEntry(EnglishTable(), "TabSheet1"), nullptr);
}

}  // namespace
}  // namespace varnex
