#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "lang/LangMan.h"
#include "lang/LanguageLookup.h"
#include "lang/Texts.h"
#include "link/CommandProtocol.h"
#include "link/Connection.h"
#include "link/WindowCall.h"
#include "params/Streams.h"
#include "params/Transfer.h"
#include "ui/FormMain.h"
#include "modem/SerialPortList.h"
#include "usb/ConnHIDCOM.h"

class QDialog;
class QPlainTextEdit;
class QPrinter;

namespace varnex {

class TPwdForm;
class TUSBConnectForm;
class TModem;
class ModemPage;
class ChangeMarks;
class EditHistory;
class SettingsFinder;

// Keeps the window alive while a command waits.
class QtEventPump : public EventPump {
public:
    void pump() override;
};

// The main window's logic: it owns the window and everything that lives as
// long as it does (the USB connection and its channels, the protocol, the
// language manager, the stream buffers) and fills the window's hooks. The
// window's controls stay the only store of the configuration.
class MainController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kDefaultPassword = "7402";

    // A window for a person, or a run that nobody watches (batch mode): that
    // one reads no language file and keeps no language choice.
    enum class Run { Window, Unattended };

    explicit MainController(HidBackend& backend, Run run = Run::Window, QObject* parent = nullptr);
    ~MainController() override;

    TFormMain window;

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
    // Every status value the module sends or answers, with its key, as it came.
    std::function<void(const QString& key, const QString& value)> statusValueArrived;

    // The serial device nodes the modem page probes; the demo adds its own.
    SerialPortProbeSource serialPorts = [] { return SerialPortCandidates(); };
    // Fills cbModemPortSel with the ports that open, the first selected.
    void RefreshSerialPortList();

    int UpdateLinkState(const char* reason);
    // Whether the USB module or a call that has not dropped is there.
    bool LinkUp();
    // Whether the command channel reaches a module now: the call while the
    // modem carries the commands, the USB device otherwise.
    bool CommandLinkUp();
    // The data call is up and has not dropped since.
    bool CallUp();
    int Login();
    // The text of a key for the password and connect windows. Throws
    // LanguageError for a language file that cannot be read; the windows
    // show that and keep their captions.
    QString DialogText(const QString& key);
    int SendPassword(const QString& password, const QString& newPassword);
    int HandleStatusData(const std::wstring& text);
    int HandleLogData(const std::wstring& text);
    void ReadFromDevice();
    // `allowInvalid`: the user chose to write values that are not valid.
    void WriteToDevice(bool allowInvalid = false);
    void WriteChangesToDevice(bool allowInvalid = false);
    // Compares the window with the module; the differences end up marked.
    void VerifyWithDevice();
    void OpenSettingsFile(const QString& path);
    void SaveSettingsFile(const QString& path);
    // The click handlers: what the buttons do, with the questions a person
    // is asked on the way (edits that would be lost, values that are not
    // valid, what a write will send). Batch mode calls the operations above
    // directly and is never asked anything.
    void ReadClicked();
    void WriteClicked();
    void WriteChangesClicked();
    void OpenClicked();
    void RevertAllClicked();
    // True when the file was saved.
    bool SaveClicked();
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
    // Sets the printer up as the user wants it; false when cancelled.
    std::function<bool(QPrinter&)> choosePrinter;
    void FormShow();
    void FormClose();
    // The link now leads to another module, or to none: the cable was
    // pulled, or a call began or ended. What was known of the module goes,
    // and `linkChanged` tells whoever keeps anything of it.
    void LinkChanged();
    // One line in the status bar for the outcome of an operation.
    void ShowOutcome(const QString& line);
    QString Outcome() const;

    static void OnStatusText(void* owner, const std::uint8_t* data, std::size_t length);
    static void OnLogText(void* owner, const std::uint8_t* data, std::size_t length);

    // Members named as the window's own.
    WindowCallRequest windowCall;
    QtEventPump eventPump;
    CommandProtocol protocol;
    std::unique_ptr<ConnHIDCOM> usbConnection;
    // The command channel is the protocol's: channel 2, or the modem during a remote connection.
    std::unique_ptr<Slot> usbCommandSlot;
    std::unique_ptr<Slot> statusChannel;
    std::unique_ptr<Slot> logChannel;
    LangMan languageManager;
    LanguageDescList languages;
    ConfigurationTransfer transfer;
    StatusStream statusStream;
    LogStream logStream;
    QString password = kDefaultPassword;
    bool loggedIn = false;
    // A series of automatic logins (or the modem page's logins over a call)
    // is running; a link-state refresh nested in it starts no second one.
    bool loginSeries = false;
    // Runs of the link-state refresh that found the link down, and
    // "Detached" notices of the USB connection: a change of either during a
    // login means the module it was for may have gone.
    int linkDownSeen = 0;
    std::atomic<int> usbDetaches{0};
    int lastLoginResult = 0;  // of the latest Login: 1, -1 or 0
    // The latest value each status key reported, as the module sent it.
    std::map<QString, QString> reportedStatus;
    std::unique_ptr<TUSBConnectForm> usbConnectWindow;
    TModem* modemConnection = nullptr;  // while a remote connection is set up or up
    // The serial port of that connection; empty while there is none.
    QString portOfCall;

signals:
    void linkChanged();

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
    // The window's values are in safe hands: read, opened, saved or written.
    void MarkClean();

    class UsbStateEvent : public ChangeStateEvent {
    public:
        explicit UsbStateEvent(MainController* owner) : owner(owner) {}
        void OnChangeState(const char* state) override;

    private:
        MainController* owner;
    };

    void ConnectHandlers();
    void SetLinkButtons(bool connected);
    void RestoreLanguageAtStart();
    // Selects in both language selectors the language in effect.
    void SyncLanguageSelectors();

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
    // What the previous link-state refresh found: whether the link was up,
    // and how many times the USB module had gone by then.
    bool linkWasUp = false;
    int detachesAtLastRefresh = 0;
    UsbStateEvent usbStateEvent{this};
    ResponseConnection commandListener{&protocol, &CommandProtocol::OnCommandText};
    ResponseConnection statusListener{this, &MainController::OnStatusText};
    ResponseConnection logListener{this, &MainController::OnLogText};

public:
    // Undo and redo of the settings, and whether edits are unsaved; before
    // the marks, which use it.
    std::unique_ptr<EditHistory> editHistory;
    // The marks of settings that differ from the module.
    std::unique_ptr<ChangeMarks> changeMarks;
    // After the marks, so it goes first.
    std::unique_ptr<SettingsFinder> finder;
    // Last, so it goes before the protocol and the USB channels it uses.
    std::unique_ptr<ModemPage> modemPage;
};

}  // namespace varnex
