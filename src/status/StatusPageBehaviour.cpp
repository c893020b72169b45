#include "status/StatusPageBehaviour.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <stdexcept>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QTabWidget>

#include "lang/LangMan.h"
#include "lang/Texts.h"
#include "link/CommandProtocol.h"
#include "ops/DeviceSession.h"
#include "ops/Operations.h"
#include "params/ControlCodec.h"
#include "params/SettingsFile.h"
#include "status/HistoryChart.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

const QColor StatusPage::kRed(255, 0, 0);
const QColor StatusPage::kGrey(128, 128, 128);
const QColor StatusPage::kGreen(0, 128, 0);

const std::array<StatusPage::RemoteQuery, 11> StatusPage::kRemoteQueries{{
    {"GSMState:RFP", "_edGsmSignalValue"},
    {"GSMState:RFPE", "lbGsmLowestSignalValue"},
    {"GSMState:UTM", "lbGsmUptimeValue"},
    {"Version:FW_Version", "lbViFwVerValue"},
    {"IO:VBAT", "_edSupplyVoltageValue"},
    {"SysState:VBATE", "_edMinVoltageValue"},
    {"IO:DIN1", "_edInputsIN1Value"},
    {"IO:DIN2", "_edInputsIN2Value"},
    {"IO:REL1", "_edRelay1Value"},
    {"IO:REL2", "_edRelay2Value"},
    {"SysState:TempMain", "_edActTempSensorValue"},
}};

namespace {

constexpr int kSignalMaximum = 31;

void SetFontColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// Clears a flag when the scope ends, however it ends.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

}  // namespace

template <typename T>
T* StatusPage::Control(const char* name) const {
    return w.window->findChild<T*>(QLatin1String(name));
}

void StatusPage::ShowOutcome(const QString& line) { operations.ShowOutcome(line); }

StatusPage::StatusPage(const Window& window, DeviceSession& session, Operations& operations,
                       Notifications& notifications, LangMan& languageManager)
    : w(window),
      session(session),
      operations(operations),
      notifications(notifications),
      languageManager(languageManager) {
    const struct {
        const char* edit;
        void (StatusPage::*handler)();
    } edits[] = {
        {"_edGsmSignalValue", &StatusPage::_edGsmSignalValueChange},
        {"_edSupplyVoltageValue", &StatusPage::_edSupplyVoltageValueChange},
        {"_edMinVoltageValue", &StatusPage::_edMinVoltageValueChange},
        {"_edActTempSensorValue", &StatusPage::_edActTempSensorValueChange},
        {"_edActTempModuleValue", &StatusPage::_edActTempModuleValueChange},
        {"_edInputsIN1Value", &StatusPage::_edInputsIN1ValueChange},
        {"_edInputsIN2Value", &StatusPage::_edInputsIN2ValueChange},
        {"_edRelay1Value", &StatusPage::_edRelay1ValueChange},
        {"_edRelay2Value", &StatusPage::_edRelay2ValueChange},
    };
    for (const auto& row : edits) {
        auto* edit = Control<QLineEdit>(row.edit);
        if (!edit) qFatal("status page lacks %s", row.edit);
        // textChanged fires on the codec's changes too, and not when the text
        // stays the same.
        connect(edit, &QLineEdit::textChanged, this, [this, handler = row.handler] { (this->*handler)(); });
    }
    languageWatch = languageManager.Watch([this] {
        RefreshStateWords();
        ShowLastReport();
        NameCharts();
        for (HistoryChart* chart : charts) chart->Refresh();
    });

    connect(&notifications, &Notifications::statusValue, this,
            [this](const QString& key, const QString& value, LinkKind road) { ValueArrived(key, value, road); });
    connect(&notifications, &Notifications::outcome, this, [this](const QString& line) { shownOutcome = line; });
    // Whatever the history and charts hold is of the module the link led to.
    connect(&notifications, &Notifications::linkChanged, this, [this] { RestartHistory(); });
    // A chart beside each value with a history, in the row's free column.
    const struct {
        const char* label;
        StatusHistory::Series series;
        const char* unit;
        std::optional<std::pair<double, double>> range;
    } charted[] = {
        {"lbGsmSignalValue", StatusHistory::kSignal, "", std::pair{0.0, 31.0}},
        {"lbSupplyVoltageValue", StatusHistory::kVoltage, " mV", std::nullopt},
        {"lbActTempSensorValue", StatusHistory::kSensorTemperature, " \u00B0C", std::nullopt},
    };
    for (const auto& c : charted) {
        auto* label = Control<QLabel>(c.label);
        auto* grid = label ? qobject_cast<QGridLayout*>(label->parentWidget()->layout()) : nullptr;
        if (!grid) qFatal("status page lacks the row of %s", c.label);
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
        auto* chart = new HistoryChart(history, c.series, QString::fromUtf8(c.unit), c.range);
        chart->ShowAsThePageDoes();
        chart->setObjectName(QLatin1String(c.label) + QStringLiteral("Chart"));
        chart->setMaximumWidth(320);
        grid->addWidget(chart, row, 3);
        // Tab reads the chart after its value.
        QWidget::setTabOrder(label, chart);
        charts.push_back(chart);
    }
    NameCharts();

    connect(Control<QPushButton>("btnExportHistory"), &QPushButton::clicked, this, [this] {
        RunGuarded(w.window, [this] {
            const QString path = chooseExportFile ? chooseExportFile(QStringLiteral("CSV (*.csv)")) : QString();
            if (!path.isEmpty()) ExportHistory(path);
        });
    });
    liveTimer.setInterval(1000);
    connect(&liveTimer, &QTimer::timeout, this, [this] { RunGuarded(w.window, [this] { Tick(); }); });
    liveTimer.start();
    ShowLastReport();
}

void StatusPage::NameCharts() {
    for (HistoryChart* chart : charts) {
        auto* grid = qobject_cast<QGridLayout*>(chart->parentWidget()->layout());
        int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
        grid->getItemPosition(grid->indexOf(chart), &row, &column, &rowSpan, &columnSpan);
        QString caption = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget())->text().simplified();
        while (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
        chart->setAccessibleName(Text("txtChartName").arg(caption));
    }
}

bool StatusPage::PageInSight() const {
    return w.window->isVisible() && !w.window->isMinimized() && w.pages->currentIndex() == w.statusPage;
}

void StatusPage::AskForReport() {
    asked = true;
    lastAsked = clock();
    operations.AskForStatus();
}

void StatusPage::Tick() {
    if (session.Closing() || Control<QCheckBox>("cbPauseRefresh")->isChecked() || !PageInSight()) return;
    // A read, write or login owns the link, and so does any exchange whose
    // wait let this tick in; a refresh running already is enough.
    if (operations.Busy() || session.LoginSeries() || refreshing || session.Protocol().commandLock) return;
    const Clock::time_point now = clock();
    if (session.UsbUp() && session.LoggedIn()) {
        if (!asked || now - lastAsked >= kUsbInterval) AskForReport();
    } else if (RemoteCallUp() && Control<QCheckBox>("cbRefreshOverCall")->isChecked()) {
        if (!asked || now - lastAsked >= kCallInterval) RemoteRefresh();
    }
}

void StatusPage::ValueArrived(const QString& key, const QString& value, Road road) {
    lastReport = StatusHistory::Clock::now();
    historyRestarted = false;
    // The history is of the module the commands reach: a USB report that
    // comes while a call is up is another module's, and so is a call's
    // answer that came after the call went.
    const Road linked = RemoteCallUp() ? Road::Call : Road::Usb;
    if (road == linked) {
        // A link change the session has not told of yet (a call dropped
        // with the cable in): the other road's samples go first.
        if (road != historyRoad) history.Clear();
        historyRoad = road;
        history.Record(key.toStdString(), value.toStdString(), lastReport);
    }
    ShowLastReport();
    for (HistoryChart* chart : charts) chart->Refresh();
}

void StatusPage::RestartHistory() {
    history.Clear();
    historyRestarted = true;
    ShowLastReport();
    for (HistoryChart* chart : charts) chart->Refresh();
}

void StatusPage::ShowLastReport() {
    auto* label = Control<QLabel>("lbLastReport");
    if (historyRestarted) return label->setText(Text("txtHistoryRestarted"));
    if (lastReport == StatusHistory::Clock::time_point{}) return label->setText(Text("txtNoReportYet"));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(lastReport.time_since_epoch()).count());
    label->setText(Text("txtLastReport").arg(QLocale().toString(at.time(), QLocale::LongFormat)));
}

void StatusPage::ExportHistory(const QString& path) {
    try {
        SaveExportFile(path, QByteArray::fromStdString(history.Csv()));
    } catch (const SettingsFileError& e) {
        ShowOutcome(QString::fromUtf8(e.what()));
        throw;
    }
    ShowOutcome(Text("txtHistoryExported").arg(QString::number(history.Samples().size()), QFileInfo(path).fileName()));
}

void StatusPage::RefreshStateWords() {
    _edInputsIN1ValueChange();
    _edInputsIN2ValueChange();
    _edRelay1ValueChange();
    _edRelay2ValueChange();
}

StatusPage::~StatusPage() {
    languageManager.Unwatch(languageWatch);
    // The charts draw from this object's history.
    for (HistoryChart* chart : charts) delete chart;
}

bool StatusPage::RemoteCallUp() const {
    return session.CallUp();
}

void StatusPage::PageControl1Change() {
    if (session.Closing()) return;
    // The page the user chose; the waits below let the user choose another,
    // which runs this handler again for that one.
    const bool statusChosen = w.pages->currentIndex() == w.statusPage;
    if (session.UsbUp()) AskForReport();
    if (statusChosen && RemoteCallUp()) RemoteRefresh();
}

void StatusPage::RemoteRefresh() {
    // A refresh started from inside the waits of a running one would write
    // its queries between the running one's and mix up their replies; the
    // running one is already fetching fresh values.
    if (refreshing) return;
    FlagGuard guard(refreshing);
    // A call's refresh is dear: the next automatic one waits its full interval.
    asked = true;
    lastAsked = clock();
    std::vector<QString> keys;
    for (const RemoteQuery& query : kRemoteQueries) keys.push_back(QLatin1String(query.key));
    // A call that dropped meanwhile leaves nothing to ask: the command
    // channel is USB again, and the rest would go to the wrong module.
    const auto callStillUp = [this] { return RemoteCallUp() && !session.Closing(); };
    operations.QueryStatus(keys, callStillUp, [this](const QString& key, const QString& value) {
        // No value (a module logged out, a reply lost on the air): what is
        // shown stays, as a report that leaves a value out keeps it.
        if (value.isEmpty()) return;
        // Into the hidden edits where there is one: their handlers show the
        // value as a USB report's, bar and unit included. The history takes
        // it from the notification that follows.
        for (const RemoteQuery& query : kRemoteQueries)
            if (key == QLatin1String(query.key))
                if (auto* control = Control<QWidget>(query.control)) SetControlValue(control, value);
    });
}

void StatusPage::btTestReportNowClick() {
    // The module acknowledges and sends the report; nothing to show here.
    operations.TestReport();
}

QString StatusPage::ValueOf(const char* edit) const {
    auto* control = Control<QLineEdit>(edit);
    return control ? control->text() : QString();
}

void StatusPage::_edGsmSignalValueChange() {
    const QString value = ValueOf("_edGsmSignalValue");
    int level = 0;
    if (!ParseControlInteger(value, level)) {
        // Bar and label keep the last good value. The line in the status bar
        // says why, without a modal box: reports come every few seconds, and
        // the records after this one must still be applied.
        signalFailure = Text("txtGsmSignalProblem").arg(QString::fromUtf8(ConversionError(value).what()));
        ShowOutcome(signalFailure);
        return;
    }
    if (auto* bar = Control<QProgressBar>("pbGsmSignal"))
        // A number outside the scale (99 is "not known" to a GSM modem) gives
        // an empty bar rather than a bar stuck at the previous level; the
        // label shows the number as it came.
        bar->setValue(level >= 0 && level <= kSignalMaximum ? level : 0);
    if (auto* label = Control<QLabel>("lbGsmSignalValue")) label->setText(value);
    if (!signalFailure.isEmpty() && shownOutcome == signalFailure) ShowOutcome(QString());
    signalFailure.clear();
}

void StatusPage::ShowWithUnit(const char* edit, const char* label, const QString& unit) {
    if (auto* target = Control<QLabel>(label)) target->setText(ValueOf(edit) + unit);
}

void StatusPage::_edSupplyVoltageValueChange() {
    ShowWithUnit("_edSupplyVoltageValue", "lbSupplyVoltageValue", QStringLiteral(" mV"));
}
void StatusPage::_edMinVoltageValueChange() {
    ShowWithUnit("_edMinVoltageValue", "lbMinVoltageValue", QStringLiteral(" mV"));
}
void StatusPage::_edActTempSensorValueChange() {
    ShowWithUnit("_edActTempSensorValue", "lbActTempSensorValue", QStringLiteral(" \u00B0C"));
}
void StatusPage::_edActTempModuleValueChange() {
    ShowWithUnit("_edActTempModuleValue", "lbActTempModuleValue", QStringLiteral(" \u00B0C"));
}

void StatusPage::ShowState(const char* edit, const char* label, const char* onKey, const QColor& onColour,
                           const char* otherKey, const QColor& otherColour) {
    const QString value = ValueOf(edit);
    if (value.isEmpty()) return;  // no answer: keep what was known
    auto* target = Control<QLabel>(label);
    if (!target) return;
    const bool on = value == QStringLiteral("1");
    // In the language current now; a change of language shows it again.
    target->setText(languageManager.Translate(QLatin1String(on ? onKey : otherKey)));
    SetFontColour(target, on ? onColour : otherColour);
}

// An input reported as "1" is at rest.
void StatusPage::_edInputsIN1ValueChange() {
    ShowState("_edInputsIN1Value", "lbInputsIN1Value", "txtInactive", kGrey, "txtActive", kRed);
}
void StatusPage::_edInputsIN2ValueChange() {
    ShowState("_edInputsIN2Value", "lbInputsIN2Value", "txtInactive", kGrey, "txtActive", kRed);
}
// A relay reported as "1" is on.
void StatusPage::_edRelay1ValueChange() {
    ShowState("_edRelay1Value", "lbRelay1Value", "txtOn", kGreen, "txtOff", kGrey);
}
void StatusPage::_edRelay2ValueChange() {
    ShowState("_edRelay2Value", "lbRelay2Value", "txtOn", kGreen, "txtOff", kGrey);
}

}  // namespace varnex
