#include "ops/DeviceSession.h"

#include <QCoreApplication>
#include <QWidget>
#include <cstring>
#include <utility>

#include "lang/Texts.h"
#include "link/Codepage.h"
#include "modem/TModem.h"
#include "ops/Notifications.h"
#include "params/ControlCodec.h"
#include "widgets/ErrorDisplay.h"

namespace varnex {

void QtEventPump::pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void DeviceSession::UsbStateEvent::OnChangeState(const char* state) {
    if (std::strcmp(state, "Detached") == 0) ++owner->usbDetaches;
    // The state text is a constant; it outlives the call.
    owner->windowCall.CallInWindowThread([o = owner, state] { return o->UpdateLinkState(state); });
}

DeviceSession::DeviceSession(HidBackend& backend, QWidget* window, const ControlDescList& statusList,
                             Notifications& notifications)
    : notifications(notifications),
      statusList(statusList),
      window(window),
      // A window call is a handler like any other: what it throws is shown
      // and goes no further.
      windowCall([window](std::function<void()> call) {
          QMetaObject::invokeMethod(
              window, [window, call = std::move(call)] { RunGuarded(window, call); }, Qt::QueuedConnection);
      }),
      protocol(nullptr, &eventPump),
      usbConnection(std::make_unique<ConnHIDCOM>(backend)) {
    protocol.linkUp = [this] { return CommandLinkUp(); };
    // Over USB a reply comes in checked frames, and a frame that fails its
    // check is a piece of the reply lost; a call's bytes carry no such check.
    protocol.receiveDamage = [this]() -> std::uint32_t {
        const Slot* slot = usbCommandSlot.get();
        return slot && protocol.CommandChannel() == slot ? slot->DamagedFrames() : 0;
    };
    usbConnection->stateListeners.Add(&usbStateEvent);
    usbConnection->Open();
    usbCommandSlot.reset(usbConnection->CreateSlot(2));
    usbCommandSlot->receiveListeners.Add(&commandListener);
    protocol.SetCommandChannel(usbCommandSlot.get());
    statusChannel.reset(usbConnection->CreateSlot(4));
    statusChannel->receiveListeners.Add(&statusListener);
    logChannel.reset(usbConnection->CreateSlot(3));
    logChannel->receiveListeners.Add(&logListener);
}

DeviceSession::~DeviceSession() { Close(); }

void DeviceSession::Close() {
    if (!usbConnection) return;
    // The reader ends first, so nothing reaches the channels while they go.
    usbConnection->Close();
    usbCommandSlot.reset();
    statusChannel.reset();
    logChannel.reset();
    usbConnection.reset();
    protocol.SetCommandChannel(nullptr);
}

void DeviceSession::ShowOutcome(const QString& line) { emit notifications.outcome(line); }

bool DeviceSession::UsbUp() const { return usbConnection && usbConnection->IsConnected(); }

bool DeviceSession::LinkUp() const { return UsbUp() || CallUp(); }

bool DeviceSession::CallUp() const {
    return modemConnection && modemConnection->IsOpen() && !modemConnection->HungUp();
}

bool DeviceSession::CommandLinkUp() const {
    const Connection* channel = protocol.CommandChannel();
    if (modemConnection && channel == modemConnection) return CallUp();
    return UsbUp();
}

bool DeviceSession::AskForStatusReport() {
    // The window may have begun to close during a wait.
    if (!statusChannel || windowCall.Closing()) return false;
    statusChannel->WriteString("R");
    return true;
}

int DeviceSession::UpdateLinkState(const char* /*reason*/) {
    // The window's show sequence comes first: a module found before it logs
    // in from inside it, after the connect window has opened.
    if (deferLinkState && deferLinkState()) return 0;
    // Each run reads the link afresh: a nested run can change it under us.
    const bool connected = LinkUp();
    // A cable pulled and plugged in again before this run still leads to
    // what may be another module; over a call the commands never went to it.
    const bool detachedSince = usbDetaches != detachesAtLastRefresh;
    detachesAtLastRefresh = usbDetaches;
    if (!connected) ++linkDownSeen;
    if ((!connected && linkWasUp) || (detachedSince && !CallUp())) LinkChanged();
    // Whatever comes next may be another module.
    else if (!connected && forgetModule) forgetModule();
    linkWasUp = connected;
    if (showLinkState) showLinkState(connected);
    if (!loggedIn && connected && !loginSeries) LoginSeriesRun();
    // The run that logs in writes the flag when it is through, from the link
    // as it is then.
    if (loginSeries) return 0;
    loggedIn = LinkUp();
    return 0;
}

void DeviceSession::LoginSeriesRun() {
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
        for (int attempt = 0; attempt < 5 && !success && !unanswered && CommandLinkUp() && sameLink(); ++attempt) {
            success = Login() == 1;
            unanswered = !success && lastLoginResult == 0 && CommandLinkUp() && !protocol.LastAnswered();
        }
        if (unanswered) ShowOutcome(Text("txtLoginUnanswered"));
        if (success && seriesSucceeded) seriesSucceeded();
        if (modemConnection && modemConnection->IsOpen()) statusChannel->WriteString("R");
        // A module plugged in again while the attempts ran is a new link:
        // it gets a series of its own, from the default password.
        if (success || sameLink() || !LinkUp()) break;
    }
}

int DeviceSession::Login() {
    if (askForPassword) askForPassword();
    // The link went while the window was open: nothing could answer, and the
    // attempt would only sit out its time-outs.
    if (!CommandLinkUp()) {
        lastLoginResult = 0;
        return 0;
    }
    const int r = SendPassword(password, QStringLiteral("0"));
    lastLoginResult = r;
    if (r == 1) {
        if (loggedInShown) loggedInShown();
        loggedIn = true;
    }
    return r;
}

int DeviceSession::SendPassword(const QString& pwd, const QString& newPassword) {
    return protocol.SendPassword(pwd.toStdWString(), newPassword.toStdWString());
}

void DeviceSession::LinkChanged() {
    if (forgetModule) forgetModule();
    emit notifications.linkChanged();
}

void DeviceSession::OnStatusText(void* owner, const std::uint8_t* data, std::size_t length) {
    auto* self = static_cast<DeviceSession*>(owner);
    std::wstring text = DecodeAnsi(data, length);  // the call owns its copy
    self->windowCall.CallInWindowThread([self, text = std::move(text)] { return self->HandleStatusData(text); });
}

void DeviceSession::OnLogText(void* owner, const std::uint8_t* data, std::size_t length) {
    auto* self = static_cast<DeviceSession*>(owner);
    std::wstring text = DecodeAnsi(data, length);
    self->windowCall.CallInWindowThread([self, text = std::move(text)] { return self->HandleLogData(text); });
}

int DeviceSession::HandleStatusData(const std::wstring& text) {
    const auto failures = statusStream.Feed(text, [this](const std::wstring& key, const std::wstring& value) {
        const ControlDesc* row = statusList.Find(QString::fromStdWString(key));
        if (!row) return;
        SetControlValue(row->control, QString::fromStdWString(value));
        emit notifications.statusValue(row->key, QString::fromStdWString(value), LinkKind::Usb);
    });
    // A value its control cannot take is reported here, without a modal box,
    // and the records after it were applied all the same.
    for (const auto& failure : failures)
        ShowOutcome(Text("txtStatusProblem").arg(QString::fromUtf8(failure.c_str())));
    return 0;
}

int DeviceSession::HandleLogData(const std::wstring& text) {
    logStream.Feed(text, [this](const LogStream::Line& line) {
        emit notifications.logLine(QString::fromStdWString(line.text), QString::fromStdWString(line.pane2),
                                   QString::fromStdWString(line.pane3));
    });
    return 0;
}

}  // namespace varnex
