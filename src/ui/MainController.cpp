#include "ui/MainController.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTabWidget>
#include <tuple>
#include <algorithm>
#include <cstring>
#include <utility>

#include "link/Codepage.h"
#include "modem/TModem.h"
#include "params/ControlCodec.h"
#include "params/ProfileFile.h"
#include "params/SettingsFile.h"
#include "params/SettingsRules.h"
#include "ui/ChangeMarks.h"
#include "ui/EditHistory.h"
#include "ui/CompareWindow.h"
#include "ui/ConfigurationReport.h"
#include "ui/SettingsFinder.h"
#include "ui/ErrorDisplay.h"
#include "ui/FileDialogs.h"
#include "ui/PwdForm.h"
#include "ui/RemoteConnection.h"
#include "ui/UsbConnectForm.h"
#include "lang/Texts.h"

namespace varnex {

void QtEventPump::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void MainController::UsbStateEvent::OnChangeState(const char* state) {
    if (std::strcmp(state, "Detached") == 0) ++owner->usbDetaches;
    // The state text is a constant; it outlives the call.
    owner->windowCall.CallInWindowThread([o = owner, state] { return o->UpdateLinkState(state); });
}

MainController::MainController(HidBackend& backend, Run run, QObject* parent)
    : QObject(parent),
      // A window call is a handler like any other: what it throws is shown
      // and goes no further.
      windowCall([w = &window](std::function<void()> call) {
          QMetaObject::invokeMethod(
              w, [w, call = std::move(call)] { RunGuarded(w, call); }, Qt::QueuedConnection);
      }),
      protocol(nullptr, &eventPump),
      usbConnection(std::make_unique<ConnHIDCOM>(backend)),
      languageManager(&window),
      transfer(protocol, window.parameterList, window.ProgressBarRW, &window,
               [this](const char* reason) { UpdateLinkState(reason); }),
      unattended(run == Run::Unattended) {
    execPasswordWindow = [](QDialog& d) { d.exec(); };
    execCompareWindow = [](QDialog& d) { return d.exec(); };
    execUsbConnectWindow = [](QDialog& d) { d.exec(); };
    chooseOpenFile = [this] {
        return QFileDialog::getOpenFileName(&window, QString(), QString(), QStringLiteral("ini files (*.ini)"));
    };
    chooseSaveFile = [this] {
        return QFileDialog::getSaveFileName(&window, QString(), QString(), QStringLiteral("ini files (*.ini)"));
    };
    chooseExportFile = [this](const QString& filter) {
        const auto dialog = ExportFileDialog(&window, filter);
        return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    };
    askToConfirm = [this](const QString& question, const QString& action) {
        QMessageBox box(QMessageBox::Question, window.windowTitle(), question, QMessageBox::NoButton, &window);
        box.setTextFormat(Qt::PlainText);  // a file name is shown as it is
        QPushButton* yes = box.addButton(action, QMessageBox::AcceptRole);
        // Both questions stand before replacing what is there: a stray Enter
        // must not do it.
        box.setDefaultButton(box.addButton(Text("btnCancel"), QMessageBox::RejectRole));
        box.exec();
        return box.clickedButton() == yes;
    };
    askToSave = [this](const QString& question) {
        QMessageBox box(QMessageBox::Warning, Text("txtUnsavedTitle"), question, QMessageBox::NoButton, &window);
        box.setTextFormat(Qt::PlainText);
        QPushButton* save = box.addButton(Text("btnSave"), QMessageBox::AcceptRole);
        QPushButton* discard = box.addButton(Text("btnDiscard"), QMessageBox::DestructiveRole);
        box.addButton(Text("btnCancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.exec();
        return box.clickedButton() == save      ? SaveAnswer::Save
               : box.clickedButton() == discard ? SaveAnswer::Discard
                                                : SaveAnswer::Cancel;
    };
    execListWindow = [](QDialog& d) { d.exec(); };
    choosePrinter = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, &window);
        return dialog.exec() == QDialog::Accepted;
    };
    window.statusBar()->setObjectName("StatusBar");
    protocol.linkUp = [this] { return CommandLinkUp(); };
    // Over USB a reply comes in checked frames, and a frame that fails its
    // check is a piece of the reply lost; a call's bytes carry no such check.
    protocol.receiveDamage = [this]() -> std::uint32_t {
        const Slot* slot = usbCommandSlot.get();
        return slot && protocol.CommandChannel() == slot ? slot->DamagedFrames() : 0;
    };
    // An edit's check refreshes the link state from the edit's change signal,
    // which has no handler boundary of its own.
    ConnectSettingsRules(&window, [this](const char* reason) {
        RunGuarded(&window, [this, reason] { UpdateLinkState(reason); });
    });

    usbConnection->stateListeners.Add(&usbStateEvent);
    usbConnection->Open();
    usbCommandSlot.reset(usbConnection->CreateSlot(2));
    usbCommandSlot->receiveListeners.Add(&commandListener);
    protocol.SetCommandChannel(usbCommandSlot.get());
    statusChannel.reset(usbConnection->CreateSlot(4));
    statusChannel->receiveListeners.Add(&statusListener);
    logChannel.reset(usbConnection->CreateSlot(3));
    logChannel->receiveListeners.Add(&logListener);

    RestoreLanguageAtStart();
    // The program's own sentences follow the window's language; a run that
    // nobody watches keeps them English.
    if (!unattended)
        previousTextSource = SetTextSource([this](const QString& key) {
            // A language file that cannot be read gives the built-in text of its language.
            try {
                return languageManager.Translate(key);
            } catch (const std::exception&) {
                return TableText(languageManager.table(), key);
            }
        });
    RunTemperatureRules(&window);
    ConnectHandlers();
    editHistory = std::make_unique<EditHistory>(window.parameterList, &window);
    for (const bool undo : {true, false})
        QObject::connect(undo ? editHistory->undoAction : editHistory->redoAction, &QAction::triggered, &window,
                         [this, undo] {
                             RunGuarded(&window, [&] {
                                 // A read or write owns the settings while it runs.
                                 if (transfer.busy) return;
                                 const QString name = undo ? editHistory->UndoName() : editHistory->RedoName();
                                 if (undo ? editHistory->Undo() : editHistory->Redo())
                                     ShowOutcome(Text(undo ? "txtUndone" : "txtRedone").arg(name));
                             });
                         });
    changeMarks = std::make_unique<ChangeMarks>(window.parameterList, transfer.record, window.lbChanges);
    changeMarks->revertAllButton = window.btnRevertAll;
    changeMarks->invalidSummary = window.lbInvalid;
    changeMarks->history = editHistory.get();
    changeMarks->Refresh();
    window.handlers.btnRevertAllClick = [this] { RevertAllClicked(); };
    finder = std::make_unique<SettingsFinder>(window.settingsContent, window.parameterList, changeMarks.get());
    QObject::connect(window.edFind, &QLineEdit::textChanged, finder.get(), &SettingsFinder::SetText);
    QObject::connect(window.cbOnlyChanged, &QCheckBox::toggled, finder.get(), &SettingsFinder::SetOnlyChanged);
    QObject::connect(finder.get(), &SettingsFinder::applied, window.lbNoMatch,
                     [this] { window.lbNoMatch->setVisible(finder->Narrowed() && finder->ShownRows() == 0); });
    // Its count and tooltips are sentences of the window's language, and a
    // search reads the captions as they are.
    languageManager.Watch([this] {
        // Numbers, times and dates the window writes (the charts, the last
        // report's time, the report's date) follow the language too.
        const QString code = languageManager.code();
        if (!unattended) {
            // The language codes are the program's own: Czech is "cz" here, "cs" to the toolkit.
            const QString locale = code == QLatin1String("cz") ? QStringLiteral("cs") : code;
            QLocale::setDefault(QLocale(locale));
            LoadToolkitTranslation(locale);
        }
        // Why a value is not valid, in the new language.
        RecheckSettings(window.parameterList);
        if (editHistory) editHistory->RetranslateActions();
        if (changeMarks) changeMarks->Refresh();
        if (finder) finder->Refresh();
        window.edFind->setPlaceholderText(Text("txtFindPlaceholder"));
    });
    modemPage = std::make_unique<ModemPage>(*this);
}

MainController::~MainController() {
    FormClose();
    if (!unattended) SetTextSource(std::move(previousTextSource));
}

void MainController::RestoreLanguageAtStart() {
    if (unattended) {
        // Nobody reads the captions, but the lists need their items.
        AppendBuiltInLanguages(languages);
        languageManager.ApplyBuiltIn(QStringLiteral("en"));
        return;
    }
    // A language file or a stored choice that cannot be read, or a choice
    // that cannot be kept, must not keep the program from starting: it starts
    // in the built-in language and says why once the window is shown.
    try {
        BuildLanguageList(languages);
    } catch (const std::exception& e) {
        startupErrors << QString::fromUtf8(e.what());
        languages.clear();
        AppendBuiltInLanguages(languages);
    }
    try {
        languageManager.RestoreLanguage(languages, window.cbLanguage);
    } catch (const std::exception& e) {
        startupErrors << QString::fromUtf8(e.what());
        if (!languageManager.table()) languageManager.ApplyBuiltIn(QStringLiteral("en"));
        SyncLanguageSelectors();
    }
}

void MainController::SyncLanguageSelectors() {
    // A language without an entry shows the first, as a restore does.
    const int index = std::max(0, languageManager.IndexIn(languages));
    for (QComboBox* selector : {window.cbLanguage, usbConnectWindow ? usbConnectWindow->cbLanguage : nullptr}) {
        if (!selector) continue;
        const QSignalBlocker blocker(selector);
        if (selector->count() == 0) {
            for (const auto& language : languages) selector->addItem(language.name);
        }
        selector->setCurrentIndex(index);
    }
}

void MainController::ConnectHandlers() {
    auto& h = window.handlers;
    h.btnReadClick = [this] { ReadClicked(); };
    h.btnWriteClick = [this] { WriteClicked(); };
    h.btnWriteChangesClick = [this] { WriteChangesClicked(); };
    h.btnVerifyClick = [this] { VerifyWithDevice(); };
    h.btnCompareClick = [this] {
        const QString path = chooseOpenFile ? chooseOpenFile() : QString();
        if (!path.isEmpty()) CompareWithFile(path);
    };
    h.btnCancelClick = [this] { transfer.Cancel(); };
    h.btnReportClick = [this] {
        const QString path = chooseExportFile ? chooseExportFile(QStringLiteral("PDF (*.pdf)")) : QString();
        if (!path.isEmpty()) SaveReport(path);
    };
    h.btnPrintClick = [this] { PrintReport(); };
    for (auto [save, clear, logs] :
         {std::tuple{window.btnSaveLog, window.btnClearLog,
                     std::vector<QPlainTextEdit*>{window.MemoLog1, window.MemoLog2, window.MemoLog3}},
          std::tuple{window.btnSaveModemLog, window.btnClearModemLog, std::vector<QPlainTextEdit*>{window.edATLogWin}}}) {
        // The first pane holds every line; the others are picks from it.
        QObject::connect(save, &QPushButton::clicked, &window, [this, log = logs.front()] {
            RunGuarded(&window, [&] {
                const QString path = chooseExportFile ? chooseExportFile(QStringLiteral("Text (*.txt *.log)")) : QString();
                if (!path.isEmpty()) SaveLog(log, path);
            });
        });
        QObject::connect(clear, &QPushButton::clicked, &window, [logs] {
            for (QPlainTextEdit* log : logs) log->clear();
        });
    }
    h.btnOpenClick = [this] { OpenClicked(); };
    h.btnSaveClick = [this] { SaveClicked(); };
    h.cbLanguageChange = [this] {
        try {
            languageManager.cbLanguageChange(languages, window.cbLanguage);
        } catch (...) {
            // The selectors show the language the window speaks, not the one
            // that failed.
            SyncLanguageSelectors();
            throw;
        }
    };
    h.FormShow = [this] { FormShow(); };
    h.FormCloseQuery = [this] { return MayClose(); };
    h.FormClose = [this] { FormClose(); };
}

void MainController::ShowOutcome(const QString& line) { window.statusBar()->showMessage(line); }
QString MainController::Outcome() const { return window.statusBar()->currentMessage(); }

bool MainController::LinkUp() {
    bool connected = usbConnection && usbConnection->IsConnected();
    if (!connected && modemConnection) connected = CallUp();
    return connected;
}

void MainController::SetLinkButtons(bool connected) {
    window.btnCancel->setVisible(transfer.busy);
    if (transfer.busy) {
        window.PageControl1->setEnabled(false);
        window.btnRead->setEnabled(false);
        window.btnWrite->setEnabled(false);
    } else {
        window.btnRead->setEnabled(connected);
        window.btnWrite->setEnabled(connected);
        window.PageControl1->setEnabled(true);
    }
}

int MainController::UpdateLinkState(const char* /*reason*/) {
    // The window's show sequence comes first: a module found before it logs
    // in from inside it, after the connect window has opened.
    if (window.ShowSequencePending()) {
        linkStateDeferred = true;
        return 0;
    }
    // Each run reads the link afresh: a nested run can change it under us.
    const bool connected = LinkUp();
    // A cable pulled and plugged in again before this run still leads to
    // what may be another module; over a call the commands never went to it.
    const bool detachedSince = usbDetaches != detachesAtLastRefresh;
    detachesAtLastRefresh = usbDetaches;
    if (!connected) ++linkDownSeen;
    if ((!connected && linkWasUp) || (detachedSince && !CallUp())) LinkChanged();
    // Whatever comes next may be another module.
    else if (!connected) transfer.record.Drop();
    linkWasUp = connected;
    SetLinkButtons(connected);
    if (!loggedIn && connected && !loginSeries) {
        loginSeries = true;
        struct SeriesEnd {
            bool& running;
            ~SeriesEnd() { running = false; }
        } seriesEnd{loginSeries};
        for (;;) {
            const int downBefore = linkDownSeen;
            const int detachesBefore = usbDetaches;
            const auto sameLink = [&] { return linkDownSeen == downBefore && usbDetaches == detachesBefore; };
            password = kDefaultPassword;
            bool success = false;
            bool unanswered = false;
            // Attempts stop with the link: none of them could reach the module;
            // and with a module that answered nothing: the next would wait as long.
            for (int attempt = 0; attempt < 5 && !success && !unanswered && CommandLinkUp() && sameLink();
                 ++attempt) {
                success = Login() == 1;
                unanswered = !success && lastLoginResult == 0 && CommandLinkUp() && !protocol.LastAnswered();
            }
            if (unanswered) ShowOutcome(Text("txtLoginUnanswered"));
            if (success) {
                window.btnRead->setEnabled(true);
                window.btnWrite->setEnabled(true);
            }
            if (modemConnection && modemConnection->IsOpen()) statusChannel->WriteString("R");
            // A module plugged in again while the attempts ran is a new link:
            // it gets a series of its own, from the default password.
            if (success || sameLink() || !LinkUp()) break;
        }
    }
    // The run that logs in writes the flag when it is through, from the link
    // as it is then.
    if (loginSeries) return 0;
    loggedIn = LinkUp();
    return 0;
}

bool MainController::CallUp() {
    return modemConnection && modemConnection->IsOpen() && !modemConnection->HungUp();
}

bool MainController::CommandLinkUp() {
    Connection* channel = protocol.CommandChannel();
    if (modemConnection && channel == modemConnection) return CallUp();
    return usbConnection && usbConnection->IsConnected();
}

int MainController::Login() {
    if (usbConnectWindow && usbConnectWindow->isVisible()) {
        usbConnectWindow->hide();
        usbConnectWindow->close();
    }
    TPwdForm form(&window, TPwdForm::Owner{
                               [this](const QString& p) { password = p; },
                               [this](const QString& o, const QString& n) { return SendPassword(o, n); },
                               [this] { loggedIn = true; },
                               [this](const QString& key) { return DialogText(key); },
                           });
    execPasswordWindow(form);
    // The link went while the window was open: nothing could answer, and the
    // attempt would only sit out its time-outs.
    if (!CommandLinkUp()) {
        lastLoginResult = 0;
        return 0;
    }
    const int r = SendPassword(password, QStringLiteral("0"));
    lastLoginResult = r;
    if (r == 1) {
        window.SetActivePage(TFormMain::kSettingsPage);
        loggedIn = true;
    }
    return r;
}

QString MainController::DialogText(const QString& key) {
    // A run nobody watches reads no language file.
    if (unattended) return TableText(languageManager.table(), key);
    return languageManager.Translate(key);
}

int MainController::SendPassword(const QString& pwd, const QString& newPassword) {
    return protocol.SendPassword(pwd.toStdWString(), newPassword.toStdWString());
}

void MainController::OnStatusText(void* owner, const std::uint8_t* data, std::size_t length) {
    auto* self = static_cast<MainController*>(owner);
    std::wstring text = DecodeAnsi(data, length);  // the call owns its copy
    self->windowCall.CallInWindowThread([self, text = std::move(text)] { return self->HandleStatusData(text); });
}

void MainController::OnLogText(void* owner, const std::uint8_t* data, std::size_t length) {
    auto* self = static_cast<MainController*>(owner);
    std::wstring text = DecodeAnsi(data, length);
    self->windowCall.CallInWindowThread([self, text = std::move(text)] { return self->HandleLogData(text); });
}

int MainController::HandleStatusData(const std::wstring& text) {
    const auto failures = statusStream.Feed(text, [this](const std::wstring& key, const std::wstring& value) {
        const ControlDesc* row = window.statusList.Find(QString::fromStdWString(key));
        if (!row) return;
        reportedStatus[row->key] = QString::fromStdWString(value);
        SetControlValue(row->control, QString::fromStdWString(value));
        if (statusValueArrived) statusValueArrived(row->key, QString::fromStdWString(value));
    });
    // A value its control cannot take is reported here, without a modal box,
    // and the records after it were applied all the same.
    for (const auto& failure : failures)
        ShowOutcome(Text("txtStatusProblem").arg(QString::fromUtf8(failure.c_str())));
    return 0;
}

int MainController::HandleLogData(const std::wstring& text) {
    logStream.Feed(text, [this](const LogStream::Line& line) {
        window.MemoLog1->appendPlainText(QString::fromStdWString(line.text));
        if (!line.pane2.empty()) window.MemoLog2->appendPlainText(QString::fromStdWString(line.pane2));
        if (!line.pane3.empty()) window.MemoLog3->appendPlainText(QString::fromStdWString(line.pane3));
    });
    return 0;
}

void MainController::ReadFromDevice() {
    struct Clean {
        MainController& c;
        // Whatever the read applied replaced the window's values, as asked.
        ~Clean() {
            if (!c.transfer.readReplies.isEmpty()) c.MarkClean();
        }
    } clean{*this};
    const EditHistory::Step step(editHistory.get(), Text("btnRead"));
    transfer.ReadFromDevice([this](const QString& line) { ShowOutcome(line); });
}

namespace {
// A write allowed to send values that are not valid, for as long as it runs.
struct AllowInvalid {
    ConfigurationTransfer& transfer;
    bool before;
    AllowInvalid(ConfigurationTransfer& t, bool allow) : transfer(t), before(t.allowInvalid) {
        t.allowInvalid = before || allow;
    }
    ~AllowInvalid() { transfer.allowInvalid = before; }
};
}  // namespace

void MainController::WriteToDevice(bool allowInvalid) {
    const AllowInvalid allow(transfer, allowInvalid);
    {
        // The holders a write repairs first: one step with it.
        const EditHistory::Step step(editHistory.get(), Text("btnWrite"));
        transfer.WriteToDevice([this](const QString& line) { ShowOutcome(line); });
    }
    if (transfer.complete) MarkClean();
}

void MainController::WriteChangesToDevice(bool allowInvalid) {
    const AllowInvalid allow(transfer, allowInvalid);
    {
        const EditHistory::Step step(editHistory.get(), Text("btnWriteChanges"));
        transfer.WriteChangesToDevice([this](const QString& line) { ShowOutcome(line); });
    }
    if (transfer.complete) MarkClean();
}

void MainController::MarkClean() {
    if (editHistory) editHistory->MarkClean();
}

void MainController::LoadToolkitTranslation(const QString& locale) {
    QCoreApplication::removeTranslator(&toolkitTranslator);
    if (locale == QLatin1String("en")) return;
    // Without the system's translation (none for Romanian, or the package
    // missing) the toolkit keeps its English words, as before.
    if (toolkitTranslator.load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTranslator);
}

void MainController::VerifyWithDevice() {
    transfer.VerifyWithDevice([this](const QString& line) { ShowOutcome(line); });
}

void MainController::OpenSettingsFile(const QString& path) {
    try {
        const EditHistory::Step step(editHistory.get(), Text("btnOpen"));
        ShowOutcome(varnex::OpenSettingsFile(path, window.parameterList));
        MarkClean();
    } catch (const ConversionError& e) {
        ShowOutcome(Text("txtOpenStopped").arg(path, QString::fromUtf8(e.what())));
        throw;
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
}

void MainController::CompareWithFile(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    std::vector<FileDifference> differences;
    try {
        differences = CompareWithSettingsFile(path, window.parameterList);
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
    if (differences.empty()) return ShowOutcome(Text("txtFileMatches").arg(name));
    CompareWindow compare(differences, name, &window);
    const std::vector<FileDifference> chosen =
        execCompareWindow(compare) == QDialog::Accepted ? compare.Chosen() : std::vector<FileDifference>{};
    if (chosen.empty()) return ShowOutcome(Text("txtTookNone").arg(name));
    int taken = 0;
    try {
        const EditHistory::Step step(editHistory.get(), Text("btnTakeSelected"));
        for (const FileDifference& d : chosen) {
            SetControlValue(d.row->control, d.stored);
            ++taken;
        }
    } catch (const ConversionError& e) {
        ShowOutcome(Text("txtOpenStopped").arg(path, QString::fromUtf8(e.what())));
        throw;
    }
    QString line = taken == 1 ? Text("txtTookOne").arg(name) : Text("txtTookMany").arg(QString::number(taken), name);
    const auto invalid = std::count_if(chosen.begin(), chosen.end(),
                                       [](const FileDifference& d) { return !InvalidFileValue(d).isEmpty(); });
    if (invalid == 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidOne");
    else if (invalid > 1) line += QLatin1Char(' ') + Text("txtFileValuesInvalidMany").arg(invalid);
    ShowOutcome(line);
}

void MainController::SaveLog(const QPlainTextEdit* log, const QString& path) {
    QByteArray text = log->toPlainText().toUtf8();
    if (!text.isEmpty()) text.append('\n');
    try {
        SaveExportFile(path, text);
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
    ShowOutcome(Text("txtLogSaved").arg(QFileInfo(path).fileName()));
}

void MainController::SaveReport(const QString& path) {
    try {
        SaveConfigurationReport(ConfigurationReportHtml(window, *finder, *changeMarks, transfer.record), path);
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
    ShowOutcome(Text("txtReportSaved").arg(QFileInfo(path).fileName()));
}

void MainController::PrintReport() {
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter || !choosePrinter(printer)) return;
    PrintConfigurationReport(ConfigurationReportHtml(window, *finder, *changeMarks, transfer.record), printer);
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : QFileInfo(printer.outputFileName()).fileName();
    ShowOutcome(Text("txtReportPrinted").arg(where));
}

void MainController::SaveSettingsFile(const QString& path) {
    try {
        ShowOutcome(varnex::SaveSettingsFile(path, window.parameterList));
        MarkClean();
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
}

void MainController::RefreshSerialPortList() {
    QComboBox* list = window.cbModemPortSel;
    // While a call is set up or up, its port is the one in use: a probe
    // could not open it, and another port chosen then would mean nothing.
    if (!portOfCall.isEmpty()) {
        list->clear();
        list->addItem(portOfCall);
        list->setCurrentIndex(0);
        list->setEnabled(false);
        return;
    }
    const SerialPortList ports = varnex::RefreshSerialPortList(serialPorts);
    list->clear();
    for (const auto& name : ports.names) list->addItem(QString::fromStdString(name));
    list->setCurrentIndex(ports.selected);
    list->setEnabled(true);
}

void MainController::LinkChanged() {
    transfer.record.Drop();
    emit linkChanged();
}

void MainController::FormShow() {
    // What went wrong while starting is said before anything else opens.
    const QStringList shownAtStart = std::exchange(startupErrors, {});
    for (const QString& error : shownAtStart) ShowError(&window, error);
    loggedIn = false;
    transfer.busy = false;
    RefreshSerialPortList();
    usbConnectWindow = std::make_unique<TUSBConnectForm>(
        &window, TUSBConnectForm::Owner{
                     [this](const QString& key) { return DialogText(key); },
                     [this](int index) {
                         if (index < 0 || index >= languages.size()) return;
                         try {
                             languageManager.SelectLanguage(languages.at(index).code);
                         } catch (...) {
                             SyncLanguageSelectors();
                             throw;
                         }
                     },
                 });
    for (int i = 0; i < window.cbLanguage->count(); ++i)
        usbConnectWindow->cbLanguage->addItem(window.cbLanguage->itemText(i));
    usbConnectWindow->cbLanguage->setCurrentIndex(window.cbLanguage->currentIndex());
    // A module that came before this sequence logs in now, from inside the
    // connect window, which its login closes.
    if (std::exchange(linkStateDeferred, false))
        QMetaObject::invokeMethod(
            &window, [this] { RunGuarded(&window, [this] { UpdateLinkState("Attached"); }); }, Qt::QueuedConnection);
    execUsbConnectWindow(*usbConnectWindow);
    try {
        languageManager.RestoreLanguage(languages, window.cbLanguage);
    } catch (const std::exception& e) {
        SyncLanguageSelectors();
        // The same trouble as at the start has been shown already.
        if (!shownAtStart.contains(QString::fromUtf8(e.what()))) throw;
    }
}

void MainController::FormClose() {
    const bool first = !windowCall.Closing();
    windowCall.SetClosing();
    // A call still up is hung up before the program goes.
    if (first && modemConnection && window.handlers.btCSDDisconnectClick) window.handlers.btCSDDisconnectClick();
    if (!usbConnection) return;
    // The reader ends first, so nothing reaches the channels while they go.
    usbConnection->Close();
    usbCommandSlot.reset();
    statusChannel.reset();
    logChannel.reset();
    usbConnection.reset();
    protocol.SetCommandChannel(nullptr);
}

}  // namespace varnex
