#include "ui/FormMain.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/ErrorDisplay.h"
#include "ui/Accessibility.h"
#include "ui/PageKit.h"

namespace varnex {

namespace {
constexpr const char* kTitle = "Talmeno Varnex v1.31";
}

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QLatin1String(kTitle));

    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(pagekit::kSpacing, pagekit::kSpacing, pagekit::kSpacing, pagekit::kSpacing);
    column->setSpacing(pagekit::kSpacing);

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsSettings = BuildSettingsPage();
    tsStatus = BuildStatusPage();
    tsLog = BuildLogPage();
    TabSheet1 = BuildModemPage();
    tsSites = BuildSitesPage();
    PageControl1->addTab(tsSettings, QStringLiteral("Settings"));
    PageControl1->addTab(tsStatus, QStringLiteral("Status"));
    PageControl1->addTab(tsLog, QStringLiteral("Log"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Modem"));
    PageControl1->addTab(tsSites, QStringLiteral("Sites"));
    // The log page is for service: its tab appears on Ctrl+Alt+D only.
    PageControl1->setTabVisible(kLogPage, false);
    PageControl1->setCurrentIndex(kSettingsPage);

    column->addWidget(PageControl1, 1);
    column->addWidget(BuildBottomBar());
    setCentralWidget(central);
    // Key presses that a control did not take climb to the window; the window
    // answers only to its own, so stop them at the central widget.
    central->installEventFilter(this);

    BindCatalogues();
    ConnectHandlers();
    // Captions come from language files and values from the module: text
    // that looks like markup is shown as it is, never rendered.
    for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    // Lists follow their items, which a change of language rewrites; left to
    // themselves they would keep the width of the first language shown.
    for (QComboBox* list : findChildren<QComboBox*>()) list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The catalogue's controls were made in catalogue order; the user tabs in
    // reading order.
    pagekit::TabInLayoutOrder(central);
    // A screen reader names each field by the caption before it.
    access::TieCaptions(central);

    setAcceptDrops(true);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kInitialWidth, kInitialHeight);
}

TFormMain::~TFormMain() = default;

QString TFormMain::BaseTitle() { return QLatin1String(kTitle); }

QWidget* TFormMain::BuildBottomBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(pagekit::kSectionSpacing);

    ProgressBarRW = new QProgressBar;
    ProgressBarRW->setObjectName(QStringLiteral("ProgressBarRW"));
    ProgressBarRW->setTextVisible(false);
    ProgressBarRW->setValue(0);

    cbLanguage = new QComboBox;
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    cbLanguage->setEditable(false);
    cbLanguage->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cbLanguage->setMinimumContentsLength(10);

    btnCancel = new QPushButton(QStringLiteral("Cancel"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    lbInvalid = new QLabel;
    lbInvalid->setObjectName(QStringLiteral("lbInvalid"));
    lbInvalid->hide();
    lbChanges = new QLabel;
    lbChanges->setObjectName(QStringLiteral("lbChanges"));
    // Neither has a caption in sight: their names say what they are.
    access::NameAs(ProgressBarRW, "txtNameProgress");
    access::NameAs(cbLanguage, "txtNameLanguage");
    row->addWidget(ProgressBarRW, 1);
    row->addWidget(lbInvalid);
    row->addWidget(lbChanges);
    row->addWidget(btnCancel);
    row->addWidget(cbLanguage);
    return bar;
}

void TFormMain::BindCatalogues() {
    QStringList problems;
    parameterList = BuildParameterList(this, &problems);
    statusList = BuildStatusList(this, &problems);
    if (!problems.isEmpty()) qFatal("window lacks catalogue controls: %s", qPrintable(problems.join(", ")));
    ProgressBarRW->setRange(0, parameterList.Count());
    ProgressBarRW->setValue(0);
}

void TFormMain::ConnectHandlers() {
    connect(btnRead, &QPushButton::clicked, this, &TFormMain::btnReadClick);
    connect(btnWrite, &QPushButton::clicked, this, &TFormMain::btnWriteClick);
    connect(btnWriteChanges, &QPushButton::clicked, this, &TFormMain::btnWriteChangesClick);
    connect(btnRevertAll, &QPushButton::clicked, this, &TFormMain::btnRevertAllClick);
    connect(btnVerify, &QPushButton::clicked, this, &TFormMain::btnVerifyClick);
    connect(btnCompare, &QPushButton::clicked, this, &TFormMain::btnCompareClick);
    connect(btnReport, &QPushButton::clicked, this, &TFormMain::btnReportClick);
    connect(btnPrint, &QPushButton::clicked, this, &TFormMain::btnPrintClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFormMain::btnCancelClick);
    // Escape stops a read or write, whatever has the focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!btnCancel->isHidden()) btnCancelClick();
        else if (edFind->hasFocus()) edFind->clear();
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &TFormMain::FindSetting);
    connect(btnOpen, &QPushButton::clicked, this, &TFormMain::btnOpenClick);
    connect(btnSave, &QPushButton::clicked, this, &TFormMain::btnSaveClick);
    connect(btTestReportNow, &QPushButton::clicked, this, &TFormMain::btTestReportNowClick);
    connect(btCSDConnect, &QPushButton::clicked, this, &TFormMain::btCSDConnectClick);
    connect(btCSDDisconnect, &QPushButton::clicked, this, &TFormMain::btCSDDisconnectClick);
    // A page or language chosen by the user, not one set from code: the
    // language manager fills and selects cbLanguage itself, and a login selects
    // the settings page without asking the module for a status report.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!m_settingPage) PageControl1Change();
    });
    connect(cbLanguage, &QComboBox::activated, this, &TFormMain::cbLanguageChange);
    for (QPushButton* button : {btnOpen, btnRead, btnSave, btnWrite}) button->installEventFilter(this);
    for (QPushButton* button : findChildren<QPushButton*>())
        if (button->window() == this) button->installEventFilter(this);
}

namespace {
// The one local file a drag brings; empty for anything else.
QString DroppedFile(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
}  // namespace

void TFormMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty() && PageControl1->isEnabled()) event->acceptProposedAction();
}

void TFormMain::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty() || !PageControl1->isEnabled()) return;
    event->acceptProposedAction();
    // After the drop is over: the question about unsaved edits is a window
    // of its own.
    QMetaObject::invokeMethod(
        this, [this, path] { RunHandler([this, path] { if (handlers.FileDropped) handlers.FileDropped(path); }); },
        Qt::QueuedConnection);
}

void TFormMain::FindSetting() {
    if (!PageControl1->isEnabled()) return;
    SetActivePage(kSettingsPage);
    edFind->setFocus(Qt::ShortcutFocusReason);
    edFind->selectAll();
}

void TFormMain::SetActivePage(int index) {
    m_settingPage = true;
    PageControl1->setCurrentIndex(index);
    m_settingPage = false;
}

void TFormMain::RunHandler(const std::function<void()>& handler) { RunGuarded(this, handler); }

void TFormMain::btnReadClick() { RunHandler(handlers.btnReadClick); }
void TFormMain::btnWriteClick() { RunHandler(handlers.btnWriteClick); }
void TFormMain::btnWriteChangesClick() { RunHandler(handlers.btnWriteChangesClick); }
void TFormMain::btnRevertAllClick() { RunHandler(handlers.btnRevertAllClick); }
void TFormMain::btnVerifyClick() { RunHandler(handlers.btnVerifyClick); }
void TFormMain::btnCompareClick() { RunHandler(handlers.btnCompareClick); }
void TFormMain::btnReportClick() { RunHandler(handlers.btnReportClick); }
void TFormMain::btnPrintClick() { RunHandler(handlers.btnPrintClick); }
void TFormMain::btnCancelClick() { RunHandler(handlers.btnCancelClick); }
void TFormMain::btnOpenClick() { RunHandler(handlers.btnOpenClick); }
void TFormMain::btnSaveClick() { RunHandler(handlers.btnSaveClick); }
void TFormMain::PageControl1Change() { RunHandler(handlers.PageControl1Change); }
void TFormMain::cbLanguageChange() { RunHandler(handlers.cbLanguageChange); }
void TFormMain::btTestReportNowClick() { RunHandler(handlers.btTestReportNowClick); }
void TFormMain::btCSDConnectClick() { RunHandler(handlers.btCSDConnectClick); }
void TFormMain::btCSDDisconnectClick() { RunHandler(handlers.btCSDDisconnectClick); }

void TFormMain::FormCanResize(int& width, int& height) {
    if (width < kMinimumWidth) width = kMinimumWidth;
    if (height < kMinimumHeight) height = kMinimumHeight;
}

bool TFormMain::IsLogTabVisible() const { return PageControl1->isTabVisible(kLogPage); }

bool TFormMain::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
    if (key != Qt::Key_D || (modifiers & both) != both) return false;
    // Hiding the open log page moves the selection; that is not the user's pick.
    m_settingPage = true;
    PageControl1->setTabVisible(kLogPage, !IsLogTabVisible());
    m_settingPage = false;
    return true;
}

void TFormMain::keyPressEvent(QKeyEvent* event) {
    if (FormKeyDown(event->key(), event->modifiers())) return;
    QMainWindow::keyPressEvent(event);
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    // Write changes follows Write, and Verify follows Read, however they
    // were switched.
    if (watched == btnWrite && event->type() == QEvent::EnabledChange)
        btnWriteChanges->setEnabled(btnWrite->isEnabled());
    if (watched == btnRead && event->type() == QEvent::EnabledChange) btnVerify->setEnabled(btnRead->isEnabled());
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter presses the focused button, as on every desktop; a button of a
    // main window does not take it by itself.
    if (auto* button = qobject_cast<QPushButton*>(watched);
        button && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        !(key->modifiers() & ~Qt::KeypadModifier)) {
        if (button->isEnabled()) button->click();
        return true;
    }
    if (watched == centralWidget()) {
        key->accept();
        return true;
    }
    // One of the four buttons has the focus.
    if (watched == btnOpen || watched == btnRead || watched == btnSave || watched == btnWrite)
        return FormKeyDown(key->key(), key->modifiers());
    return QMainWindow::eventFilter(watched, event);
}

// A line edit keeps this much between its frame and its text on each side.
constexpr int kLineEditTextMargin = 2;

QSize TFormMain::SizeShowingTexts() const {
    // The SMS column is the one that takes what the window gains in width.
    int wider = 0;
    for (const QLineEdit* sms : tsSettings->findChildren<QLineEdit*>()) {
        if (!sms->objectName().startsWith(QLatin1String("edSMS"))) continue;
        QStyleOptionFrame option;
        option.initFrom(sms);
        option.lineWidth = sms->hasFrame() ? sms->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, sms) : 0;
        const QRect inside = sms->style()->subElementRect(QStyle::SE_LineEditContents, &option, sms);
        const QMargins margins = sms->textMargins();
        const int room = inside.width() - margins.left() - margins.right() - 2 * kLineEditTextMargin;
        wider = std::max(wider, sms->fontMetrics().horizontalAdvance(sms->text()) + 1 - room);
    }
    return size() + QSize(std::max(wider, 0), 0);
}

void TFormMain::FitToScreen(bool movable) {
    const QScreen* screen = this->screen();
    if (screen == nullptr) return;
    const QRect room = screen->availableGeometry();
    // The frame is known once the window manager has framed the window; before
    // that, a title bar and thin borders are what it will most likely add.
    QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                   frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    if (frame.isNull()) {
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        frame = QMargins(border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + border, border,
                         border);
    }
    const QSize inside = room.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    // Never below what the parts outside the scrolling panes need.
    setMinimumSize(QSize(kMinimumWidth, kMinimumHeight).boundedTo(inside).expandedTo(minimumSizeHint()));
    resize(size().boundedTo(inside));
    if (!movable) return;
    QRect placed = frameGeometry();
    placed.setSize(size().grownBy(frame));
    placed.moveRight(std::min(placed.right(), room.right()));
    placed.moveBottom(std::min(placed.bottom(), room.bottom()));
    placed.moveLeft(std::max(placed.left(), room.left()));
    placed.moveTop(std::max(placed.top(), room.top()));
    move(placed.topLeft());
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    // The window is laid out and not yet on screen: sized now, it shows once.
    if (std::exchange(m_sizeToTexts, false)) {
        resize(SizeShowingTexts());
        FitToScreen(false);
    }
    // Queued, so the window is on screen before the show handler opens a modal one.
    m_showPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_showPending = false;
            RunHandler(handlers.FormShow);
        },
        Qt::QueuedConnection);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    bool mayClose = true;
    RunGuarded(this, [&] {
        if (handlers.FormCloseQuery) mayClose = handlers.FormCloseQuery();
    });
    if (!mayClose) {
        event->ignore();
        return;
    }
    RunHandler(handlers.FormClose);
    QMainWindow::closeEvent(event);
}

}  // namespace varnex
