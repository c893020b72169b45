/*
 * Tests LangMan, which records a window's controls and writes a language's texts into them,
 * against a SmallWindow that holds controls to translate and controls that must stay as they are.
 * Some tests apply a language and check captions, combo items and selections. Others check how
 * language files in a ScopedCurrentDir are read, when they are read again, and what happens when
 * they cannot be read. The rest cover restoring the stored language into the selector combo and
 * its change handler. The fixture clears the stored language before each test.
 */
#include "lang/LangMan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

#include "LangTestSupport.h"
#include "lang/LanguageStore.h"
#include "widgets/RadioGroup.h"

namespace varnex {
namespace {

using test::ScopedCurrentDir;

// A label by inheritance but not by class name: not to be translated.
class FancyLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
};

// Every control starts with this text, so a caption still reading "orig" after an apply was left
// alone.
const char* const kOriginal = "orig";

// A small main window: a page control with three pages, controls of every
// kind the manager handles and some it must leave alone, and a selector.
class SmallWindow {
public:
    // The root owns the whole tree, dialog included, so deleting it frees every control.
    SmallWindow() : root(std::make_unique<QWidget>()) {
        root->setObjectName("FormMain");
        // The pages go into the tab widget's internal stack, which Caption uses to tell a page
        // from other controls.
        auto* pages = Add<QTabWidget>(root.get(), "PageControl1");
        for (const char* name : {"tsSettings", "tsStatus", "TabSheet1"}) {
            auto* page = new QWidget;
            page->setObjectName(name);
            pages->addTab(page, kOriginal);
        }
        QWidget* settings = Find("tsSettings");
        Add<QLabel>(settings, "lbCent1");
        Add<QLabel>(settings, "lbEvent1");
        Add<QPushButton>(settings, "btnRead");
        auto* relay = Add<QGroupBox>(settings, "gbRelay1");
        Add<QCheckBox>(relay, "cbRelay1Z1Alarm");
        Add<QRadioButton>(relay, "rbRelay1Timed");
        auto* combo = Add<QComboBox>(settings, "cmbACK1");
        combo->addItems({"a", "b"});
        // Index 1 is selected so the tests can check that the selection survives new items.
        combo->setCurrentIndex(1);
        // Its class name is not one the manager handles, so the tests expect its title to stay
        // "orig".
        auto* rg = Add<RadioGroup>(settings, "rgIN1");
        rg->setItems({"NO", "NC"});
        // A QLineEdit under a name that has a translation, expected to keep its text.
        Add<QLineEdit>(settings, "lbT1")->setText(kOriginal);  // a key, but an edit
        // A QLabel subclass with its own class name, expected to stay untranslated.
        Add<FancyLabel>(settings, "lbMess1");
        // lbIN2 sits inside a label, where the tests expect nothing to be recorded.
        Add<QLabel>(Add<QLabel>(settings, "lbIN1"), "lbIN2");  // inside a label: not walked
        // Unnamed controls have no key to look up, so nothing can be applied to them.
        auto* unnamed = new QCheckBox(kOriginal, settings);     // no name, no key
        unnamed->setObjectName("");
        // addWidget reparents the two controls, created without a parent, onto the status page.
        auto* layout = new QVBoxLayout(Find("tsStatus"));
        layout->addWidget(Add<QGroupBox>(nullptr, "gbTemperature"));
        layout->addWidget(Add<QLabel>(nullptr, "lbGsmSignal"));
        Add<QComboBox>(root.get(), "cbLanguage");
        // A child of the root that is a window of its own; the test expects its label not to be
        // recorded.
        auto* dialog = new QDialog(root.get());  // another window the main window owns
        Add<QLabel>(dialog, "lbLoginpw");
    }

    // findChild searches the whole tree by object name, the dialog included.
    QWidget* Find(const char* name) const { return root->findChild<QWidget*>(QString::fromLatin1(name)); }

    // What the control shows: a caption, or its items joined by "|".
    QString Caption(const char* name) const {
        QWidget* w = Find(name);
        if (!w) return "<none>";
        // A tab page's parent is the tab widget's internal stack, whose parent is the QTabWidget,
        // so a page's caption is its tab text. This case is checked before the widget kinds.
        if (auto* stack = w->parentWidget(); stack && qobject_cast<QTabWidget*>(stack->parentWidget())) {
            auto* tabs = static_cast<QTabWidget*>(stack->parentWidget());
            return tabs->tabText(tabs->indexOf(w));
        }
        // A combo box has no single caption, so its items are joined; for example, "a|b" for the
        // window as built.
        if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            return items.join('|');
        }
        if (auto* box = qobject_cast<QGroupBox*>(w)) return box->title();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
        if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        return "<?>";
    }
    QComboBox* Combo(const char* name) const { return qobject_cast<QComboBox*>(Find(name)); }

    std::unique_ptr<QWidget> root;

private:
    // Gives group boxes a title and buttons and labels a text of kOriginal; other kinds, combos
    // and edits included, keep what the caller gives them.
    template <typename T>
    T* Add(QWidget* parent, const char* name) {
        auto* w = new T(parent);
        w->setObjectName(name);
        if constexpr (std::is_base_of_v<QGroupBox, T>) w->setTitle(kOriginal);
        else if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) w->setText(kOriginal);
        return w;
    }
};

class LangManTest : public ::testing::Test {
protected:
    // dir is declared before window, and each language file a test writes goes into that
    // directory.
    void SetUp() override { test::ClearStoredLanguage(); }
    ScopedCurrentDir dir;
    SmallWindow window;
};

TEST_F(LangManTest, RecordsEveryControlDepthFirstButNotInsideLabelsOrOtherWindows) {
    const LangMan manager(window.root.get());
    const ControlList& controls = manager.controls();
    const QStringList ours = {"PageControl1", "tsSettings", "lbCent1", "lbEvent1", "btnRead", "gbRelay1",
                              "cbRelay1Z1Alarm", "rbRelay1Timed", "cmbACK1", "rgIN1", "lbT1", "lbMess1",
                              "lbIN1", "tsStatus", "gbTemperature", "lbGsmSignal", "TabSheet1", "cbLanguage",
                              "lbIN2", "lbLoginpw", "FormMain"};
    // The manager's list may also hold widgets the toolkit creates inside controls; only the names
    // listed here are compared.
    QStringList recorded;
    for (const auto& control : controls)
        if (ours.contains(control->objectName())) recorded << control->objectName();
    // The settings page keeps its children in the order they were made; the
    // tab widget orders its own pages, so only their set is fixed.
    QStringList onSettings;
    // Collects the recorded names under the settings page, in recorded order.
    for (const QString& name : recorded)
        if (name != "tsSettings" && window.Find("tsSettings")->isAncestorOf(window.Find(name.toLatin1())))
            onSettings << name;
    EXPECT_EQ(onSettings, QStringList({"lbCent1", "lbEvent1", "btnRead", "gbRelay1", "cbRelay1Z1Alarm",
                                       "rbRelay1Timed", "cmbACK1", "rgIN1", "lbT1", "lbMess1", "lbIN1"}));
    // The first 18 names must all appear, while lbIN2, lbLoginpw and FormMain (inside a label, in
    // another window, and the root itself) must not.
    EXPECT_THAT(recorded, ::testing::UnorderedElementsAreArray(ours.mid(0, 18)));

    // Depth first, parents first: each control's recorded descendants follow it at once.
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // end marks where the run of controls[i]'s descendants stops; none may appear before i or
        // after that run.
        qsizetype end = i + 1;
        while (end < controls.size() && controls[i]->isAncestorOf(controls[end])) ++end;
        for (qsizetype j = end; j < controls.size(); ++j) EXPECT_FALSE(controls[i]->isAncestorOf(controls[j]));
        for (qsizetype j = 0; j < i; ++j) EXPECT_FALSE(controls[i]->isAncestorOf(controls[j]));
    }
    // Before any apply there is no code and no table.
    EXPECT_EQ(manager.code(), "");
    EXPECT_EQ(manager.table(), nullptr);
}

// One language at a time on a fresh window; "orig" marks what must not change.
TEST_F(LangManTest, AppliesEachLanguageByExactControlClass) {
    // Controls that keep "orig" under every language.
    const std::map<QString, QString> unchanged = {
        {"TabSheet1", kOriginal}, {"rgIN1", kOriginal},  {"lbT1", kOriginal},
        {"lbMess1", kOriginal},   {"lbIN2", kOriginal},
    };
    // Each case lists the captions its code must give; lbCent1 stays "orig" for hu and RO, whose
    // tables have no text for it.
    const struct {
        const char* code;
        std::map<QString, QString> expected;
    } cases[] = {
        {"en",
         {{"tsSettings", "Settings"}, {"tsStatus", "Status"}, {"lbCent1", "Mon."}, {"lbEvent1", "01.  IN1 Alarm"},
          {"btnRead", "Read"}, {"gbRelay1", " Relay 1 "}, {"cbRelay1Z1Alarm", "IN1 Alarm"},
          {"rbRelay1Timed", "Timed (1-9999 sec):"}, {"lbIN1", "IN1"}, {"gbTemperature", "Temperature"},
          {"lbGsmSignal", "GSM signal (0-31):"},
          {"cmbACK1", "no ack., # = Stop|* = ack., # = Stop|ack. upon call reject"}}},
        {"hu",
         {{"tsSettings", "Beállítások"}, {"tsStatus", "Státusz"}, {"lbCent1", kOriginal},
          {"lbEvent1", "01.  IN1 Riasztás"}, {"btnRead", "Beolvasás"}, {"gbRelay1", " Relé 1 "},
          {"cmbACK1", "nincs nyugta, # = Stop|* = nyugta, # = Stop|híváselutasítás nyugtáz"}}},
        {"RO",
         {{"tsSettings", "Setari"}, {"tsStatus", "Monitorizare"}, {"lbCent1", kOriginal},
          {"lbEvent1", "01.  IN1 Alarma"}, {"btnRead", "Citire"}, {"gbRelay1", " Releul 1 "},
          {"cmbACK1", "fara confirmare, # = oprire|* = confirmare, # = oprire|confirmare prin respingere apel"}}},
        {"cz",
         {{"tsSettings", "Nastavení"}, {"tsStatus", "Stav"}, {"lbCent1", "ARC."}, {"lbEvent1", "01.  IN1 Poplach"},
          {"btnRead", "Přečíst"}, {"gbRelay1", " Relé 1 "},
          {"cmbACK1", "ne potv., # = Stop|* = potv., # = Stop|potv. po odmítnutí hovoru"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A fresh window per case, because a control without text keeps what an earlier language
        // gave it.
        SmallWindow fresh;
        LangMan manager(fresh.root.get());
        manager.ApplyLanguage(c.code);
        // The code is kept in lower case, so "RO" is recorded as "ro".
        EXPECT_EQ(manager.code(), QString(c.code).toLower());
        for (const auto& [name, text] : c.expected) EXPECT_EQ(fresh.Caption(name.toLatin1()), text) << name.toStdString();
        for (const auto& [name, text] : unchanged) EXPECT_EQ(fresh.Caption(name.toLatin1()), text) << name.toStdString();
        // The items are replaced, yet index 1 stays selected.
        EXPECT_EQ(fresh.Combo("cmbACK1")->currentIndex(), 1);
        // Applying a language does not fill the selector combo.
        EXPECT_EQ(fresh.Combo("cbLanguage")->count(), 0);
    }
}

TEST_F(LangManTest, AControlWithoutTextKeepsThePreviousLanguage) {
    LangMan manager(window.root.get());
    manager.ApplyLanguage("en");
    manager.ApplyLanguage("hu");
    // hu has no text for lbCent1, so the English "Mon." stays, while Translate gives "".
    EXPECT_EQ(window.Caption("lbCent1"), "Mon.");
    EXPECT_EQ(manager.Translate("lbCent1"), "");
    manager.ApplyLanguage("cz");
    manager.ApplyLanguage("ro");
    // ro also lacks lbCent1, so the Czech "ARC." stays while other captions change to Romanian.
    EXPECT_EQ(window.Caption("lbCent1"), "ARC.");
    EXPECT_EQ(window.Caption("btnRead"), "Citire");
}

TEST(ComboItems, SplitsAtEveryKindOfLineBreak) {
    // A literal backslash-r and a real CR, CRLF or LF each split; LF then CR counts as two breaks.
    // One trailing break adds no item, but a leading one adds an empty first item, "\r" alone
    // gives one empty item, and an upper-case backslash-R does not split.
    const std::pair<const char*, QStringList> cases[] = {
        {"a\\rb\\rc", {"a", "b", "c"}}, {"a\rb", {"a", "b"}},     {"a\r\nb\n", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},     {"a\\r\\rb", {"a", "", "b"}}, {"a\\r", {"a"}},
        {"\\ra", {"", "a"}},            {"one", {"one"}},          {"a\\Rb", {"a\\Rb"}},
        {"\r", {""}},
    };
    for (const auto& [text, items] : cases) EXPECT_EQ(ComboItems(text), items) << text;
}

// The selection survives new wording; only a position that no longer exists
// is lost, and that is the one change listeners hear about.
TEST_F(LangManTest, ComboBoxesKeepTheirSelectionAcrossNewItems) {
    const struct {
        const char* name;
        int initialIndex;
        const char* fileText;  // nullptr: the English table's text
        QStringList items;
        int index;
        // emitted counts currentIndexChanged signals during the apply.
        int emitted;
    } cases[] = {
        {"index 2, two new items", 2, "x\\ry", {"x", "y"}, -1, 1},
        {"index 1 kept", 1, nullptr, {"no ack., # = Stop", "* = ack., # = Stop", "ack. upon call reject"}, 1, 0},
        {"index 0 kept", 0, "x\\ry", {"x", "y"}, 0, 0},
        {"no selection kept", -1, "x\\ry\\rz", {"x", "y", "z"}, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWindow fresh;
        QComboBox* combo = fresh.Combo("cmbACK1");
        // Three items replace the window's two, so that index 2 can be selected.
        combo->clear();
        combo->addItems({"a", "b", "c"});
        combo->setCurrentIndex(c.initialIndex);
        dir.Write("xx.ini", c.fileText ? QByteArray("[Language]\ncmbACK1=") + c.fileText + "\n" : QByteArray());
        LangMan manager(fresh.root.get());
        // The spy starts after the manager is built, so it counts only the apply's signals.
        QSignalSpy spy(combo, &QComboBox::currentIndexChanged);
        manager.ApplyLanguage("xx");
        EXPECT_EQ(fresh.Caption("cmbACK1"), c.items.join('|'));
        EXPECT_EQ(combo->currentIndex(), c.index);
        ASSERT_EQ(spy.count(), c.emitted);
        if (c.emitted) {
            // The one signal carries the new index as its first argument.
            EXPECT_EQ(spy.at(0).at(0).toInt(), c.index);
        }
    }
}

TEST_F(LangManTest, CodeZeroMeansFrenchButIsStoredAsSelected) {
    dir.Write("fr.ini", "[Language]\nLanguage=Français\nbtnRead=Lire\nTabSheet1=Modem\n");
    LangMan manager(window.root.get());
    // Code "0" loads fr.ini and takes missing keys from the English table, while "0" itself is
    // what is stored.
    manager.SelectLanguage("0");
    EXPECT_EQ(manager.code(), "fr");
    EXPECT_EQ(manager.table(), &EnglishTable());
    EXPECT_EQ(window.Caption("btnRead"), "Lire");
    // TabSheet1 is otherwise left alone, but a file entry for it is applied.
    EXPECT_EQ(window.Caption("TabSheet1"), "Modem");     // a file can name any control
    EXPECT_EQ(window.Caption("tsSettings"), "Settings");  // the rest from English
    EXPECT_EQ(ReadStoredLanguageId(), "0");
}

// Reading the file once per apply must give what a lookup per control gives.
TEST_F(LangManTest, ApplyingEqualsLookingUpEveryControl) {
    // UTF-8 BOM, a comment line, an upper-case section and key, spaces around "=", an empty value,
    // a foreign section, and a second Language section. The test expects all of this to read the
    // same whether applied at once or looked up key by key.
    dir.Write("hu.ini",
              "\xEF\xBB\xBF; test\n[LANGUAGE]\nBTNREAD = Olvas\nlbEvent1=\ngbrelay1= Relé \n"
              "[Other]\ntsStatus=Nem\n[Language]\ncmbACK1=egy\\rkettő\nlbMess1=Nem címke\n");
    LangMan manager(window.root.get());
    manager.ApplyLanguage("hu");
    for (const char* name : {"btnRead", "lbEvent1", "gbRelay1", "tsStatus", "cmbACK1", "tsSettings", "lbIN1"}) {
        const QString text = LookupText("hu", &HungarianTable(), name);
        // Each caption is compared as joined ComboItems, which for a caption without breaks is
        // just the text; for example, cmbACK1 gives "egy|kettő".
        EXPECT_EQ(window.Caption(name), QString(ComboItems(text).join('|'))) << name;
    }
    EXPECT_EQ(window.Caption("btnRead"), "Olvas");
    // " Relé " from the file shows trimmed.
    EXPECT_EQ(window.Caption("gbRelay1"), "Relé");  // trimmed in the file
    // The file names lbMess1, but its class keeps it untranslated.
    EXPECT_EQ(window.Caption("lbMess1"), kOriginal);
}

TEST_F(LangManTest, AnUnreadableFileStopsTheChangeAndTheWindowGoesOn) {
    // A symlink to itself cannot be opened, so reading de.ini fails.
    ASSERT_EQ(::symlink("de.ini", dir.FilePath("de.ini").toLocal8Bit().constData()), 0);  // a loop
    LangMan manager(window.root.get());
    manager.SelectLanguage("hu");
    // The failed selection must leave captions, stored id, code and Translate all Hungarian.
    EXPECT_THROW(manager.SelectLanguage("de"), LanguageError);
    EXPECT_EQ(window.Caption("btnRead"), "Beolvasás");
    EXPECT_EQ(ReadStoredLanguageId(), "hu");
    // Nothing of the failed language took: the window and its texts stay Hungarian.
    EXPECT_EQ(manager.code().toStdString(), "hu");
    EXPECT_EQ(manager.Translate("btnRead"), "Beolvasás");
    // A later good selection still applies and is stored.
    manager.SelectLanguage("en");
    EXPECT_EQ(window.Caption("btnRead"), "Read");
    EXPECT_EQ(ReadStoredLanguageId(), "en");
}

// Every sentence the program shows is a Translate: the language file is
// read when the language is applied, not once a sentence, and with no file
// the folder is not searched for one every time either.
TEST_F(LangManTest, TheFileIsReadWhenTheLanguageIsAppliedNotForEveryText) {
    const QStringList keys = {"btnRead", "txtReadDone", "lbCent1", "nokey", "Language"};
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "hu.ini" : "no file");
        // A new directory each round, so the round without a file really has none.
        ScopedCurrentDir here;
        if (withFile) here.Write("hu.ini", "[Language]\nbtnRead=Olvas\n");
        // Counts opens of hu.ini, or of the folder when there is no file, to show that the 250
        // Translate calls (50 rounds of 5 keys) open neither.
        test::OpenCounter fileOpens(withFile ? here.FilePath("hu.ini") : here.path());
        LangMan manager(window.root.get());
        manager.ApplyLanguage("hu");
        EXPECT_LE(fileOpens.Take(), 1);
        for (int round = 0; round < 50; ++round)
            for (const QString& key : keys) manager.Translate(key);
        EXPECT_EQ(fileOpens.Take(), 0);
        // Without a file, btnRead comes from the Hungarian table.
        EXPECT_EQ(manager.Translate("btnRead"), withFile ? "Olvas" : "Beolvasás");
        // lbCent1 has no Hungarian text, so Translate gives "".
        EXPECT_EQ(manager.Translate("lbCent1"), "");
        EXPECT_EQ(manager.Translate("txtReadDone"), TableText(&HungarianTable(), "txtReadDone"));
        // Applied again, it is read again.
        manager.ApplyLanguage("hu");
        EXPECT_LE(fileOpens.Take(), 1);
    }
}

// Between two applications the texts follow the file as it is now, as the
// captions do once the language is applied again; a file that cannot be
// read any more is an error for every text, and the captions keep what
// they show.
TEST_F(LangManTest, TextsFollowAFileThatChangesBetweenApplications) {
    dir.Write("hu.ini", "[Language]\nbtnRead=Olvas\n");
    LangMan manager(window.root.get());
    manager.ApplyLanguage("hu");
    // Replaces hu.ini with a symlink to itself, which cannot be read.
    const auto unreadable = [&] {
        QFile::remove(dir.FilePath("hu.ini"));
        ASSERT_EQ(::symlink("hu.ini", dir.FilePath("hu.ini").toLocal8Bit().constData()), 0);  // a loop
    };
    const struct {
        const char* change;
        std::function<void()> make;
        // text names what Translate must give for btnRead after the change.
        const char* text;  // nullptr: LanguageError
    } steps[] = {
        {"written", [&] { dir.Write("hu.ini", "[Language]\nbtnRead=Olvasd\n"); }, "Olvasd"},
        {"unchanged", [] {}, "Olvasd"},
        {"a loop", unreadable, nullptr},
        {"still a loop", [] {}, nullptr},
        {"readable again", [&] {
             // The loop is removed first so that a plain file takes the link's place.
             QFile::remove(dir.FilePath("hu.ini"));
             dir.Write("hu.ini", "[Language]\nbtnRead=Beolvas\n");
         }, "Beolvas"},
        {"removed", [&] { QFile::remove(dir.FilePath("hu.ini")); }, "Beolvasás"},
        {"there again", [&] { dir.Write("hu.ini", "[Language]\nbtnRead=Olvass\n"); }, "Olvass"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.make();
        if (step.text) {
            EXPECT_EQ(manager.Translate("btnRead"), QString::fromUtf8(step.text));
        } else {
            try {
                manager.Translate("btnRead");
                ADD_FAILURE() << "no error";
            } catch (const LanguageError& e) {
                // The error's message must name the file.
                EXPECT_TRUE(e.message().contains("hu.ini")) << e.message().toStdString();
            }
        }
        if (step.text) {
            // Keys the file lacks come from the Hungarian table while the file can be read.
            EXPECT_EQ(manager.Translate("tsSettings"), "Beállítások");  // the file lacks it
        }
        // Translate never touches the captions, which keep the "Olvas" of the first apply.
        EXPECT_EQ(window.Caption("btnRead"), "Olvas");
    }
    manager.ApplyLanguage("hu");
    // Applying again shows the file as it is now.
    EXPECT_EQ(window.Caption("btnRead"), "Olvass");
    unreadable();
    // An apply that fails leaves the captions and the code as they were.
    EXPECT_THROW(manager.ApplyLanguage("hu"), LanguageError);
    EXPECT_EQ(window.Caption("btnRead"), "Olvass");
    EXPECT_EQ(manager.code().toStdString(), "hu");
}

TEST_F(LangManTest, ControlsDestroyedSinceRecordingAreSkipped) {
    LangMan manager(window.root.get());
    // Deleting the group box also deletes its check box and radio button, so the apply must pass
    // over three recorded controls that are gone.
    delete window.Find("gbRelay1");
    manager.ApplyLanguage("en");
    EXPECT_EQ(window.Caption("btnRead"), "Read");
}

// The worst a file within the size limit can do: a caption of nearly a
// megabyte, and a combo box value that is nothing but item separators.
TEST_F(LangManTest, AHugeFileAppliesWithoutStalling) {
    // The caption takes half bytes and the separators another half, so with the headers the file
    // stays under kMaxLanguageFileBytes.
    const qsizetype half = qsizetype(kMaxLanguageFileBytes) / 2 - 64;
    QByteArray bytes = "[Language]\nlbEvent1=" + QByteArray(half, 'x') + "\ncmbACK1=";
    // Each separator is the two bytes backslash and r.
    for (qsizetype i = 0; i < half / 2; ++i) bytes += "\\r";
    dir.Write("xx.ini", bytes + "\n");
    LangMan manager(window.root.get());
    // The window is shown and its events processed, so the apply works on a visible window.
    window.root->show();
    QCoreApplication::processEvents();
    manager.ApplyLanguage("xx");  // about half a second, shown window included
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Caption("lbEvent1").size(), half);
    // half/2 separators give half/2 empty items, since the trailing break adds none.
    EXPECT_EQ(window.Combo("cmbACK1")->count(), half / 2);
}

struct RestoreCase {
    const char* name;
    // std::nullopt means nothing is stored at all, unlike an empty string.
    std::optional<QString> stored;
    std::vector<std::pair<const char*, QByteArray>> files;
    QStringList selector;
    // -1 means the listing order is not fixed and only the current text is checked.
    int position;
    const char* appliedCode;
    const char* storedAfter;
    const char* btnRead;
};

TEST_F(LangManTest, RestoreSelectsTheStoredLanguageOrEnglish) {
    const QStringList builtIn = {"English", "Magyar", "Română", "Čeština"};
    const QByteArray german = "[Language]\nLanguage=Deutsch\nbtnRead=Lesen\n";
    // With no language files the selector holds the four built-in languages; with files present it
    // lists only those files. A stored id is matched by exact case, so "HU" falls back to English.
    const RestoreCase cases[] = {
        {"nothing stored", std::nullopt, {}, builtIn, 0, "en", "en", "Read"},
        {"stored hu", "hu", {}, builtIn, 1, "hu", "hu", "Beolvasás"},
        {"stored cz", "cz", {}, builtIn, 3, "cz", "cz", "Přečíst"},
        {"stored HU matches nothing", "HU", {}, builtIn, 0, "en", "en", "Read"},
        {"stored empty", "", {}, builtIn, 0, "en", "en", "Read"},
        {"stored xx, files present", "xx", {{"de.ini", german}}, {"Deutsch"}, 0, "en", "en", "Read"},
        {"stored de", "de", {{"de.ini", german}}, {"Deutsch"}, 0, "de", "de", "Lesen"},
        {"stored en with its file", "en", {{"de.ini", german}, {"en.ini", "[Language]\nLanguage=English\nbtnRead=Fetch\n"}},
         {"Deutsch", "English"}, -1, "en", "en", "Fetch"},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedCurrentDir here;
        for (const auto& [name, bytes] : c.files) here.Write(name, bytes);
        // Cleared again, since SetUp runs once for the whole loop and each case stores its own
        // value.
        test::ClearStoredLanguage();
        if (c.stored) test::WriteStoredLanguage(*c.stored);
        SmallWindow fresh;
        LanguageDescList languages;
        // Built after the case's files are written, so the list includes them.
        BuildLanguageList(languages);
        LangMan manager(fresh.root.get());
        QComboBox* selector = fresh.Combo("cbLanguage");
        QSignalSpy spy(selector, &QComboBox::currentIndexChanged);
        manager.RestoreLanguage(languages, selector);

        QStringList items;
        for (int i = 0; i < selector->count(); ++i) items << selector->itemText(i);
        // The item order is fixed only when a position is given.
        if (c.position >= 0) {
            EXPECT_EQ(items, c.selector);
            EXPECT_EQ(selector->currentIndex(), c.position);
        } else {  // listing order decides where English is
            EXPECT_THAT(items, ::testing::UnorderedElementsAreArray(c.selector));
            EXPECT_EQ(selector->currentText(), "English");
        }
        EXPECT_EQ(spy.count(), 0);  // filling the selector does not run its handler
        EXPECT_EQ(manager.code(), c.appliedCode);
        EXPECT_EQ(ReadStoredLanguageId(), c.storedAfter);
        EXPECT_EQ(fresh.Caption("btnRead"), c.btnRead);
    }
}

TEST_F(LangManTest, TheSelectorsChangeHandlerSelectsItsEntry) {
    LanguageDescList languages;
    BuildLanguageList(languages);
    LangMan manager(window.root.get());
    QComboBox* selector = window.Combo("cbLanguage");
    manager.RestoreLanguage(languages, selector);

    // Index 3 is Čeština; the test calls the handler itself after setting the index.
    selector->setCurrentIndex(3);
    manager.cbLanguageChange(languages, selector);
    EXPECT_EQ(manager.code(), "cz");
    EXPECT_EQ(window.Caption("btnRead"), "Přečíst");
    // The choice is stored under LanguageId in the settings file.
    EXPECT_EQ(QSettings(test::SettingsFile(), QSettings::IniFormat).value("LanguageId").toString(), "cz");

    // A copy of the selector, as another window holds, works the same way.
    QComboBox copy;
    for (const LanguageDesc& language : languages) copy.addItem(language.name);
    // Index 1 of the copy is Magyar, so the code becomes hu.
    copy.setCurrentIndex(1);
    manager.cbLanguageChange(languages, &copy);
    EXPECT_EQ(manager.code(), "hu");

    // With no entry selected, the handler leaves the language as it is.
    selector->setCurrentIndex(-1);
    manager.cbLanguageChange(languages, selector);
    EXPECT_EQ(manager.code(), "hu");
}

TEST_F(LangManTest, AStoredChoiceThatIsNoTextIsAnError) {
    // A list stored where a single id is expected must throw and leave no table applied.
    test::WriteStoredLanguage(QStringList{"hu", "ro"});
    LanguageDescList languages;
    BuildLanguageList(languages);
    LangMan manager(window.root.get());
    EXPECT_THROW(manager.RestoreLanguage(languages, window.Combo("cbLanguage")), LanguageError);
    EXPECT_EQ(manager.table(), nullptr);
}

}  // namespace
}  // namespace varnex

#include "LangManTest.moc"
