#pragma once
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "link/CommandProtocol.h"
#include "link/Connection.h"
#include "link/WindowCall.h"
#include "params/ControlDesc.h"
#include "params/Streams.h"
#include "usb/ConnHIDCOM.h"

class QWidget;

namespace varnex {

class Notifications;
class TModem;

// Keeps the window alive while a command waits.
class QtEventPump : public EventPump {
public:
    void pump() override;
};

// The link to the module: the USB connection and its channels, the modem's
// call while one is set up or up, the command protocol over whichever
// carries the commands, and the login. What comes on the status and log
// channels is told through the notifications. Window thread only, but for
// the USB connection's own reader, which reaches the window thread through
// `WindowCall()`.
class DeviceSession {
public:
    static constexpr const char* kDefaultPassword = "7402";

    // `window` receives the calls into the window thread and shows their
    // errors; `statusList` holds the controls the status values go into.
    DeviceSession(HidBackend& backend, QWidget* window, const ControlDescList& statusList,
                  Notifications& notifications);
    ~DeviceSession();
    DeviceSession(const DeviceSession&) = delete;
    DeviceSession& operator=(const DeviceSession&) = delete;

    // What the window does at the session's turns; each may stay empty.
    // Whether a link change must wait for the window's show sequence.
    std::function<bool()> deferLinkState;
    // The link is up or down now: the buttons follow.
    std::function<void(bool connected)> showLinkState;
    // Asks for the password (the window calls SetPassword, and may change it
    // on the module), before a login sends it.
    std::function<void()> askForPassword;
    // A login succeeded.
    std::function<void()> loggedInShown;
    // A series of automatic logins ended in one that succeeded.
    std::function<void()> seriesSucceeded;
    // Whatever is known of the module goes: the link may lead to another.
    std::function<void()> forgetModule;

    int UpdateLinkState(const char* reason);
    // Whether the USB module or a call that has not dropped is there.
    bool LinkUp() const;
    // Whether the command channel reaches a module now: the call while the
    // modem carries the commands, the USB device otherwise.
    bool CommandLinkUp() const;
    // The data call is up and has not dropped since.
    bool CallUp() const;
    // Whether the USB module is there.
    bool UsbUp() const;
    int Login();
    int SendPassword(const QString& password, const QString& newPassword);
    // The link now leads to another module, or to none.
    void LinkChanged();
    // The USB connection and its channels go, its reader first; the
    // commands then reach nothing.
    void Close();

    int HandleStatusData(const std::wstring& text);
    int HandleLogData(const std::wstring& text);
    static void OnStatusText(void* owner, const std::uint8_t* data, std::size_t length);
    static void OnLogText(void* owner, const std::uint8_t* data, std::size_t length);

    CommandProtocol& Protocol() { return protocol; }
    WindowCallRequest& WindowCall() { return windowCall; }
    bool Closing() const { return windowCall.Closing(); }
    EventPump& Pump() { return eventPump; }
    ConnHIDCOM* Usb() const { return usbConnection.get(); }
    Slot* UsbCommandSlot() const { return usbCommandSlot.get(); }
    // Asks the module for a status report over USB; false without a channel.
    bool AskForStatusReport();

    bool LoggedIn() const { return loggedIn; }
    void SetLoggedIn(bool value) { loggedIn = value; }
    // A series of automatic logins (or the modem page's logins over a call)
    // is running; a link-state refresh nested in it starts no second one.
    bool LoginSeries() const { return loginSeries; }
    // Returns the previous value.
    bool SetLoginSeries(bool running) { return std::exchange(loginSeries, running); }
    // Of the latest Login: 1, -1 or 0.
    int LastLoginResult() const { return lastLoginResult; }
    void ForgetLoginResult() { lastLoginResult = 0; }
    const QString& Password() const { return password; }
    void SetPassword(const QString& value) { password = value; }
    // "Detached" notices of the USB connection so far.
    int UsbDetaches() const { return usbDetaches; }

    // The modem connection while a remote connection is set up or up.
    TModem* Modem() const { return modemConnection; }
    void SetModem(TModem* modem) { modemConnection = modem; }
    // The serial port of that connection; empty while there is none.
    const QString& PortOfCall() const { return portOfCall; }
    void SetPortOfCall(const QString& port) { portOfCall = port; }

private:
    class UsbStateEvent : public ChangeStateEvent {
    public:
        explicit UsbStateEvent(DeviceSession* owner) : owner(owner) {}
        void OnChangeState(const char* state) override;

    private:
        DeviceSession* owner;
    };
    void ShowOutcome(const QString& line);
    void LoginSeriesRun();

    Notifications& notifications;
    const ControlDescList& statusList;
    QWidget* window;
    WindowCallRequest windowCall;
    QtEventPump eventPump;
    CommandProtocol protocol;
    std::unique_ptr<ConnHIDCOM> usbConnection;
    // The command channel is the protocol's: channel 2, or the modem during a remote connection.
    std::unique_ptr<Slot> usbCommandSlot;
    std::unique_ptr<Slot> statusChannel;
    std::unique_ptr<Slot> logChannel;
    StatusStream statusStream;
    LogStream logStream;
    QString password = kDefaultPassword;
    bool loggedIn = false;
    bool loginSeries = false;
    // Runs of the link-state refresh that found the link down, and
    // "Detached" notices of the USB connection: a change of either during a
    // login means the module it was for may have gone.
    int linkDownSeen = 0;
    std::atomic<int> usbDetaches{0};
    int lastLoginResult = 0;
    TModem* modemConnection = nullptr;
    QString portOfCall;
    // What the previous link-state refresh found: whether the link was up,
    // and how many times the USB module had gone by then.
    bool linkWasUp = false;
    int detachesAtLastRefresh = 0;
    UsbStateEvent usbStateEvent{this};
    ResponseConnection commandListener{&protocol, &CommandProtocol::OnCommandText};
    ResponseConnection statusListener{this, &DeviceSession::OnStatusText};
    ResponseConnection logListener{this, &DeviceSession::OnLogText};
};

}  // namespace varnex
