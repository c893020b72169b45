// The window as a desktop program: menus that do what the buttons do, the
// standard keys, the file in the title with the mark of unsaved edits, Save
// to the file of the window, recent files, and Enter on a focused button.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/WindowWithoutModule.h"
#include "ui/Accessibility.h"
#include "ui/MainMenus.h"

namespace varnex {
namespace {

class Desktop : public testing::WindowWithoutModule {
protected:
    Desktop() {
        QSettings().remove(QStringLiteral("recentFiles"));
        controller->chooseOpenFile = [this] {
            ++opensAsked;
            return openAnswer;
        };
        controller->chooseSaveFile = [this] {
            ++savesAsked;
            return saveAnswer;
        };
        controller->askToSave = [this](const QString&) {
            ++discardsAsked;
            return MainController::SaveAnswer::Discard;
        };
    }
    MainMenus& Menus() { return *controller->menus; }
    // The title as the desktop shows it.
    QString Title() {
        QApplication::processEvents();
        QString title = W().windowTitle();
        return title.replace(QStringLiteral("[*]"), W().isWindowModified() ? QStringLiteral("*") : QString());
    }
    QString Saved(const char* name) {
        const QString path = dir.filePath(QLatin1String(name));
        saveAnswer = path;
        controller->SaveAsClicked();
        QApplication::processEvents();
        return path;
    }

    QTemporaryDir dir;
    int opensAsked = 0, savesAsked = 0, discardsAsked = 0;
    QString openAnswer, saveAnswer;
};

// Each entry that stands for a button presses it, and is enabled and shown
// with it; each has the desktop's standard key.
TEST_F(Desktop, MenuEntriesPressTheirButtonsAndFollowThem) {
    // What the buttons do is told elsewhere: here, that they are pressed.
    TFormMain::Handlers& h = W().handlers;
    for (std::function<void()>* handler :
         {&h.btnReadClick, &h.btnWriteClick, &h.btnWriteChangesClick, &h.btnRevertAllClick, &h.btnVerifyClick,
          &h.btnCompareClick, &h.btnReportClick, &h.btnPrintClick, &h.btnCancelClick, &h.btnOpenClick,
          &h.btnSaveClick})
        *handler = [] {};
    const struct {
        QAction* action;
        QPushButton* button;
    } pairs[] = {
        {Menus().openAction, W().btnOpen},         {Menus().saveAction, W().btnSave},
        {Menus().compareAction, W().btnCompare},   {Menus().reportAction, W().btnReport},
        {Menus().printAction, W().btnPrint},       {Menus().readAction, W().btnRead},
        {Menus().writeAction, W().btnWrite},       {Menus().writeChangesAction, W().btnWriteChanges},
        {Menus().verifyAction, W().btnVerify},     {Menus().revertAllAction, W().btnRevertAll},
        {Menus().cancelAction, W().btnCancel},
    };
    for (const auto& [action, button] : pairs) {
        SCOPED_TRACE(button->objectName().toStdString());
        const bool usable = button->isEnabled() && !button->isHidden();
        EXPECT_EQ(action->isEnabled(), usable);
        QSignalSpy clicked(button, &QPushButton::clicked);
        button->setEnabled(true);
        button->show();
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(clicked.count(), 1) << "the entry presses the button";
        button->setEnabled(false);
        EXPECT_FALSE(action->isEnabled());
        button->setEnabled(true);
        button->hide();
        EXPECT_FALSE(action->isEnabled()) << "a hidden button's entry is off too";
    }
    EXPECT_EQ(Menus().openAction->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_EQ(Menus().saveAction->shortcut(), QKeySequence(QKeySequence::Save));
    EXPECT_EQ(Menus().saveAsAction->shortcut(), QKeySequence(QKeySequence::SaveAs));
    EXPECT_EQ(Menus().printAction->shortcut(), QKeySequence(QKeySequence::Print));
    EXPECT_FALSE(Menus().quitAction->shortcut().isEmpty()) << "Ctrl+Q at least";
    EXPECT_EQ(Menus().manualAction->shortcut(), QKeySequence(QKeySequence::HelpContents));
    // The menus speak the window's language.
    controller->languageManager.SelectLanguage(QStringLiteral("hu"));
    EXPECT_EQ(Menus().fileMenu->title(), Text("mnuFile"));
    EXPECT_EQ(Menus().saveAction->text().remove(QLatin1Char('&')), W().btnSave->text().remove(QLatin1Char('&')));
    controller->languageManager.SelectLanguage(QStringLiteral("en"));
}

// The letter a text is reached by with Alt, or none; more than one mark is
// none either.
QChar MnemonicOf(const QString& text) {
    QChar found;
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != u'&') continue;
        if (text.at(i + 1) == u'&') {
            ++i;
            continue;
        }
        if (!found.isNull()) return {};
        found = text.at(i + 1).toLower();
    }
    return found;
}

TEST(Mnemonics, EachTextTakesTheFirstFreeLetterAWordStartsWithFirst) {
    const struct {
        const char* text;
        const char* taken;
        const char* marked;
        const char* takenAfter;
    } cases[] = {
        {"Read", "", "&Read", "r"},
        {"Write changes", "rw", "Write &changes", "rwc"},
        {"Revert all changes", "rwc", "Revert &all changes", "rwca"},
        {"Compare\u2026", "rwcaoms", "Com&pare\u2026", "rwcaomsp"},
        {"\u00d6ffnen", "", "\u00d6&ffnen", "f"},        // a plain letter before an accented one
        {"\u00c1t \u00c9rt", "t", "\u00c1t \u00c9&rt", "tr"},
        {"\u0150\u00e9 \u00e1", "", "&\u0150\u00e9 \u00e1", "\u0151"},  // an accented word's start, then
        {"Save &As\u2026", "", "Save &As\u2026", "a"},   // its own mark kept
        {"Salt && pepper", "s", "Salt && &pepper", "sp"},  // "&&" is a shown ampersand
        {"Save", "save", "Save", "save"},                  // no free letter: as it was
        {"\u2026", "", "\u2026", ""},
    };
    for (const auto& c : cases) {
        QString taken = QString::fromUtf8(c.taken);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(access::MarkMnemonic(text, taken).toStdString(), c.marked) << c.text;
        EXPECT_EQ(taken.toStdString(), c.takenAfter) << c.text;
    }
}

// Alt and a letter reaches each main button and each menu entry in every
// language, none clashing with another in its place or with the menu bar.
TEST_F(Desktop, MnemonicsAreTheirOwnInEveryLanguage) {
    const QList<QPushButton*> buttons = {W().btnRead,    W().btnWrite,        W().btnOpen,      W().btnSave,
                                         W().btnVerify,  W().btnWriteChanges, W().btnRevertAll, W().btnCompare,
                                         W().btnReport,  W().btnPrint,        W().btnCancel};
    for (const char* code : {"cz", "hu", "ro", "hu", "en"}) {
        controller->languageManager.SelectLanguage(QLatin1String(code));
        SCOPED_TRACE(code);
        QString bar;
        for (QMenu* menu : {Menus().fileMenu, Menus().moduleMenu, Menus().editMenu, Menus().helpMenu}) {
            const QChar letter = MnemonicOf(menu->title());
            ASSERT_FALSE(letter.isNull()) << menu->title().toStdString();
            EXPECT_FALSE(bar.contains(letter)) << menu->title().toStdString();
            bar += letter;
            QString entries;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator()) continue;
                const QChar entry = MnemonicOf(action->text());
                EXPECT_FALSE(entry.isNull()) << action->text().toStdString();
                EXPECT_FALSE(entries.contains(entry)) << action->text().toStdString();
                entries += entry;
            }
        }
        QString used = bar;
        for (const QPushButton* button : buttons) {
            const QChar letter = MnemonicOf(button->text());
            EXPECT_FALSE(letter.isNull()) << button->text().toStdString();
            EXPECT_FALSE(used.contains(letter)) << button->text().toStdString();
            used += letter;
            EXPECT_EQ(QString(button->text()).remove(QLatin1Char('&')), Text(button->objectName().toLatin1()))
                << "the words are the language's";
        }
    }
    EXPECT_EQ(W().btnOpen->text(), QStringLiteral("&Open"));
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    QTest::keyClick(W().edFind, Qt::Key_O, Qt::AltModifier);
    // A button pressed by its letter shows itself pressed for a moment first.
    for (int waited = 0; opensAsked == 0 && waited < 2000; waited += 20) QTest::qWait(20);
    EXPECT_EQ(opensAsked, 1) << "Alt+O asks for a file as Open does";
}

// The keys reach the same operations as the buttons; Enter presses the
// focused button.
TEST_F(Desktop, StandardKeysAndEnterDoWhatTheButtonsDo) {
    W().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W()));
    QTest::keyClick(W().edFind, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opensAsked, 1) << "Ctrl+O asks for a file as Open does";
    QTest::keyClick(W().edFind, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(savesAsked, 1) << "Ctrl+S with no file of the window asks for one";
    W().btnCompare->setFocus();
    QTest::keyClick(W().btnCompare, Qt::Key_Return);
    EXPECT_EQ(opensAsked, 2) << "Enter on Compare asks for the file to compare with";
    W().btnOpen->setFocus();
    QTest::keyClick(W().btnOpen, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(opensAsked, 3);
    W().btnOpen->setEnabled(false);
    QTest::keyClick(W().btnOpen, Qt::Key_Return);
    EXPECT_EQ(opensAsked, 3) << "a button that is off does nothing";
}

// The title names the window's file and marks edits not saved; Save writes
// to that file without asking, Save As asks.
TEST_F(Desktop, TheTitleNamesTheFileAndMarksUnsavedEdits) {
    EXPECT_EQ(Title(), TFormMain::BaseTitle());
    const QString site = Saved("site.ini");
    EXPECT_EQ(savesAsked, 1);
    EXPECT_EQ(Title(), QStringLiteral("site.ini \u2014 ") + TFormMain::BaseTitle());
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber1");
    phone->setText("+36201234567");
    EXPECT_EQ(Title(), QStringLiteral("site.ini* \u2014 ") + TFormMain::BaseTitle());

    W().btnSave->click();
    EXPECT_EQ(savesAsked, 1) << "Save writes to the window's file unasked";
    EXPECT_EQ(Title(), QStringLiteral("site.ini \u2014 ") + TFormMain::BaseTitle());
    EXPECT_TRUE(QFileInfo::exists(site));

    Saved("other.ini");
    EXPECT_EQ(savesAsked, 2) << "Save As asks every time";
    EXPECT_EQ(Title(), QStringLiteral("other.ini \u2014 ") + TFormMain::BaseTitle());
    phone->setText("+36209999999");
    QApplication::processEvents();
    EXPECT_TRUE(W().isWindowModified());
    controller->OpenFile(site);
    QApplication::processEvents();
    EXPECT_EQ(discardsAsked, 1) << "edits not saved: the question first";
    EXPECT_EQ(Title(), QStringLiteral("site.ini \u2014 ") + TFormMain::BaseTitle());
    EXPECT_EQ(phone->text(), "+36201234567");
}

// The last ten files opened or saved, newest first, each opened again from
// the menu.
TEST_F(Desktop, RecentFilesKeepTheLastTenNewestFirst) {
    QStringList saved;
    for (int i = 0; i < 12; ++i) saved.prepend(QFileInfo(Saved(qPrintable(QStringLiteral("f%1.ini").arg(i)))).absoluteFilePath());
    saved = saved.mid(0, MainMenus::kRecent);
    EXPECT_EQ(Menus().RecentFiles(), saved);

    // Opening one puts it first; the menu lists them in that order.
    controller->OpenFile(saved.last());
    QApplication::processEvents();
    EXPECT_EQ(Menus().RecentFiles().first(), saved.last());
    emit Menus().recentMenu->aboutToShow();
    QList<QAction*> entries = Menus().recentMenu->actions();
    ASSERT_GE(entries.size(), MainMenus::kRecent);
    EXPECT_TRUE(entries[0]->text().contains(QFileInfo(saved.last()).fileName()));
    entries[1]->trigger();
    QApplication::processEvents();
    EXPECT_EQ(controller->CurrentFile(), saved[0]);
}

// A file named on the command line opens once the window is up; a file
// dropped on the window opens as Open opens one, the question first.
TEST_F(Desktop, FilesFromOutsideOpenAsOpenDoes) {
    auto* phone = W().Control<QLineEdit>("EditPhoneNumber1");
    phone->setText("+36201111111");
    const QString site = Saved("site.ini");
    phone->setText("+36202222222");
    Saved("other.ini");

    controller->openAtStart = site;
    controller->FormShow();
    QApplication::processEvents();
    EXPECT_EQ(controller->CurrentFile(), site);
    EXPECT_EQ(phone->text(), "+36201111111");

    phone->setText("+36203333333");
    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile(dir.filePath("other.ini"))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "one local file is welcome";
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W(), &drop);
    QApplication::processEvents();
    EXPECT_EQ(discardsAsked, 1) << "the edit not saved is asked about first";
    EXPECT_EQ(phone->text(), "+36202222222");
    EXPECT_EQ(controller->CurrentFile(), dir.filePath("other.ini"));

    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(site), QUrl::fromLocalFile(dir.filePath("other.ini"))});
    QDragEnterEvent twoFiles(QPoint(20, 20), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W(), &twoFiles);
    EXPECT_FALSE(twoFiles.isAccepted()) << "one file at a time";
}

// The window comes back as it was left, within a screen smaller than the
// one it was left on.
TEST_F(Desktop, TheWindowComesBackAsItWasLeftWithinTheScreen) {
    QSettings().remove(QStringLiteral("window"));
    W().SetActivePage(TFormMain::kSitesPage);
    auto* split = W().findChild<QSplitter*>(QStringLiteral("splitSites"));
    ASSERT_NE(split, nullptr);
    split->setSizes({100, 300});
    const QList<int> sizes = split->sizes();
    const auto share = [](const QList<int>& s) { return double(s[0]) / (s[0] + s[1]); };
    W().resize(2400, 1800);
    W().move(3000, 2500);
    controller->SaveWindowState();

    W().SetActivePage(TFormMain::kSettingsPage);
    split->setSizes({300, 100});
    controller->RestoreWindowState();
    QApplication::processEvents();
    EXPECT_EQ(W().PageControl1->currentIndex(), int(TFormMain::kSitesPage));
    EXPECT_NEAR(share(split->sizes()), share(sizes), 0.02) << "the splitter divides as it did";
    // Within the screen, unless the window's least size is more than it has.
    const QRect room = W().screen()->availableGeometry();
    const QRect frame = W().frameGeometry();
    EXPECT_LE(frame.height(), room.height());
    EXPECT_TRUE(frame.width() <= room.width() || W().width() == W().minimumWidth()) << frame.width();
    EXPECT_GE(frame.left(), room.left());
    EXPECT_GE(frame.top(), room.top());
    EXPECT_LE(frame.bottom(), room.bottom());
}

TEST_F(Desktop, AboutNamesTheProgramItsVersionAndLibraries) {
    const QString about = MainMenus::AboutText();
    EXPECT_TRUE(about.startsWith(QStringLiteral("Varnex ")));
    EXPECT_TRUE(about.contains(QString::fromLatin1(qVersion())));
    EXPECT_TRUE(about.contains(QStringLiteral("hidapi")));
    EXPECT_TRUE(about.contains(QStringLiteral("Licence")));
    int shown = 0;
    controller->execAboutBox = [&](QDialog&) { ++shown; };
    Menus().aboutAction->trigger();
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace varnex
