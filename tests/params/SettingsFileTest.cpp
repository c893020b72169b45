/*
 * Exercises the settings-file layer end to end by saving and opening a test window's 205
 * parameters through temporary files and checking the exact bytes, result lines and thrown errors.
 * Each test gets a fresh temporary folder and a fresh catalogue window from the fixture, and most
 * build a second window to prove that what one window saved another reads back. The tests cover
 * the layout and order of entries, quoting of awkward texts, UTF-8, UTF-16 and single-byte
 * encodings, size limits, partial, foreign and refused files, read-only targets and recovery from
 * a save stopped half-way. They also cover the save-step hook and exports aimed at entries that
 * are not regular files.
 */
#include "params/SettingsFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstring>

#include "params/ControlCodec.h"
#include "params/FileSave.h"
#include "params/ProfileFile.h"
#include "params/Unprivileged.h"
#include "support/CatalogueWindow.h"

namespace varnex {
namespace {

// Ignores whether the open succeeds, so a missing or unreadable file reads as an empty array.
QByteArray Read(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// ASSERT_TRUE here returns only from this helper on failure, not from the calling test, though the
// failure is still recorded.
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Adapts the std::string from testing::OtherValue to the QString that the window's SetValue and
// Value use.
QString OtherValue(const ParamDef& row) { return QString::fromStdString(testing::OtherValue(row)); }

// A new temporary folder and a new window at catalogue defaults for every test, so files and
// values never leak between tests.
class SettingsFiles : public ::testing::Test {
protected:
    // Joins a bare name onto the temporary folder; names may hold subfolders that do not exist.
    QString File(const QString& name) { return dir.filePath(name); }
    QTemporaryDir dir;
    testing::CatalogueWindow ui;
};

TEST_F(SettingsFiles, AFreshWindowSavesTheSectionAndEveryDefaultInOrder) {
    // Given "config", the save writes to "config.ini", as both the result line and the file read
    // back show.
    EXPECT_EQ(SaveSettingsFile(File("config"), ui.parameters).toStdString(), "Saved 205 settings to config.ini.");
    QByteArray expected = "[Settings]\r\n";
    // Builds the expected file straight from the catalogue: the section line, then one
    // control=default line per row in catalogue order, all ending in CRLF.
    for (const auto& row : ParameterCatalogue()) expected += QByteArray::fromStdString(row.control + "=" + row.defaultValue + "\r\n");
    EXPECT_EQ(Read(File("config.ini")), expected);
    // Pins the catalogue's ends: the first two rows have empty defaults and the last row defaults
    // to 0.
    EXPECT_TRUE(expected.startsWith("[Settings]\r\nEditPhoneNumber1=\r\nEditPhoneNumber2=\r\n"));
    EXPECT_TRUE(expected.endsWith("_edRelay2TempInOut=0\r\n"));
}

TEST_F(SettingsFiles, WhatIsSavedOpensAgain) {
    // Moves every row off its default so that a row the open failed to set would show up in the
    // comparison below.
    for (const auto& row : ParameterCatalogue()) ui.SetValue(row.control, OtherValue(row));
    ui.SetValue("edSMS1", "  padded  ");
    ui.SetValue("edSMS2", "\"quoted\"");
    SaveSettingsFile(File("site.ini"), ui.parameters);
    // Written in quotes, so that the reading rules (trim, then drop one pair
    // of quotes) give back the text itself.
    EXPECT_TRUE(Read(File("site.ini")).contains("edSMS1=\"  padded  \"\r\n"));
    EXPECT_TRUE(Read(File("site.ini")).contains("edSMS2=\"\"quoted\"\"\r\n"));
    // A separate window, so matching values can only have come from the file.
    testing::CatalogueWindow other;
    // Every text of the table is a value of its own, not one the module takes.
    EXPECT_EQ(OpenSettingsFile(File("site.ini"), other.parameters).toStdString(),
              "Opened 205 settings from site.ini. 26 of its values are not valid.");
    // ASSERT stops at the first mismatch and names its control.
    for (const auto& row : ParameterCatalogue())
        ASSERT_EQ(other.Value(row.control).toStdString(), ui.Value(row.control).toStdString()) << row.control;
}

// Every awkward text comes back from a save and an open exactly as it was.
TEST_F(SettingsFiles, AwkwardTextsComeBackExactly) {
    // Twenty texts: spaces at either end, lone and paired quotes, a tab, '=', a section header, a
    // ';' comment, the empty text, accented letters and two 2047-character texts, one ending in a
    // space.
    const QStringList texts = {
        "Alarm ",    " Alarm",      "  ",   "\"quoted\"", "'single'", "\"",    "'",  "say \"hi\" now",
        "\"\"",      "\"x'",         "\tTab", "a=b",        "[Settings]", ";note", "",   "Riasztás: ŐŰ őű",
        "Poplach č. 1 ŠČŘŽ", "Alarmă ăâî ş ţ", QString(2047, 'x'), QString(2046, 'x') + ' ',
    };
    // Nineteen text controls take the texts one apiece.
    const char* const edits[] = {"edSMS1", "edSMS2", "edSMS3", "edSMS4", "edSMS5", "edSMS6", "edSMS7",
                                 "edSMS8", "edSMS9", "edSMS10", "edSMS11", "edSMSTEMP_S", "edSMSTEMP_R",
                                 "EditPhoneNumber1", "EditPhoneNumber2", "EditPhoneNumber3", "EditPhoneNumber4",
                                 "EditPhoneNumberSu", "edTCentrPhone1"};
    // With 20 texts and 19 controls this runs twice: round 0 sets texts 0 to 18, round 19 puts
    // text 19 into edSMS1, and the inner bounds stop at the list's end.
    for (int round = 0; round < texts.size(); round += 19) {
        for (int i = round; i < texts.size() && i < round + 19; ++i) ui.SetValue(edits[i - round], texts[i]);
        SaveSettingsFile(File("awkward.ini"), ui.parameters);
        testing::CatalogueWindow other;
        OpenSettingsFile(File("awkward.ini"), other.parameters);
        for (int i = round; i < texts.size() && i < round + 19; ++i)
            EXPECT_EQ(other.Value(edits[i - round]).toStdString(), texts[i].toStdString()) << i;
    }
}

TEST_F(SettingsFiles, UTF8AndUTF16FilesAreReadAndWrittenInTheirEncoding) {
    // The file starts with the UTF-8 byte-order mark and holds only edSMS1, so the open is partial
    // and reports the 204 untouched rows.
    Write(File("u8.ini"), "\xEF\xBB\xBF[Settings]\r\nedSMS1=\xC3\xA1rv\xC3\xADz \xE4\xB8\xAD\r\n");
    EXPECT_EQ(OpenSettingsFile(File("u8.ini"), ui.parameters).toStdString(),
              "Opened 1 of 205 settings from u8.ini; the other 204 kept their values. 1 of its values is not valid.");
    EXPECT_EQ(ui.Value("edSMS1").toStdString(), "árvíz 中");
    ui.SetValue("edSMS2", QString::fromUtf8("Žluť ș"));
    // Saving over the UTF-8 file keeps its mark and encoding; the new text is counted as one the
    // module cannot store but is still written byte for byte.
    EXPECT_EQ(SaveSettingsFile(File("u8.ini"), ui.parameters).toStdString(),
              "Saved 205 settings to u8.ini. 1 text holds characters the module cannot store.");
    const QByteArray u8 = Read(File("u8.ini"));
    EXPECT_TRUE(u8.startsWith("\xEF\xBB\xBF[Settings]\r\nedSMS1=\xC3\xA1rv\xC3\xADz \xE4\xB8\xAD\r\n"));
    EXPECT_TRUE(u8.contains("edSMS2=\xC5\xBDlu\xC5\xA5 \xC8\x99\r\n"));

    // Starts with the bytes FF FE, then each character as its low byte followed by its high byte.
    QByteArray u16("\xFF\xFE", 2);
    for (QChar c : QString("[Settings]\r\nedSMS1=Žluť 中\r\n")) u16.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
    Write(File("u16.ini"), u16);
    OpenSettingsFile(File("u16.ini"), ui.parameters);
    EXPECT_EQ(ui.Value("edSMS1").toStdString(), "Žluť 中");
    SaveSettingsFile(File("u16.ini"), ui.parameters);
    testing::CatalogueWindow other;
    OpenSettingsFile(File("u16.ini"), other.parameters);
    for (const auto& row : ParameterCatalogue())
        ASSERT_EQ(other.Value(row.control).toStdString(), ui.Value(row.control).toStdString()) << row.control;
    // The rewritten file begins with exactly the bytes written above, so both the mark and the
    // encoding survived the save.
    EXPECT_TRUE(Read(File("u16.ini")).startsWith(u16));

    // A Windows-1250 file, like the module, gets "?" for what it cannot hold.
    EXPECT_EQ(SaveSettingsFile(File("ansi.ini"), ui.parameters).toStdString(),
              "Saved 205 settings to ansi.ini. 1 text holds characters the module cannot store; the file has \"?\" in "
              "their place.");
    // The "?" sits where the Chinese character of edSMS1 was, as the value opened from u16.ini
    // shows.
    EXPECT_TRUE(Read(File("ansi.ini")).contains("edSMS1=\x8Elu\x9D ?\r\n"));
}

TEST_F(SettingsFiles, AFileTooLargeIsRefusedAndNothingChanges) {
    QByteArray big = "[Settings]\r\nEditPhoneNumber1=+361\r\n";
    // Pads with one long ';' comment line so that the whole file is exactly 1024 * 1024 + 1 bytes.
    big += QByteArray(1024 * 1024 + 1 - big.size(), ';');
    Write(File("big.ini"), big);
    ui.SetValue("EditPhoneNumber1", "+3620");
    // The same error comes from both an open and a save, so a save also measures the existing file
    // before it touches it.
    for (bool save : {false, true}) {
        try {
            save ? SaveSettingsFile(File("big.ini"), ui.parameters) : OpenSettingsFile(File("big.ini"), ui.parameters);
            FAIL() << "no error";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + File("big.ini").toStdString() + "' is too large to be a settings file");
        }
    }
    // Neither call changed the window or the file.
    EXPECT_EQ(ui.Value("EditPhoneNumber1").toStdString(), "+3620");
    EXPECT_EQ(Read(File("big.ini")), big);
}

TEST_F(SettingsFiles, AReadOnlyFileIsNotWrittenOver) {
    // Runs as a user other than root, since the permission bits set below do not stop root from
    // writing.
    const auto run = testing::RunUnprivileged([this](const std::string& folder, testing::Checks& check) {
        const QString path = QString::fromStdString(folder + "/ro.ini");
        Write(path, "[Settings]\r\nedCID1=1130\r\n");
        // Read permission only, for owner, group and others.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        try {
            SaveSettingsFile(path, ui.parameters);
            check.Expect(false, "a read-only file was saved over");
        } catch (const SettingsFileError& e) {
            check.Expect(std::string(e.what()) == "Unable to write to " + path.toStdString(), e.what());
        }
        check.Expect(Read(path) == "[Settings]\r\nedCID1=1130\r\n", "the read-only file changed");
        // Hidden entries are listed too, so a leftover temporary file would show up here.
        check.Expect(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden) == QStringList{"ro.ini"},
                     "a temporary file was left behind");
    });
    // When no other user is found, the run gives the reason and the test is skipped rather than
    // passed.
    if (!run.skipped.empty()) GTEST_SKIP() << "no user other than root: " << run.skipped;
    EXPECT_EQ(run.failures, "");
}

TEST_F(SettingsFiles, SavingKeepsWhatElseTheFileHolds) {
    // A comment line, a foreign section and a foreign key come before an upper-case settings
    // section whose cbSMSFW entry differs from the control name only in case.
    Write(File("mixed.ini"), "; installer notes\r\n[Site]\r\nname=Depot 4\r\n[SETTINGS]\r\nforeign=keep\r\ncbSMSFW=1\r\n");
    ui.SetValue("cbSMSfw", "0");
    SaveSettingsFile(File("mixed.ini"), ui.parameters);
    const QByteArray saved = Read(File("mixed.ini"));
    // The foreign lines stay as they were, and the entry matched without regard to case is
    // rewritten in place under the catalogue's spelling.
    EXPECT_TRUE(saved.startsWith("; installer notes\r\n[Site]\r\nname=Depot 4\r\n[SETTINGS]\r\nforeign=keep\r\ncbSMSfw=0\r\n"));
    EXPECT_EQ(saved.count("cbSMSfw="), 1);
    // Five kept lines are the comment, [Site], name, [SETTINGS] and foreign; the old cbSMSFW line
    // is replaced, not added to.
    EXPECT_EQ(saved.count("\r\n"), 5 + 205);  // five kept lines and the 205 entries
}

// A file changes only what it holds: a partial file must not blank the rest
// of a module's plan, nor check every box (among them relay triggers).
TEST_F(SettingsFiles, APartialFileSetsWhatItHoldsAndLeavesTheRest) {
    // LF-only line endings, a lower-case section and upper-case names still match; two of the four
    // values cannot be what their controls expect.
    Write(File("few.ini"), "[settings]\nEDITPHONENUMBER1=+3612345\nCMBACK1=2\nseAlarmMax=abc\nedCID2=11x\n");
    ui.SetValue("cbSMSfw", "0");
    ui.SetValue("EditPhoneNumber2", "+3622");
    EXPECT_EQ(OpenSettingsFile(File("few.ini"), ui.parameters).toStdString(),
              "Opened 4 of 205 settings from few.ini; the other 201 kept their values. 2 of its values are not valid.");
    EXPECT_EQ(ui.Value("EditPhoneNumber1").toStdString(), "+3612345");  // names match whatever their case
    EXPECT_EQ(ui.Value("cmbACK1").toStdString(), "2");
    EXPECT_EQ(ui.Value("seAlarmMax").toStdString(), "abc");  // kept as it came, and counted
    EXPECT_EQ(ui.Value("cbSMSfw").toStdString(), "0");
    EXPECT_EQ(ui.Value("EditPhoneNumber2").toStdString(), "+3622");
    EXPECT_EQ(ui.Value("edCID1").toStdString(), "1130");
    // Check boxes that the file does not name stay unchecked.
    for (const char* relay : {"cbRelay1Z1Alarm", "cbRelay2T1Start", "cbEvent1T1"})
        EXPECT_EQ(ui.Value(relay).toStdString(), "0") << relay;
}

// A file of another kind (no section, or none of the settings: a report
// chosen by mistake) is refused and changes nothing.
TEST_F(SettingsFiles, AFileWithNoneOfTheSettingsIsRefused) {
    ui.SetValue("EditPhoneNumber1", "+361");
    // A wrong section, a right section with no known keys, a binary PDF and an empty file all get
    // the same refusal.
    const std::pair<const char*, QByteArray> files[] = {
        {"other.ini", "[Network]\nEditPhoneNumber1=1\n"},
        {"foreign.ini", "[Settings]\nsomething=1\n"},
        {"report.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"},
        {"empty.ini", ""},
    };
    for (const auto& [name, text] : files) {
        Write(File(name), text);
        try {
            OpenSettingsFile(File(name), ui.parameters);
            ADD_FAILURE() << name << " was opened";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(std::string(e.what()), std::string(name) + " holds none of the 205 settings: nothing was changed.");
        }
        // After each refusal, the set value and an unchecked relay are both as they were.
        EXPECT_EQ(ui.Value("EditPhoneNumber1").toStdString(), "+361") << name;
        EXPECT_EQ(ui.Value("cbRelay1Z1Alarm").toStdString(), "0") << name;
    }
}

TEST_F(SettingsFiles, ABadNumberStopsTheOpenAtItsRow) {
    const auto& rows = ParameterCatalogue();
    std::size_t bad = 0;
    while (rows[bad].control != "tbMaxTemp") ++bad;
    QByteArray text = "[Settings]\r\n";
    // Every row gets its non-default value except tbMaxTemp, which gets abc, so the file is
    // complete apart from one bad number.
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += QByteArray::fromStdString(rows[i].control + "=") +
                (i == bad ? QByteArray("abc") : OtherValue(rows[i]).toUtf8()) + "\r\n";
    Write(File("bad.ini"), text);
    try {
        OpenSettingsFile(File("bad.ini"), ui.parameters);
        FAIL() << "no conversion error";
    } catch (const ConversionError& e) {
        // A number that cannot convert throws ConversionError, which differs from the count kept
        // for other invalid values.
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }
    // Rows before tbMaxTemp hold the file's values and rows from it on still hold their defaults,
    // so the rows are applied in file order up to the one that fails.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].kind == ControlKind::Edit && OtherValue(rows[i]).contains(QChar(0x151))) continue;  // not UTF-8 on disk
        ASSERT_EQ(ui.Value(rows[i].control).toStdString(),
                  i < bad ? OtherValue(rows[i]).toStdString() : rows[i].defaultValue)
            << rows[i].control;
    }
}

TEST_F(SettingsFiles, AMissingFileChangesNothing) {
    ui.SetValue("EditPhoneNumber1", "+361");
    // A missing file throws, and the window keeps its value.
    EXPECT_THROW(OpenSettingsFile(File("absent.ini"), ui.parameters), SettingsFileError);
    EXPECT_EQ(ui.Value("EditPhoneNumber1").toStdString(), "+361");
}

TEST_F(SettingsFiles, AnUnwritablePlaceLeavesTheOldFile) {
    // A folder standing at the target path makes the save fail with the same message as any other
    // unwritable place.
    QDir(dir.path()).mkdir("folder.ini");
    try {
        SaveSettingsFile(File("folder.ini"), ui.parameters);
        FAIL() << "no error";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + File("folder.ini").toStdString());
    }
    // A parent folder that does not exist also throws.
    EXPECT_THROW(SaveSettingsFile(File("no/such/dir/x.ini"), ui.parameters), SettingsFileError);
    // Only the folder was created, so any regular file here would be a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);  // no temporary file left behind
}

// A save never makes a file that Open refuses. A file that keeps foreign
// lines, saved to exactly the size limit, saves and opens; one byte more is
// refused as too large, and the file stays as it was.
TEST_F(SettingsFiles, ASaveThatWouldPassTheSizeLimitIsRefused) {
    // What a save adds after a file's own lines.
    Write(File("probe.ini"), "[Site]\r\n");
    SaveSettingsFile(File("probe.ini"), ui.parameters);
    // Subtracts the 8 bytes of "[Site]\r\n" to leave the size of everything a save appends.
    const qsizetype added = Read(File("probe.ini")).size() - 8;
    for (const qsizetype extra : {0, 1}) {
        SCOPED_TRACE(extra);
        // The foreign part is 8 + 1 + N + 2 bytes, with N = limit - added - 11 + extra, so it
        // totals limit - added + extra, and after the save it totals limit + extra: extra 0 lands
        // exactly on the limit, and extra 1 goes one byte past it.
        const QByteArray foreign = "[Site]\r\n;" +
                                   QByteArray(qsizetype(ProfileFile::kMaxFileSize) - added - 11 + extra, 'x') +
                                   "\r\n";
        Write(File("site.ini"), foreign);
        if (extra == 0) {
            EXPECT_EQ(SaveSettingsFile(File("site.ini"), ui.parameters).toStdString(), "Saved 205 settings to site.ini.");
            // The saved file is exactly the limit in size, and it still opens with every setting
            // applied.
            EXPECT_EQ(Read(File("site.ini")).size(), qsizetype(ProfileFile::kMaxFileSize));
            testing::CatalogueWindow other;
            EXPECT_EQ(OpenSettingsFile(File("site.ini"), other.parameters).toStdString(),
                      "Opened 205 settings from site.ini.");
            continue;
        }
        try {
            SaveSettingsFile(File("site.ini"), ui.parameters);
            ADD_FAILURE() << "saved past the limit";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + File("site.ini").toStdString() + "' is too large to be a settings file");
        }
        // The refused save left the foreign file byte for byte.
        EXPECT_EQ(Read(File("site.ini")), foreign);
    }
}

// A save stopped half-way through rewriting a file in place leaves a copy
// of the previous version beside it; the next open or save puts it back and
// says so first.
TEST_F(SettingsFiles, AHalfSavedFileIsPutBackAndSaid) {
    SaveSettingsFile(File("site.ini"), ui.parameters);
    const QByteArray old = Read(File("site.ini"));
    const QString note = "'site.ini' was left half-saved by a save that was stopped; the previous version was restored. ";
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        // Stages a stopped save: the hidden copy holds the complete previous file, and site.ini
        // holds only its first half.
        Write(File(".site.ini.varnex-old"), old);
        Write(File("site.ini"), old.left(old.size() / 2));  // the save was cut off there
        testing::CatalogueWindow other;
        other.SetValue("edCID1", "3130");
        const QString line = save ? SaveSettingsFile(File("site.ini"), other.parameters)
                                  : OpenSettingsFile(File("site.ini"), other.parameters);
        const QString outcome = save ? "Saved 205 settings to site.ini." : "Opened 205 settings from site.ini.";
        EXPECT_EQ(line.toStdString(), (note + outcome).toStdString());
        // The open reads the restored file, so edCID1 returns to its saved 1130, while the save
        // writes the window's 3130.
        EXPECT_EQ(other.Value("edCID1").toStdString(), save ? "3130" : "1130");
        // In both cases the hidden copy is gone and only site.ini remains.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"site.ini"});
        if (!save) {
            EXPECT_EQ(Read(File("site.ini")), old);
        }
    }
    // A copy that matches the file (the save was stopped before it wrote)
    // goes without a word.
    Write(File(".site.ini.varnex-old"), Read(File("site.ini")));
    EXPECT_EQ(OpenSettingsFile(File("site.ini"), ui.parameters).toStdString(), "Opened 205 settings from site.ini.");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"site.ini"});
}

// Where the half-saved file cannot be written, it is not read as it stands:
// the open is refused, naming where the previous version is.
TEST_F(SettingsFiles, AHalfSavedFileThatCannotBePutBackIsNotRead) {
    const auto run = testing::RunUnprivileged([this](const std::string& folder, testing::Checks& check) {
        const QString path = QString::fromStdString(folder + "/site.ini");
        const QString copy = QString::fromStdString(folder + "/.site.ini.varnex-old");
        Write(copy, "[Settings]\r\nedCID1=1130\r\n");
        Write(path, "[Settings]\r\nedCID1=31");
        // Owner read only, so the restore cannot write the half file back as the unprivileged
        // user.
        QFile::setPermissions(path, QFile::ReadOwner);
        ui.SetValue("edCID1", "2222");
        try {
            OpenSettingsFile(path, ui.parameters);
            check.Expect(false, "a half-saved file was opened");
        } catch (const SettingsFileError& e) {
            check.Expect(std::string(e.what()) == "'" + path.toStdString() +
                                                      "' was left half-saved by a save that was stopped, and its "
                                                      "previous version could not be put back; it is kept in '" +
                                                      copy.toStdString() + "'.",
                         e.what());
        }
        // The refused open left the window untouched, and the copy stays for a manual restore.
        check.Expect(ui.Value("edCID1") == "2222", "the window changed");
        check.Expect(QFile::exists(copy), "the copy went");
    });
    if (!run.skipped.empty()) GTEST_SKIP() << "no user other than root: " << run.skipped;
    EXPECT_EQ(run.failures, "");
}

// A folder that took the file's place while it was saved is no save.
TEST_F(SettingsFiles, AFolderThatTookTheFilesPlaceIsNoSave) {
    SaveSettingsFile(File("site.ini"), ui.parameters);
    // The hook is global and runs at each named save step; at "renamed", it replaces the new file
    // with a folder so that the save must notice the swap.
    SetSaveStepHook([](const char* step, const std::string& path) {
        if (std::strcmp(step, "renamed") != 0) return;
        ::unlink(path.c_str());
        ::mkdir(path.c_str(), 0700);
    });
    try {
        SaveSettingsFile(File("site.ini"), ui.parameters);
        ADD_FAILURE() << "reported as saved";
    } catch (const SettingsFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + File("site.ini").toStdString());
    }
    // Clears the global hook so that later tests save normally.
    SetSaveStepHook(nullptr);
    EXPECT_TRUE(QFileInfo(File("site.ini")).isDir());
}

// Exports (a report, a log, a history) refuse what is there and is no
// regular file, and leave it as it was; a link to a regular file is written
// through, and stays a link.
TEST_F(SettingsFiles, AnExportRefusesWhatIsNoRegularFile) {
    QDir(dir.path()).mkdir("folder.pdf");
    ASSERT_EQ(::mkfifo(File("fifo.pdf").toLocal8Bit().constData(), 0600), 0);
    // mknod may be refused to an unprivileged user, so the device case is skipped when it fails.
    const bool device = ::mknod(File("full.pdf").toLocal8Bit().constData(), S_IFCHR | 0600, makedev(1, 7)) == 0;
    QFile::link(File("fifo.pdf"), File("to-fifo.pdf"));
    Write(File("real.pdf"), "old");
    QFile::link("real.pdf", File("to-real.pdf"));
    // lstat looks at the entry itself rather than a link's target; mode and inode both compared
    // before and after show the entry was neither changed nor replaced, and a missing entry gives
    // a zero pair.
    auto kind = [](const QString& path) {
        struct stat st {};
        return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? std::pair(st.st_mode, st.st_ino)
                                                                 : std::pair(mode_t{0}, ino_t{0});
    };
    // A folder, a FIFO, a character device and a link to the FIFO are each refused with the same
    // message.
    for (const char* name : {"folder.pdf", "fifo.pdf", "full.pdf", "to-fifo.pdf"}) {
        if (!device && std::strcmp(name, "full.pdf") == 0) continue;
        SCOPED_TRACE(name);
        const auto before = kind(File(name));
        try {
            SaveExportFile(File(name), "%PDF-1.4");
            ADD_FAILURE() << "written";
        } catch (const SettingsFileError& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to write to " + File(name).toStdString());
        }
        EXPECT_EQ(kind(File(name)), before);
    }
    // Through the link the target gets the new bytes, while the link itself stays a link.
    SaveExportFile(File("to-real.pdf"), "%PDF-1.4");
    EXPECT_EQ(Read(File("real.pdf")), "%PDF-1.4");
    EXPECT_TRUE(QFileInfo(File("to-real.pdf")).isSymLink());
    // The fixture's own entries counted with hidden and system ones, one fewer when no device was
    // made, so any extra is a leftover temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), device ? 5 : 4)
        << "a temporary file was left";
}

}  // namespace
}  // namespace varnex
