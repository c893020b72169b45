#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <functional>
#include <memory>

#include "lang/LangMan.h"
#include "lang/LanguageLookup.h"
#include "lang/Texts.h"
#include "modem/SerialPortList.h"
#include "ops/SiteRecorder.h"
#include "ops/DeviceSession.h"
#include "ops/Notifications.h"
#include "ops/Operations.h"
#include "status/SiteArchiver.h"
#include "status/StatusPageBehaviour.h"
#include "ui/FormMain.h"

class QDialog;
class QPlainTextEdit;
class QPrinter;

namespace varnex {

class TPwdForm;
class TUSBConnectForm;
class TModem;
class ModemPage;
class SiteBook;
class ChangeMarks;
class EditHistory;
class SettingsFinder;
class MainMenus;

// The main window's wiring: it owns the window and, beneath it, the device
// session and the operations, and fills the window's hooks: what the buttons
// do, the questions a person is asked on the way, and the dialogs. The
// window's controls stay the only store of the configuration.
class MainController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultPassword = DeviceSession::kDefaultPassword;

    // A window for a person, or a run that nobody watches (batch mode): that
    // one reads no language file and keeps no language choice.
    enum class Run { Window, Unattended };

    explicit MainController(HidBackend& backend, Run run = Run::Window, QObject* parent = nullptr);
    ~MainController() override;

    // First, so that it outlives everything that tells it or listens to it.
    Notifications notifications;
    TFormMain window;
    LangMan languageManager;
    LanguageDescList languages;
    // The link to the module and the login.
    DeviceSession session;
    // The program's work, as batch mode runs it too.
    Operations operations;
    // The site book, when one is open, and what records the chosen site's
    // events in it.
    std::unique_ptr<SiteStore> siteStore;
    // With a server for a book: the embedded store its events wait in while
    // it cannot be reached.
    std::unique_ptr<SiteStore> siteQueue;
    SiteRecorder siteRecorder{notifications};
    // What the chosen site's module reports, kept in its archive.
    SiteArchiver siteArchiver{notifications, siteRecorder, [this] { return session.CallUp(); }};

    // Modal windows are shown through these, so tests can drive them
    // without a nested event loop. Each defaults to exec().
    std::function<void(QDialog&)> execPasswordWindow;
    std::function<void(QDialog&)> execUsbConnectWindow;
    // The comparison with a file; returns the dialog's result.
    std::function<int(QDialog&)> execCompareWindow;
    // The file dialogs; each returns the chosen path or empty when cancelled.
    std::function<QString()> chooseOpenFile;
    std::function<QString()> chooseSaveFile;
    // A file to export to, of the kind the filter names ("CSV files (*.csv)").
    std::function<QString(const QString& filter)> chooseExportFile;
    // Asks the user whether to go on with what `question` says; `action`
    // names the button that does it. True when the user chose it.
    std::function<bool(const QString& question, const QString& action)> askToConfirm;
    // Asks whether to save edits that would otherwise be thrown away.
    enum class SaveAnswer { Save, Discard, Cancel };
    std::function<SaveAnswer(const QString& question)> askToSave;
    // The lists of settings shown before a write (what is not valid, what
    // will be sent); the window's own choice says which button was pressed.
    std::function<void(QDialog&)> execListWindow;
    // Sets the printer up as the user wants it; false when cancelled.
    std::function<bool(QPrinter&)> choosePrinter;

    // The serial device nodes the modem page probes; the demo adds its own.
    SerialPortProbeSource serialPorts = [] { return SerialPortCandidates(); };
    // Fills cbModemPortSel with the ports that open, the first selected.
    void RefreshSerialPortList();

    // The text of a key for the password and connect windows. Throws
    // LanguageError for a language file that cannot be read; the windows
    // show that and keep their captions.
    QString DialogText(const QString& key);
    // The click handlers: what the buttons do, with the questions a person
    // is asked on the way (edits that would be lost, values that are not
    // valid, what a write will send). Batch mode runs the operations
    // directly and is never asked anything.
    void ReadClicked();
    void WriteClicked();
    void WriteChangesClicked();
    void OpenClicked();
    void RevertAllClicked();
    // Save writes to the file the window's settings came from or went to
    // last, and asks for one only when there is none; Save As always asks.
    // True when the file was saved.
    bool SaveClicked();
    bool SaveAsClicked();
    // Opens a settings file as Open does, asking first about edits not saved.
    void OpenFile(const QString& path);
    // The settings file the window's values came from or went to last; empty
    // while there is none. The title names it.
    QString CurrentFile() const { return currentFile; }
    // The title: the file, the chosen site and the program, with the
    // desktop's mark while edits are not saved.
    void UpdateTitle();
    // The window as it was left: size, position, splitters and page, kept
    // between runs; restored within the screen the window is on.
    void RestoreWindowState();
    void SaveWindowState() const;
    // The chosen site's name for the title; empty for none.
    QString titleSite;
    // A settings file named on the command line: opened once the window's
    // show sequence is over.
    QString openAtStart;
    // The About box is shown through this, as the other windows are.
    std::function<void(QDialog&)> execAboutBox;
    // Whether the window may close: edits not saved are asked about.
    bool MayClose();
    // Shows the setting of that catalogue row: its page, its row in sight
    // (a search that hides it is cleared) and the focus on it.
    void ShowSetting(int row);
    // Lists what differs from a settings file and takes the values the user
    // picks, through the codec so the setting rules follow.
    void CompareWithFile(const QString& path);
    // A log pane's text as UTF-8; the outcome line says where it went.
    void SaveLog(const QPlainTextEdit* log, const QString& path);
    // The configuration report, as a PDF file or on a printer.
    void SaveReport(const QString& path);
    void PrintReport();
    // The configuration report's document, as the window shows the settings.
    QString ReportHtml() const;
    void FormShow();
    void FormClose();
    // One line in the status bar for the outcome of an operation.
    void ShowOutcome(const QString& line);
    QString Outcome() const;

private:
    // False when the user chose to keep the edits (or a save failed).
    bool MayDiscardEdits(const char* beforeKey);
    // Lists the settings a write would refuse, if any. True when the write
    // may go on: nothing to refuse, or `anyway` chosen to send them as they
    // stand; false when nothing is to be sent.
    bool AcceptInvalid(bool changesOnly, bool* anyway);
    // The full write after its questions; `confirmed` when the user already
    // agreed to replace every setting.
    void WriteAll(bool confirmed);
    QString WriteAllQuestion() const;
    bool ReviewChanges();
    // The dialogs and questions of a window a person uses.
    void SetWindowDialogs();
    // The password window, before a login sends what it was given.
    void AskForPassword();

    void ConnectHandlers();
    void ConnectSessionHooks();
    void ConnectEditing();
    void SetLinkButtons(bool connected);
    void RestoreLanguageAtStart();
    // Selects in both language selectors the language in effect.
    void SyncLanguageSelectors();
    void LanguageChanged();

    // The toolkit's own words (dialog buttons, an edit's menu) in the
    // window's language (a toolkit locale name), where the system has them.
    void LoadToolkitTranslation(const QString& locale);

    const bool unattended;
    QTranslator toolkitTranslator;
    TextSource previousTextSource;
    // Errors met while starting; shown once the window is shown.
    QStringList startupErrors;
    // A link change came before the window's show sequence; it runs inside it.
    bool linkStateDeferred = false;
    QString currentFile;
    QTimer titleTimer;

public:
    std::unique_ptr<TUSBConnectForm> usbConnectWindow;
    // Undo and redo of the settings, and whether edits are unsaved; before
    // the marks, which use it.
    std::unique_ptr<EditHistory> editHistory;
    // The marks of settings that differ from the module.
    std::unique_ptr<ChangeMarks> changeMarks;
    // After the marks, so it goes first.
    std::unique_ptr<SettingsFinder> finder;
    // Last, so it goes before the session it uses.
    std::unique_ptr<ModemPage> modemPage;
    // The site book's page; made by the window's start (batch mode keeps
    // the book without it).
    std::unique_ptr<SiteBook> siteBook;
    // The menu bar (none in batch mode).
    std::unique_ptr<MainMenus> menus;
    // The password the password window offers (empty: its own), and what a
    // password the module took in place of the old one is told to.
    std::function<QString()> offeredPassword;
    std::function<void(const QString& password)> passwordChanged;
};

// The status page's behaviour over this window: the window's page-change and
// test-report hooks call it, and its export asks the window for a file.
class WindowStatusPage : public StatusPage {
public:
    explicit WindowStatusPage(MainController& controller);
    ~WindowStatusPage() override;

private:
    MainController& controller;
};

}  // namespace varnex
