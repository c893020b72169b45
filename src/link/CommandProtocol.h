#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/Connection.h"

namespace varnex {

// Keeps the window alive while a command waits: the window implements it by
// processing its pending events.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void pump() = 0;
};

// Query/set exchanges with the module over the current command channel.
// The window thread runs the commands; OnCommandText runs on the link's
// reading thread.
//
// Every command sent expects one answer, and the module answers in order:
// the text that comes in is cut into answers at each prompt, and the n-th
// answer belongs to the n-th command (or copy of a command) written. An
// answer that belongs to an earlier copy is taken as that copy's: a late
// answer to a set that was sent again never confirms the set that follows.
// A query's answer must also name the key asked. Answers still owed when a
// new command begins are waited for a while, as long as the module has
// lately taken to answer, and then given up.
class CommandProtocol {
public:
    static const std::wstring DeviceNotAvailableText;
    // A module that streams without ever prompting must not exhaust memory:
    // past this many characters the oldest text is dropped.
    static constexpr std::size_t kReplyBufferLimit = 64 * 1024;

    CommandProtocol(Connection* commandChannel, EventPump* pump);

    void SetCommandChannel(Connection* channel) { commandChannel = channel; }
    Connection* CommandChannel() const { return commandChannel; }

    // ResponseConnection callback; `owner` is this protocol object.
    static void OnCommandText(void* owner, const std::uint8_t* data, std::size_t length);
    void AppendReply(const std::uint8_t* data, std::size_t length);

    // The answer to the query: its whole text; DeviceNotAvailableText for
    // ":L0 >"; empty when no answer of its own came in four tries.
    std::wstring QueryParameter(const std::wstring& key);
    // 1 confirmed, -1 ":L0 >", 0 no confirmation in four tries.
    int SetParameter(const std::wstring& key, const std::wstring& value);
    static std::wstring ExtractReplyValue(const std::wstring& text);
    // Logs in (newPassword "0") or changes the password. 1: ":L2 >",
    // -1: ":L0 >", 0: neither within four tries.
    int SendPassword(const std::wstring& password, const std::wstring& newPassword);

    // The markers the module's replies end with; a value that holds one
    // would cut its own reply short.
    static constexpr const wchar_t* kReplyMarkers[] = {L"->PASS", L":L0 >", L":L2 >", L":L9 >"};
    // The first reply marker the text holds; empty when it holds none.
    static std::wstring_view MarkerIn(std::wstring_view text);
    // A line break or another control character (C0, DEL or C1), which would
    // end a command early and run what follows as a command of its own.
    static bool HoldsControlCharacter(std::wstring_view text);
    // Whether a text can travel inside one command. Set and password
    // commands carrying any other text are never sent.
    static bool IsSendable(std::wstring_view text) { return !HoldsControlCharacter(text) && MarkerIn(text).empty(); }

    // The text of an answer being received (after the last prompt), and the
    // answers that came and are not taken yet.
    std::wstring ReplyBuffer() const;
    void ClearReplyBuffer();
    // Answers owed by commands already written and not answered (nor given up).
    int OwedAnswers() const;
    // Whether the last command had any answer at all, its own or not one
    // that counted: none means the module has stopped answering.
    bool LastAnswered() const { return lastAnswered; }

    bool commandLock = false;  // window thread only
    // Whether the command channel still reaches a module; empty = always.
    // A command that began with the link up stops waiting, and sends no
    // further attempt, once the link goes down: no answer can come any more.
    // One that began without a link sits out its time-outs as before.
    std::function<bool()> linkUp;
    bool LinkDown() const { return linkUp && !linkUp(); }
    // How many pieces of the command channel's replies were seen damaged so
    // far (a framed link's failed checks); empty where the link cannot tell.
    // A query whose reply lost a piece while it came is asked again: the
    // reply may still end as a whole one does, with a value that lacks the
    // piece.
    std::function<std::uint32_t()> receiveDamage;
    // Set, the command waiting now gives up at once, as unanswered, and sends
    // no further copy; so does every command until it is cleared. Safe from a
    // signal handler.
    std::atomic<bool> abandon{false};

    // How long one copy of a command waits for its answer before the next
    // copy goes; four copies in all.
    std::chrono::milliseconds tryBudget{2000};

    // How a wait polls. WakeOnArrival pumps events at least every
    // millisecond and wakes as soon as a reply chunk arrives; PlainSleep pumps
    // and then sleeps a whole millisecond, as a literal poll loop does. The
    // benchmarks measure against the latter.
    enum class Polling { WakeOnArrival, PlainSleep };
    Polling polling = Polling::WakeOnArrival;

private:
    using Clock = std::chrono::steady_clock;
    struct Answer {
        std::uint64_t seq;  // counting every answer from 1
        std::wstring text;
        Clock::time_point at;
    };
    enum class Verdict { Ignore, Done, LoggedOut };
    struct Outcome {
        Verdict verdict;
        std::wstring text;
    };
    // One command, sent up to four times; the first of its answers that
    // `judge` does not ignore ends it. A query's answer that came while a
    // piece of the link's text was damaged is asked again.
    std::optional<Outcome> Exchange(const std::string& bytes, const std::function<Verdict(const std::wstring&)>& judge,
                                    bool askAgainOnDamage);
    // The first answer counted from `first` on, taken out of the queue.
    std::optional<Answer> TakeAnswer(std::uint64_t first);
    // Waits a while for answers still owed by the commands before, then
    // gives them up: one that comes later is taken as the next command's.
    void SettleOwed();
    // How long the module took to answer lately.
    Clock::duration TypicalLatency() const;

    void TakeCommandLock();
    // Waits up to `budgetMs` for `done`, pumping events at least every
    // millisecond and waking as soon as a reply chunk arrives.
    template <typename Done>
    void WaitFor(int budgetMs, Done done);
    // WaitFor an answer; with `watchLink`, end soon after the link goes down.
    template <typename Done>
    void WaitForAnswer(int budgetMs, bool watchLink, Done done);
    static constexpr std::chrono::milliseconds kLinkLossGrace{100};

    Connection* commandChannel;
    EventPump* pump;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    // Guarded by the mutex: the text of an answer not yet complete, the
    // complete answers not yet taken, how many answers were counted, and up
    // to which count they belong to commands that are over (copies sent
    // again, whose answers come late): those are consumed as they come.
    std::wstring replyBuffer;
    std::deque<Answer> answers;
    std::uint64_t received = 0;
    std::uint64_t owedUntil = 0;
    // Commands waiting now; an answer that comes while none waits and none
    // is owed is nobody's.
    std::atomic<int> inFlight{0};
    // Window thread only: when the last copy of the latest command went out,
    // and the latest answers' latencies.
    Clock::time_point lastSentAt{};
    bool lastAnswered = true;
    std::deque<Clock::duration> latencies;
};

}  // namespace varnex
