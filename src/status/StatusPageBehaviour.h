#pragma once
#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <vector>
#include <chrono>
#include <functional>

#include "status/StatusHistory.h"

namespace varnex {

class MainController;

// What the status page does: the page change that asks the module for its
// state, the display handlers that turn the raw values of the hidden edits
// into what the user reads, and the test report button of the settings page.
// Everything runs on the window thread; it lives no longer than the
// controller it is given.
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

    // Sets the window's page-change and test-report hooks and connects the
    // display handlers to their hidden edits.
    explicit StatusPage(MainController& controller);
    ~StatusPage() override;
    StatusPage(const StatusPage&) = delete;
    StatusPage& operator=(const StatusPage&) = delete;

    void PageControl1Change();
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
    enum class Road { Usb, Call };
    void ValueArrived(const QString& key, const QString& value, Road road);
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
    std::vector<QWidget*> charts;

    MainController& controller;
    bool refreshing = false;
    // The status bar line of the last signal value that could not be shown,
    // taken down again by the next good one.
    QString signalFailure;
};

}  // namespace varnex
