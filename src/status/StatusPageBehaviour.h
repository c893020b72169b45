#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>
#include <chrono>
#include <functional>

#include "ops/Notifications.h"
#include "status/StatusHistory.h"

class QTabWidget;

namespace varnex {

class HistoryChart;

class DeviceSession;
class LangMan;
class Operations;

// What the status page does: the page change that asks the module for its
// state, the display handlers that turn the raw values of the hidden edits
// into what the user reads, and the test report button of the settings page.
// It reaches the module only through the session and the operations, and
// learns what arrives from their notifications. Everything runs on the
// window thread; it lives no longer than what it is given.
class StatusPage : public QObject {
    Q_OBJECT
public:
    // Font colours of the input and relay states.
    static const QColor kRed;
    static const QColor kGrey;
    static const QColor kGreen;

    // One step of the refresh over a data call: the key asked for and the
    // control that receives its value (a hidden edit where the page has one,
    // so its handler shows it), in the order they are asked.
    struct RemoteQuery {
        const char* key;
        const char* control;
    };
    static const std::array<RemoteQuery, 11> kRemoteQueries;

    // What it works on: the main window, whose status page controls it finds
    // by name, and the window's pages with the status page's index among them.
    struct Window {
        QWidget* window;
        QTabWidget* pages;
        int statusPage;
    };
    // Connects the display handlers to their hidden edits. The window calls
    // PageControl1Change and btTestReportNowClick from its own hooks.
    StatusPage(const Window& window, DeviceSession& session, Operations& operations, Notifications& notifications,
               LangMan& languageManager);
    ~StatusPage() override;
    StatusPage(const StatusPage&) = delete;
    StatusPage& operator=(const StatusPage&) = delete;

    // The page shown changed: a report is asked for over USB, and with the
    // status page chosen over a call, the queries run.
    void PageControl1Change();
    // A file to export the history to, of the kind the filter names; empty
    // when cancelled.
    std::function<QString(const QString& filter)> chooseExportFile;
    void btTestReportNowClick();

    // The live refresh. On USB, while the page is in sight, a report is asked
    // for every kUsbInterval; over a call the eleven queries run every
    // kCallInterval, and only when the user switched that on. Never while a
    // read, write or login runs, nor while paused. A timer calls Tick every
    // second; tests call it with a clock of their own.
    static constexpr std::chrono::seconds kUsbInterval{5};
    static constexpr std::chrono::seconds kCallInterval{30};
    using Clock = std::chrono::steady_clock;
    std::function<Clock::time_point()> clock = [] { return Clock::now(); };
    void Tick();
    QTimer liveTimer;
    // The values of one module: the one the link leads to when they came.
    // A link change starts it afresh.
    StatusHistory history;
    // Writes the history as CSV; the outcome line says how it went.
    void ExportHistory(const QString& path);
    // The eleven queries over a data call, one after another.
    void RemoteRefresh();

    void _edGsmSignalValueChange();
    void _edSupplyVoltageValueChange();
    void _edMinVoltageValueChange();
    void _edActTempSensorValueChange();
    void _edActTempModuleValueChange();
    void _edInputsIN1ValueChange();
    void _edInputsIN2ValueChange();
    void _edRelay1ValueChange();
    void _edRelay2ValueChange();

private:
    // The state words of the inputs and relays, again in the language now shown.
    void RefreshStateWords();
    bool RemoteCallUp() const;
    QString ValueOf(const char* edit) const;
    void ShowWithUnit(const char* edit, const char* label, const QString& unit);
    // `onKey` is shown for "1", `otherKey` for any other non-empty value.
    void ShowState(const char* edit, const char* label, const char* onKey, const QColor& onColour,
                   const char* otherKey, const QColor& otherColour);
    int languageWatch = 0;
    bool PageInSight() const;
    void AskForReport();
    // Where a value came from: a USB status report, or a query over a call.
    using Road = LinkKind;
    void ValueArrived(const QString& key, const QString& value, Road road);
    template <typename T = QWidget>
    T* Control(const char* name) const;
    void ShowOutcome(const QString& line);
    // The link leads to another module: the history and charts start afresh.
    void RestartHistory();
    void ShowLastReport();
    Clock::time_point lastAsked{};
    bool asked = false;
    StatusHistory::Clock::time_point lastReport{};
    // The road the history's samples came by.
    Road historyRoad = Road::Usb;
    // Said on the page from a link change until the next value comes.
    bool historyRestarted = false;
    std::vector<HistoryChart*> charts;
    // Each chart is named after the caption of its row.
    void NameCharts();

    Window w;
    DeviceSession& session;
    Operations& operations;
    Notifications& notifications;
    LangMan& languageManager;
    bool refreshing = false;
    // The status bar's line as the notifications last told it.
    QString shownOutcome;
    // The status bar line of the last signal value that could not be shown,
    // taken down again by the next good one.
    QString signalFailure;
};

}  // namespace varnex
