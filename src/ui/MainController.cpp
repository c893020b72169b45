#include "ui/MainController.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "lang/Texts.h"
#include "params/SettingsRules.h"
#include "ui/Accessibility.h"
#include "ui/ChangeMarks.h"
#include "ui/CompareWindow.h"
#include "ui/ConfigurationReport.h"
#include "ui/MainMenus.h"
#include "ui/EditHistory.h"
#include "ui/SiteBook.h"
#include "ui/PwdForm.h"
#include "ui/RemoteConnection.h"
#include "ui/SettingsFinder.h"
#include "ui/UsbConnectForm.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

MainController::MainController(HidBackend& backend, Run run, QObject* parent)
    : QObject(parent),
      languageManager(&window),
      session(backend, &window, window.statusList, notifications),
      operations(session, window.parameterList, window.ProgressBarRW, &window, notifications),
      unattended(run == Run::Unattended) {
    SetWindowDialogs();
    window.statusBar()->setObjectName("StatusBar");
    // Every outcome line reaches the status bar through the notifications,
    // whoever says it.
    connect(&notifications, &Notifications::outcome, &window,
            [this](const QString& line) { window.statusBar()->showMessage(line); });
    connect(&notifications, &Notifications::logLine, &window,
            [this](const QString& line, const QString& pane2, const QString& pane3) {
                window.MemoLog1->appendPlainText(line);
                if (!pane2.isEmpty()) window.MemoLog2->appendPlainText(pane2);
                if (!pane3.isEmpty()) window.MemoLog3->appendPlainText(pane3);
            });
    ConnectSessionHooks();
    // An edit's check refreshes the link state from the edit's change signal,
    // which has no handler boundary of its own.
    ConnectSettingsRules(&window, [this](const char* reason) {
        RunGuarded(&window, [this, reason] { session.UpdateLinkState(reason); });
    });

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
                                 if (operations.Busy()) return;
                                 const QString name = undo ? editHistory->UndoName() : editHistory->RedoName();
                                 if (undo ? editHistory->Undo() : editHistory->Redo())
                                     ShowOutcome(Text(undo ? "txtUndone" : "txtRedone").arg(name));
                             });
                         });
    operations.editSteps = editHistory.get();
    changeMarks = std::make_unique<ChangeMarks>(window.parameterList, operations.Record(), window.lbChanges);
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
        // Names made of captions and words of the language.
        access::Rename(&window);
    });
    modemPage = std::make_unique<ModemPage>(*this);
    if (!unattended) siteBook = std::make_unique<SiteBook>(*this);
    if (!unattended) menus = std::make_unique<MainMenus>(*this);
    // The title names the file of the last open or save, and marks edits
    // that no read, open, save or write has taken care of.
    // Looked at once the events of a change are over (a read changes 205
    // settings), when the edit history has taken it in too.
    titleTimer.setSingleShot(true);
    titleTimer.setInterval(0);
    QObject::connect(&titleTimer, &QTimer::timeout, &window, [this] { UpdateTitle(); });
    QObject::connect(&notifications, &Notifications::fileFinished, &window, [this](const FileFinished& file) {
        currentFile = file.path;
        titleTimer.start();
    });
    QObject::connect(editHistory.get(), &EditHistory::changed, &titleTimer, qOverload<>(&QTimer::start));
    QObject::connect(changeMarks.get(), &ChangeMarks::marksChanged, &titleTimer, qOverload<>(&QTimer::start));
    QObject::connect(&notifications, &Notifications::transferFinished, &titleTimer, qOverload<>(&QTimer::start));
    UpdateTitle();
}

MainController::~MainController() {
    FormClose();
    // The history goes before the operations that step it.
    operations.editSteps = nullptr;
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
    h.btnVerifyClick = [this] { operations.Verify(); };
    h.btnCompareClick = [this] {
        const QString path = chooseOpenFile ? chooseOpenFile() : QString();
        if (!path.isEmpty()) CompareWithFile(path);
    };
    h.btnCancelClick = [this] { operations.Cancel(); };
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
    h.FileDropped = [this](const QString& path) { OpenFile(path); };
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

void MainController::ShowOutcome(const QString& line) { emit notifications.outcome(line); }
QString MainController::Outcome() const { return window.statusBar()->currentMessage(); }

void MainController::SetLinkButtons(bool connected) {
    const bool busy = operations.Busy();
    window.btnCancel->setVisible(busy);
    if (busy) {
        window.PageControl1->setEnabled(false);
        window.btnRead->setEnabled(false);
        window.btnWrite->setEnabled(false);
    } else {
        window.btnRead->setEnabled(connected);
        window.btnWrite->setEnabled(connected);
        window.PageControl1->setEnabled(true);
    }
}

void MainController::AskForPassword() {
    if (usbConnectWindow && usbConnectWindow->isVisible()) {
        usbConnectWindow->hide();
        usbConnectWindow->close();
    }
    TPwdForm form(&window, TPwdForm::Owner{
                               [this](const QString& p) { session.SetPassword(p); },
                               [this](const QString& o, const QString& n) {
                                   const int r = session.SendPassword(o, n);
                                   if (r == 1 && passwordChanged) passwordChanged(n);
                                   return r;
                               },
                               [this] { session.SetLoggedIn(true); },
                               [this](const QString& key) { return DialogText(key); },
                           });
    if (const QString offered = offeredPassword ? offeredPassword() : QString(); !offered.isEmpty()) {
        form.ppassword->setText(offered);
        form.cpasswordo->setText(offered);
    }
    execPasswordWindow(form);
}

void MainController::ConnectSessionHooks() {
    session.deferLinkState = [this] {
        // The window's show sequence comes first: a module found before it
        // logs in from inside it, after the connect window has opened.
        if (!window.ShowSequencePending()) return false;
        linkStateDeferred = true;
        return true;
    };
    session.showLinkState = [this](bool connected) { SetLinkButtons(connected); };
    session.askForPassword = [this] { AskForPassword(); };
    session.loggedInShown = [this] { window.SetActivePage(TFormMain::kSettingsPage); };
    session.seriesSucceeded = [this] {
        window.btnRead->setEnabled(true);
        window.btnWrite->setEnabled(true);
    };
}

QString MainController::DialogText(const QString& key) {
    // A run nobody watches reads no language file.
    if (unattended) return TableText(languageManager.table(), key);
    return languageManager.Translate(key);
}

void MainController::LoadToolkitTranslation(const QString& locale) {
    QCoreApplication::removeTranslator(&toolkitTranslator);
    if (locale == QLatin1String("en")) return;
    // Without the system's translation (none for Romanian, or the package
    // missing) the toolkit keeps its English words, as before.
    if (toolkitTranslator.load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&toolkitTranslator);
}

void MainController::CompareWithFile(const QString& path) {
    // Listed in the order of the settings page; taken in the catalogue's, as
    // a file is read, so the setting rules meet them in the same order.
    std::map<const ControlDesc*, int> pageOrder, catalogueOrder;
    for (const SettingsFinder::Part& part : finder->Outline())
        for (const ControlDesc* setting : part.settings) pageOrder.emplace(setting, int(pageOrder.size()));
    for (int i = 0; i < window.parameterList.Count(); ++i) catalogueOrder[&window.parameterList.At(i)] = i;
    const auto by = [](const std::map<const ControlDesc*, int>& order) {
        return [&order](const FileDifference& a, const FileDifference& b) {
            const auto rank = [&order](const ControlDesc* row) {
                const auto it = order.find(row);
                return it == order.end() ? std::numeric_limits<int>::max() : it->second;
            };
            return rank(a.row) < rank(b.row);
        };
    };
    operations.CompareWithFile(path, [&](const std::vector<FileDifference>& differences) {
        std::vector<FileDifference> shown = differences;
        std::stable_sort(shown.begin(), shown.end(), by(pageOrder));
        CompareWindow compare(shown, QFileInfo(path).fileName(), &window);
        std::vector<FileDifference> chosen =
            execCompareWindow(compare) == QDialog::Accepted ? compare.Chosen() : std::vector<FileDifference>{};
        std::stable_sort(chosen.begin(), chosen.end(), by(catalogueOrder));
        return std::optional{chosen};
    });
}

void MainController::SaveLog(const QPlainTextEdit* log, const QString& path) {
    operations.SaveLog(log->toPlainText(), path);
}

QString MainController::ReportHtml() const {
    std::optional<Site> site;
    if (siteStore && siteRecorder.ChosenSite()) {
        try {
            site = siteStore->SiteById(*siteRecorder.ChosenSite());
        } catch (const SiteStoreError&) {
            // The report goes without the site rather than not at all.
        }
    }
    return ConfigurationReportHtml(window, *finder, *changeMarks, operations.Record(),
                                   site ? &site->details : nullptr);
}

void MainController::SaveReport(const QString& path) { operations.SaveReport(ReportHtml(), path); }

void MainController::PrintReport() {
    QPrinter printer(QPrinter::HighResolution);
    if (!choosePrinter || !choosePrinter(printer)) return;
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : QFileInfo(printer.outputFileName()).fileName();
    operations.PrintReport(ReportHtml(), printer, where);
}

void MainController::RefreshSerialPortList() {
    QComboBox* list = window.cbModemPortSel;
    // While a call is set up or up, its port is the one in use: a probe
    // could not open it, and another port chosen then would mean nothing.
    if (!session.PortOfCall().isEmpty()) {
        list->clear();
        list->addItem(session.PortOfCall());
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

void MainController::FormShow() {
    // What went wrong while starting is said before anything else opens.
    const QStringList shownAtStart = std::exchange(startupErrors, {});
    for (const QString& error : shownAtStart) ShowError(&window, error);
    session.SetLoggedIn(false);
    operations.Transfer().busy = false;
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
            &window, [this] { RunGuarded(&window, [this] { session.UpdateLinkState("Attached"); }); },
            Qt::QueuedConnection);
    execUsbConnectWindow(*usbConnectWindow);
    try {
        languageManager.RestoreLanguage(languages, window.cbLanguage);
    } catch (const std::exception& e) {
        SyncLanguageSelectors();
        // The same trouble as at the start has been shown already.
        if (!shownAtStart.contains(QString::fromUtf8(e.what()))) throw;
    }
    if (!openAtStart.isEmpty()) operations.Open(std::exchange(openAtStart, {}));
}

void MainController::RestoreWindowState() {
    QSettings settings;
    settings.beginGroup(QStringLiteral("window"));
    const bool restored = settings.contains(QStringLiteral("geometry"));
    if (restored) window.restoreGeometry(settings.value("geometry").toByteArray());
    for (QSplitter* split : window.findChildren<QSplitter*>())
        if (!split->objectName().isEmpty() && settings.contains(split->objectName()))
            split->restoreState(settings.value(split->objectName()).toByteArray());
    const int page = settings.value(QStringLiteral("page"), int(TFormMain::kSettingsPage)).toInt();
    if (page >= 0 && page < window.PageControl1->count() && window.PageControl1->isTabVisible(page))
        window.SetActivePage(page);
    // A screen smaller than the one the window was left on: all of it in sight.
    // The first start is sized by what the window shows, once it is laid out.
    if (restored)
        window.FitToScreen(true);
    else
        window.SizeToTextsOnShow();
}

void MainController::SaveWindowState() const {
    QSettings settings;
    settings.beginGroup(QStringLiteral("window"));
    settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
    for (const QSplitter* split : window.findChildren<QSplitter*>())
        if (!split->objectName().isEmpty()) settings.setValue(split->objectName(), split->saveState());
    settings.setValue(QStringLiteral("page"), window.PageControl1->currentIndex());
}

void MainController::FormClose() {
    const bool first = !session.Closing();
    if (first && !unattended && window.isVisible()) SaveWindowState();
    session.WindowCall().SetClosing();
    // A call still up is hung up before the program goes.
    if (first && session.Modem() && window.handlers.btCSDDisconnectClick) window.handlers.btCSDDisconnectClick();
    session.Close();
}

WindowStatusPage::WindowStatusPage(MainController& controller)
    : StatusPage({&controller.window, controller.window.PageControl1, TFormMain::kStatusPage}, controller.session,
                 controller.operations, controller.notifications, controller.languageManager),
      controller(controller) {
    auto& handlers = controller.window.handlers;
    handlers.PageControl1Change = [this] {
        // The page chosen now: the waits of the status page's own change let
        // the user choose another, which runs this again for that one.
        const bool modemChosen = this->controller.window.PageControl1->currentIndex() == TFormMain::kModemPage;
        PageControl1Change();
        if (modemChosen && !this->controller.session.Closing()) this->controller.RefreshSerialPortList();
    };
    handlers.btTestReportNowClick = [this] { btTestReportNowClick(); };
    chooseExportFile = [this](const QString& filter) {
        return this->controller.chooseExportFile ? this->controller.chooseExportFile(filter) : QString();
    };
}

WindowStatusPage::~WindowStatusPage() {
    // The window may outlive this object; its hooks must not call into it.
    auto& handlers = controller.window.handlers;
    handlers.PageControl1Change = nullptr;
    handlers.btTestReportNowClick = nullptr;
}

}  // namespace varnex
