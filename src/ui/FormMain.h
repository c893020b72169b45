#pragma once
#include <QMainWindow>
#include <QString>
#include <functional>

#include "params/ControlDesc.h"

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QEvent;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QLabel;
class QCheckBox;
class QTabWidget;

class QTreeView;
class QTreeWidget;

namespace varnex {

// The main window. Its controls are the only store of the configuration, so
// every control carries its name as objectName and later code finds it by that
// name (or through the members below, for the ones it uses directly).
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 800;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kInitialWidth = 824;
    static constexpr int kInitialHeight = 638;

    // Page indices of PageControl1; the handlers rely on this order.
    enum Page { kSettingsPage = 0, kStatusPage = 1, kLogPage = 2, kModemPage = 3, kSitesPage = 4 };
    // The window's title without the chosen site.
    static QString BaseTitle();

    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    // What other subsystems attach. Each hook runs on the window thread when its
    // event fires; an exception escaping it is shown and the window keeps running.
    struct Handlers {
        std::function<void()> btnReadClick;
        std::function<void()> btnWriteClick;
        std::function<void()> btnWriteChangesClick;
        std::function<void()> btnRevertAllClick;
        std::function<void()> btnVerifyClick;
        std::function<void()> btnCompareClick;
        std::function<void()> btnReportClick;
        std::function<void()> btnPrintClick;
        std::function<void()> btnCancelClick;
        std::function<void()> btnOpenClick;
        std::function<void()> btnSaveClick;
        std::function<void()> PageControl1Change;  // the user selected another page
        std::function<void()> cbLanguageChange;    // the user picked a language
        std::function<void()> btTestReportNowClick;
        std::function<void()> btCSDConnectClick;
        std::function<void()> btCSDDisconnectClick;
        std::function<void()> FormShow;   // queued after each show, so a modal window can open
        std::function<bool()> FormCloseQuery;  // whether the window may close now
        std::function<void()> FormClose;  // before the window closes
        std::function<void(const QString& path)> FileDropped;
    };
    Handlers handlers;

    // Bound once in the constructor to the controls of this window.
    ControlDescList parameterList;
    ControlDescList statusList;

    // Controls used directly by other code; set by the constructor, owned by the
    // widget tree. Everything else is reached by name with Control().
    QTabWidget* PageControl1 = nullptr;
    QWidget* tsSettings = nullptr;
    QWidget* tsStatus = nullptr;
    QWidget* tsLog = nullptr;
    QWidget* TabSheet1 = nullptr;
    // The site book's page.
    QWidget* tsSites = nullptr;
    QLabel* lbSiteBook = nullptr;
    QLineEdit* edSiteSearch = nullptr;
    QComboBox* cbSiteOrder = nullptr;
    QTreeView* lvSites = nullptr;
    QPushButton* btnNewSite = nullptr;
    QPushButton* btnEditSite = nullptr;
    QPushButton* btnSiteArchive = nullptr;
    QPushButton* btnChooseSite = nullptr;
    QPushButton* btnImportFolder = nullptr;
    QPushButton* btnDeleteSite = nullptr;
    QPushButton* btnSiteDatabase = nullptr;
    QLabel* lbSiteDetails = nullptr;
    QComboBox* cbHistoryKind = nullptr;
    QTreeWidget* lvSiteHistory = nullptr;
    QPushButton* btnCompareVersions = nullptr;
    QPushButton* btnLoadVersion = nullptr;
    QPushButton* btnSaveVersion = nullptr;
    QPushButton* btnSiteFromVersion = nullptr;
    // Under the history: what a check found different, and what to do about it.
    QWidget* checkFindings = nullptr;
    QTreeWidget* lvCheckDifferences = nullptr;
    QPushButton* btnLoadModuleValues = nullptr;
    QPushButton* btnWriteRecorded = nullptr;
    // Above the settings: which site a module just read looks like.
    QWidget* siteOffer = nullptr;
    QLabel* lbSiteOffer = nullptr;
    QPushButton* btnOfferChoose = nullptr;
    QPushButton* btnOfferNew = nullptr;
    QPushButton* btnOfferClose = nullptr;

    QPushButton* btnRead = nullptr;
    QPushButton* btnWrite = nullptr;
    // Writes only what differs from the module; usable exactly when Write is.
    QPushButton* btnWriteChanges = nullptr;
    // Gives every marked control the module's value back; on while any is marked.
    QPushButton* btnRevertAll = nullptr;
    QPushButton* btnVerify = nullptr;
    // The search above the settings: always in sight, Ctrl+F focuses it and
    // Escape clears it. The page's scrolling content holds every section.
    QLineEdit* edFind = nullptr;
    QCheckBox* cbOnlyChanged = nullptr;
    QLabel* lbNoMatch = nullptr;
    QWidget* settingsContent = nullptr;
    // The status page's live refresh: when the last report came, a pause,
    // the refresh over a call (off until switched on), and the history export.
    QLabel* lbLastReport = nullptr;
    QCheckBox* cbPauseRefresh = nullptr;
    QCheckBox* cbRefreshOverCall = nullptr;
    QPushButton* btnExportHistory = nullptr;
    // Save a log as UTF-8 text, or clear it: the log page's and the modem's.
    QPushButton* btnSaveLog = nullptr;
    QPushButton* btnClearLog = nullptr;
    QPushButton* btnSaveModemLog = nullptr;
    QPushButton* btnClearModemLog = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCompare = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btTestReportNow = nullptr;

    QProgressBar* ProgressBarRW = nullptr;
    // Shown while a read or write runs, in place of Read and Write (which the
    // page control holds, disabled then); Escape does the same.
    QPushButton* btnCancel = nullptr;
    QComboBox* cbLanguage = nullptr;
    // Beside the progress bar, where the line of an outcome leaves them room:
    // how many settings are not valid (hidden while none), and how many
    // differ from the module, or whether its values are known.
    QLabel* lbInvalid = nullptr;
    QLabel* lbChanges = nullptr;

    QPlainTextEdit* MemoLog1 = nullptr;
    QPlainTextEdit* MemoLog2 = nullptr;
    QPlainTextEdit* MemoLog3 = nullptr;

    QComboBox* cbModemPortSel = nullptr;
    QLineEdit* edCSDPhnr = nullptr;
    QPushButton* btCSDConnect = nullptr;
    QPushButton* btCSDDisconnect = nullptr;
    QPlainTextEdit* edATLogWin = nullptr;

    // The descendant of the given name and class, or nullptr.
    template <typename T = QWidget>
    T* Control(const QString& name) const {
        return findChild<T*>(name);
    }

    // Raises a proposed size to the window's minimum; larger sizes pass.
    static void FormCanResize(int& width, int& height);
    // Ctrl+Alt+D (Shift does not matter) toggles the log page's tab. Returns
    // whether the key was that combination.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    bool IsLogTabVisible() const;
    // Selects a page from code. Unlike the user's selection it does not run
    // PageControl1Change.
    void SetActivePage(int index);
    // The window has been shown and its show sequence has not begun yet:
    // whatever else is queued must wait for it.
    bool ShowSequencePending() const { return m_showPending; }

    // The first start: when the window is next shown it takes the width that
    // shows every SMS text whole, as far as its screen allows.
    void SizeToTextsOnShow() { m_sizeToTexts = true; }
    // The size at which every SMS text is in sight whole (the window laid out).
    QSize SizeShowingTexts() const;
    // Never larger than the available area of its screen: the least size gives
    // way to a small screen (or a large scale), and a restored window is moved
    // and shrunk into it.
    void FitToScreen(bool movable);

public slots:
    // Ctrl+F: the settings page, the focus in its search.
    void FindSetting();
    void btnReadClick();
    void btnWriteClick();
    void btnWriteChangesClick();
    void btnRevertAllClick();
    void btnVerifyClick();
    void btnCompareClick();
    void btnReportClick();
    void btnPrintClick();
    void btnCancelClick();
    void btnOpenClick();
    void btnSaveClick();
    void PageControl1Change();
    void cbLanguageChange();
    void btTestReportNowClick();
    void btCSDConnectClick();
    void btCSDDisconnectClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // A settings file dropped on the window opens as Open opens one.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* BuildSettingsPage();
    QWidget* BuildStatusPage();
    QWidget* BuildLogPage();
    QWidget* BuildModemPage();
    QWidget* BuildSitesPage();
    QWidget* BuildSiteOffer();
    QWidget* BuildBottomBar();
    void BindCatalogues();
    void ConnectHandlers();

    // The event-handler boundary: runs a hook, shows what it throws.
    void RunHandler(const std::function<void()>& handler);

    bool m_settingPage = false;  // the page changes from code, not from the user
    bool m_showPending = false;
    bool m_sizeToTexts = false;
};

}  // namespace varnex
