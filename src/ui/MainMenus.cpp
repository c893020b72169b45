/*
 * Builds the main window's menu bar (File, Module, Edit, Help) over a MainController. Most entries
 * mirror a window button: triggering one clicks the button, and an event filter keeps each entry
 * enabled only while its button is enabled and not hidden. All menu texts come from Text() and are
 * set again on each language change, after which Alt letters are handed out across menus and
 * buttons together. Recently opened or saved files live in QSettings under one key, newest first,
 * added to when a file finishes and read afresh each time the submenu opens.
 */
#include "ui/MainMenus.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include "lang/Texts.h"
#include "ui/Accessibility.h"
#include "ui/EditHistory.h"
#include "ui/MainController.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {
namespace {

constexpr const char* kRecentKey = "recentFiles";

// An entry's text with the key it answers to, where the key belongs to
// another part of the window: shown in the menu, not taken twice.
QString WithKey(const QString& text, const QKeySequence& key) {
    // In a menu entry, text after a tab is shown as the key; the shortcut itself is not
    // registered, so the key stays with its owner, e.g. "Cancel" becomes "Cancel<TAB>Esc".
    return text + QLatin1Char('\t') + key.toString(QKeySequence::NativeText);
}

}  // namespace

// Parented to the window, so the menus go with it; editHistory must already exist for undo and
// redo to appear.
MainMenus::MainMenus(MainController& c) : QObject(&c.window), controller(c) {
    TFormMain& w = controller.window;
    QMenuBar* bar = w.menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    // Titles and entry texts start empty; Retranslate fills them at the end of the constructor.
    fileMenu = bar->addMenu(QString());
    fileMenu->setObjectName(QStringLiteral("mnuFile"));
    openAction = Mirror(fileMenu, w.btnOpen, "btnOpen");
    openAction->setShortcut(QKeySequence::Open);
    recentMenu = fileMenu->addMenu(QString());
    recentMenu->setObjectName(QStringLiteral("mnuOpenRecent"));
    connect(recentMenu, &QMenu::aboutToShow, this, &MainMenus::FillRecent);
    saveAction = Mirror(fileMenu, w.btnSave, "btnSave");
    saveAction->setShortcut(QKeySequence::Save);
    saveAsAction = fileMenu->addAction(QString());
    saveAsAction->setObjectName(QStringLiteral("mnuSaveAs"));
    saveAsAction->setShortcut(QKeySequence::SaveAs);
    connect(saveAsAction, &QAction::triggered, this, [this] {
        RunGuarded(&controller.window, [this] { controller.SaveAsClicked(); });
    });
    fileMenu->addSeparator();
    compareAction = Mirror(fileMenu, w.btnCompare, "btnCompare");
    reportAction = Mirror(fileMenu, w.btnReport, "btnReport");
    printAction = Mirror(fileMenu, w.btnPrint, "btnPrint");
    printAction->setShortcut(QKeySequence::Print);
    fileMenu->addSeparator();
    quitAction = fileMenu->addAction(QString());
    quitAction->setObjectName(QStringLiteral("mnuQuit"));
    // Ctrl+Q where the platform names no key of its own for quitting.
    if (QKeySequence::keyBindings(QKeySequence::Quit).isEmpty()) quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    else quitAction->setShortcut(QKeySequence::Quit);
    // The role lets the platform move Quit to its own place, as macOS does with its application
    // menu.
    quitAction->setMenuRole(QAction::QuitRole);
    // Through the window's own close, which asks about edits not saved.
    connect(quitAction, &QAction::triggered, &w, &QWidget::close);

    moduleMenu = bar->addMenu(QString());
    moduleMenu->setObjectName(QStringLiteral("mnuModule"));
    readAction = Mirror(moduleMenu, w.btnRead, "btnRead");
    readAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    writeAction = Mirror(moduleMenu, w.btnWrite, "btnWrite");
    writeChangesAction = Mirror(moduleMenu, w.btnWriteChanges, "btnWriteChanges");
    verifyAction = Mirror(moduleMenu, w.btnVerify, "btnVerify");
    moduleMenu->addSeparator();
    cancelAction = Mirror(moduleMenu, w.btnCancel, "btnCancel");

    editMenu = bar->addMenu(QString());
    editMenu->setObjectName(QStringLiteral("mnuEdit"));
    // Without an edit history the Edit menu starts at Find.
    if (controller.editHistory) {
        editMenu->addAction(controller.editHistory->undoAction);
        editMenu->addAction(controller.editHistory->redoAction);
        editMenu->addSeparator();
    }
    findAction = editMenu->addAction(QString());
    findAction->setObjectName(QStringLiteral("mnuFind"));
    connect(findAction, &QAction::triggered, &w, &TFormMain::FindSetting);
    revertAllAction = Mirror(editMenu, w.btnRevertAll, "btnRevertAll");

    helpMenu = bar->addMenu(QString());
    helpMenu->setObjectName(QStringLiteral("mnuHelp"));
    manualAction = helpMenu->addAction(QString());
    manualAction->setObjectName(QStringLiteral("mnuManual"));
    manualAction->setShortcut(QKeySequence::HelpContents);
    connect(manualAction, &QAction::triggered, this, [this] {
        // The manual page, in whatever the desktop shows one with.
        if (!QDesktopServices::openUrl(QUrl(QStringLiteral("man:varnex(1)"))))
            controller.ShowOutcome(Text("txtNoManualViewer"));
    });
    aboutAction = helpMenu->addAction(QString());
    aboutAction->setObjectName(QStringLiteral("mnuAbout"));
    aboutAction->setMenuRole(QAction::AboutRole);
    connect(aboutAction, &QAction::triggered, this, [this] {
        QMessageBox box(QMessageBox::Information, Text("mnuAbout"), AboutText(), QMessageBox::Ok, &controller.window);
        box.setObjectName(QStringLiteral("AboutBox"));
        box.setTextFormat(Qt::PlainText);
        box.setIconPixmap(controller.window.windowIcon().pixmap(64));
        // The box lives on this stack, so the hook must finish with it before returning; without a
        // hook nothing is shown.
        if (controller.execAboutBox) controller.execAboutBox(box);
    });

    // Once now so every entry has text, then again on each language change.
    Retranslate();
    controller.languageManager.Watch([this] { Retranslate(); });
    // Every finished file, opened or saved, moves to the front of the recent list.
    connect(&controller.notifications, &Notifications::fileFinished, this,
            [this](const FileFinished& file) { NoteRecent(file.path); });
}

QAction* MainMenus::Mirror(QMenu* menu, QPushButton* button, const char* key) {
    QAction* action = menu->addAction(QString());
    // Drops the button name's first three characters: "btnOpen" gives "mnuOpen".
    action->setObjectName(QStringLiteral("mnu") + button->objectName().mid(3));
    // The button's own click: the same handler, the same questions.
    connect(action, &QAction::triggered, button, &QPushButton::click);
    m_mirrored.push_back({action, button, key});
    // The filter only sees later changes, so the state is copied once here.
    button->installEventFilter(this);
    action->setEnabled(button->isEnabled() && !button->isHidden());
    return action;
}

// Re-derives an entry's state whenever its button is enabled, disabled, shown or hidden; the event
// is never consumed.
bool MainMenus::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::EnabledChange:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            for (const Mirrored& m : m_mirrored)
                if (m.button == watched) m.action->setEnabled(m.button->isEnabled() && !m.button->isHidden());
            break;
        default: break;
    }
    return QObject::eventFilter(watched, event);
}

void MainMenus::Retranslate() {
    fileMenu->setTitle(Text("mnuFile"));
    moduleMenu->setTitle(Text("mnuModule"));
    editMenu->setTitle(Text("mnuEdit"));
    helpMenu->setTitle(Text("mnuHelp"));
    for (const Mirrored& m : m_mirrored) m.action->setText(Text(m.key));
    // Open takes the button's word; the menu's entry opens a dialog.
    openAction->setText(Text("btnOpen") + QStringLiteral("\u2026"));
    cancelAction->setText(WithKey(Text("btnCancel"), QKeySequence(Qt::Key_Escape)));
    recentMenu->setTitle(Text("mnuOpenRecent"));
    saveAsAction->setText(Text("mnuSaveAs"));
    quitAction->setText(Text("mnuQuit"));
    findAction->setText(WithKey(Text("mnuFind"), QKeySequence(QKeySequence::Find)));
    manualAction->setText(Text("mnuManual"));
    aboutAction->setText(Text("mnuAbout"));
    // Alt and a letter: the menus' own letters first, then each entry a
    // letter of its own within its menu, and the main buttons what the menu
    // bar leaves, the four of the first version first.
    QString taken;
    for (QMenu* menu : {fileMenu, moduleMenu, editMenu, helpMenu}) {
        access::MarkMnemonic(menu->title(), taken);
        access::GiveMnemonics(menu);
    }
    const TFormMain& w = controller.window;
    access::GiveMnemonics({w.btnRead, w.btnWrite, w.btnOpen, w.btnSave, w.btnVerify, w.btnWriteChanges,
                           w.btnRevertAll, w.btnCompare, w.btnReport, w.btnPrint, w.btnCancel},
                          taken);
}

// A missing key gives an empty list.
QStringList MainMenus::RecentFiles() const { return QSettings().value(QLatin1String(kRecentKey)).toStringList(); }

void MainMenus::NoteRecent(const QString& path) {
    if (path.isEmpty()) return;
    // Made absolute so one file reached by different relative paths is listed once.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing then prepending moves a known file to the front: noting b in [a, b, c] gives [b, a,
    // c].
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kRecent) files.removeLast();
    QSettings().setValue(QLatin1String(kRecentKey), files);
}

void MainMenus::FillRecent() {
    // Rebuilt on each opening, so entries follow changes made elsewhere, including Clear.
    recentMenu->clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        // A number to press, the file's name, and where it is.
        const QString text = QStringLiteral("&%1 %2  (%3)")
                                 .arg(i + 1 == 10 ? 0 : i + 1)
                                 .arg(QFileInfo(path).fileName().replace(QLatin1Char('&'), QLatin1String("&&")),
                                      QDir::toNativeSeparators(QFileInfo(path).absolutePath())
                                          .replace(QLatin1Char('&'), QLatin1String("&&")));
        QAction* action = recentMenu->addAction(text);
        // A file that has gone stays listed but cannot be chosen.
        action->setEnabled(QFileInfo::exists(path));
        // The path is captured by value; the list it came from is gone once this returns.
        connect(action, &QAction::triggered, this, [this, path] {
            RunGuarded(&controller.window, [&] { controller.OpenFile(path); });
        });
    }
    // An empty list shows one disabled line; otherwise Clear removes the key and the next opening
    // shows the empty line.
    if (files.isEmpty()) recentMenu->addAction(Text("mnuNoRecent"))->setEnabled(false);
    else {
        recentMenu->addSeparator();
        connect(recentMenu->addAction(Text("mnuClearRecent")), &QAction::triggered, this,
                [] { QSettings().remove(QLatin1String(kRecentKey)); });
    }
}

QString MainMenus::AboutText() {
    // The version as --version prints it; the toolkit's as it runs.
    return Text("txtAbout").arg(QStringLiteral(VARNEX_VERSION), QString::fromLatin1(qVersion()));
}

}  // namespace varnex
