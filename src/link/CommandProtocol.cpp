#include "link/CommandProtocol.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <optional>
#include <thread>

#include "link/Codepage.h"

namespace varnex {

const std::wstring CommandProtocol::DeviceNotAvailableText =
    L"\\01234---- Device Not Available ----\\0";

CommandProtocol::CommandProtocol(Connection* commandChannel, EventPump* pump)
    : commandChannel(commandChannel), pump(pump) {}

void CommandProtocol::OnCommandText(void* owner, const std::uint8_t* data, std::size_t length) {
    static_cast<CommandProtocol*>(owner)->AppendReply(data, length);
}

void CommandProtocol::AppendReply(const std::uint8_t* data, std::size_t length) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        replyBuffer += DecodeAnsi(data, length);
        // Each prompt ends one answer; the text up to it is that answer.
        for (;;) {
            std::size_t end = std::wstring::npos;
            for (const wchar_t* prompt : {L":L0 >", L":L2 >", L":L9 >"})
                end = std::min(end, replyBuffer.find(prompt));
            if (end == std::wstring::npos) break;
            end += 5;
            std::wstring text = replyBuffer.substr(0, end);
            replyBuffer.erase(0, end);
            // What a module sends between its answers (a line end after a
            // prompt) is no part of the next one.
            const std::size_t start = text.find_first_not_of(L"\r\n ");
            text.erase(0, start == std::wstring::npos ? text.size() : start);
            ++received;
            // The late answer of a copy whose command is over is that copy's.
            if (received <= owedUntil) continue;
            // An answer while no command waits and none is owed is nobody's.
            if (inFlight.load() == 0) {
                owedUntil = received;
                continue;
            }
            answers.push_back({received, std::move(text), Clock::now()});
            // Answers nobody takes must not pile up.
            while (answers.size() > 64) answers.pop_front();
        }
        if (replyBuffer.size() > kReplyBufferLimit)
            replyBuffer.erase(0, replyBuffer.size() - kReplyBufferLimit);
    }
    arrived.notify_all();
}

std::wstring CommandProtocol::ReplyBuffer() const {
    std::lock_guard<std::mutex> lock(mutex);
    std::wstring text;
    for (const Answer& a : answers) text += a.text;
    return text + replyBuffer;
}

void CommandProtocol::ClearReplyBuffer() {
    std::lock_guard<std::mutex> lock(mutex);
    replyBuffer.clear();
    answers.clear();
}

int CommandProtocol::OwedAnswers() const {
    std::lock_guard<std::mutex> lock(mutex);
    return owedUntil > received ? static_cast<int>(owedUntil - received) : 0;
}

std::optional<CommandProtocol::Answer> CommandProtocol::TakeAnswer(std::uint64_t first) {
    std::lock_guard<std::mutex> lock(mutex);
    while (!answers.empty() && answers.front().seq < first) answers.pop_front();
    if (answers.empty()) return std::nullopt;
    Answer answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

CommandProtocol::Clock::duration CommandProtocol::TypicalLatency() const {
    // How long the latest answer took: a module that has just slowed down
    // answers its next copies as late. (An answer lost on the way makes the
    // one after it look late too; waiting a little longer once is the price.)
    return latencies.empty() ? Clock::duration::zero() : latencies.back();
}

void CommandProtocol::SettleOwed() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (received >= owedUntil) return;
    }
    // A module late by a second answers its second copy a second after it
    // was written; one that answers at once has lost what did not come.
    const Clock::duration latency = TypicalLatency();
    const auto grace = std::clamp<Clock::duration>(latency + std::max<Clock::duration>(latency / 2, std::chrono::milliseconds(300)),
                                                   std::chrono::milliseconds(300), std::chrono::seconds(6));
    const auto budget = std::chrono::duration_cast<std::chrono::milliseconds>(lastSentAt + grace - Clock::now());
    if (budget.count() > 0)
        WaitFor(static_cast<int>(budget.count()), [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return received >= owedUntil || abandon.load();
        });
    std::lock_guard<std::mutex> lock(mutex);
    owedUntil = received;
}

std::optional<CommandProtocol::Outcome> CommandProtocol::Exchange(
    const std::string& bytes, const std::function<Verdict(const std::wstring&)>& judge, bool askAgainOnDamage) {
    // Nested in another command's wait, through the event pump: that one's
    // answers are its own business.
    const bool nested = inFlight.load() > 0;
    if (!nested) SettleOwed();
    ++inFlight;
    std::uint64_t first = 0;
    {
        std::lock_guard<std::mutex> lock(mutex);
        first = std::max(received, owedUntil) + 1;
    }
    const std::uint64_t firstOfCommand = first;
    const bool watchLink = !LinkDown();
    std::vector<Clock::time_point> copies;
    std::optional<Outcome> outcome;
    for (int attempt = 0; attempt < 4 && !(watchLink && LinkDown()) && !abandon; ++attempt) {
        if (attempt > 0) {
            // What a failed try left is an answer that lost a piece: the next
            // one would be read through it.
            std::lock_guard<std::mutex> lock(mutex);
            replyBuffer.clear();
        }
        const std::uint32_t damageBefore = receiveDamage ? receiveDamage() : 0;
        copies.push_back(Clock::now());
        lastSentAt = copies.back();
        if (commandChannel) commandChannel->WriteString(bytes);
        bool damaged = false;
        WaitForAnswer(static_cast<int>(tryBudget.count()), watchLink, [&] {
            while (const std::optional<Answer> answer = TakeAnswer(first)) {
                // The n-th answer answers the n-th copy.
                const std::size_t copy = std::min<std::size_t>(answer->seq - firstOfCommand, copies.size() - 1);
                latencies.push_back(answer->at - copies[copy]);
                while (latencies.size() > 8) latencies.pop_front();
                first = answer->seq + 1;
                const Verdict verdict = judge(answer->text);
                if (verdict == Verdict::Ignore) continue;
                if (askAgainOnDamage && verdict == Verdict::Done && receiveDamage && receiveDamage() != damageBefore) {
                    // Whole to look at, but a piece went missing on the way.
                    damaged = true;
                    return true;
                }
                outcome = Outcome{verdict, answer->text};
                return true;
            }
            return abandon.load();
        });
        if (outcome) break;
        (void)damaged;  // asked again: the loop sends the next copy
    }
    --inFlight;
    {
        std::lock_guard<std::mutex> lock(mutex);
        lastAnswered = received >= firstOfCommand;
    }
    if (!nested) {
        // The copies not answered yet owe their answers: when they come, they
        // are theirs, never the next command's.
        std::lock_guard<std::mutex> lock(mutex);
        const std::uint64_t answered = received >= firstOfCommand ? received - firstOfCommand + 1 : 0;
        const std::uint64_t owed = copies.size() > answered ? copies.size() - answered : 0;
        owedUntil = std::max(owedUntil, received + owed);
        answers.clear();
    }
    return outcome;
}

template <typename Done>
void CommandProtocol::WaitFor(int budgetMs, Done done) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(budgetMs);
    while (!done()) {
        if (pump) pump->pump();
        if (done()) return;
        const auto now = clock::now();
        if (now >= deadline) return;
        if (polling == Polling::PlainSleep) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, std::min<clock::duration>(std::chrono::milliseconds(1), deadline - now));
    }
}

template <typename Done>
void CommandProtocol::WaitForAnswer(int budgetMs, bool watchLink, Done done) {
    // A link that goes down takes the answer with it; a reply already on its
    // way from the reader thread still gets a moment to land.
    using clock = std::chrono::steady_clock;
    std::optional<clock::time_point> downSince;
    WaitFor(budgetMs, [&] {
        if (done()) return true;
        if (!watchLink || !LinkDown()) return false;
        const auto now = clock::now();
        if (!downSince) downSince = now;
        return now - *downSince >= kLinkLossGrace;
    });
}

void CommandProtocol::TakeCommandLock() {
    // A plain flag, not a mutex: a second command started from the event pump
    // waits about two seconds and then goes on without it.
    WaitFor(2000, [this] {
        if (commandLock) return false;
        commandLock = true;
        return true;
    });
}

namespace {

bool Holds(const std::wstring& text, const wchar_t* what) { return text.find(what) != std::wstring::npos; }

// A query's or set's answer: ":L0 >" says the module logged out; "->PASS"
// with ":L2 >" or ":L9 >" completes it; anything else (a refusal) does not.
bool Complete(const std::wstring& text) {
    return Holds(text, L"->PASS") && (Holds(text, L":L2 >") || Holds(text, L":L9 >"));
}

}  // namespace

std::wstring CommandProtocol::QueryParameter(const std::wstring& key) {
    TakeCommandLock();
    const auto outcome = Exchange(
        EncodeAnsi(L"sc " + key + L"?#\r\n"),
        [&key](const std::wstring& text) {
            if (Holds(text, L":L0 >")) return Verdict::LoggedOut;
            if (!Complete(text)) return Verdict::Ignore;
            // An answer for another key is no answer to this query.
            return text.compare(0, key.size() + 1, key + L"=") == 0 ? Verdict::Done : Verdict::Ignore;
        },
        true);
    commandLock = false;
    if (!outcome) return {};
    return outcome->verdict == Verdict::LoggedOut ? DeviceNotAvailableText : outcome->text;
}

std::wstring_view CommandProtocol::MarkerIn(std::wstring_view text) {
    for (const wchar_t* marker : kReplyMarkers)
        if (text.find(marker) != std::wstring_view::npos) return marker;
    return {};
}

bool CommandProtocol::HoldsControlCharacter(std::wstring_view text) {
    for (const wchar_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return false;
}

int CommandProtocol::SetParameter(const std::wstring& key, const std::wstring& value) {
    // Whoever asks: such a text would run as commands of its own, or cut
    // the reply it is waited for with.
    if (!IsSendable(key) || !IsSendable(value)) return 0;
    TakeCommandLock();
    const auto outcome = Exchange(
        EncodeAnsi(L"sc \"" + key + L"=" + value + L"#\"\r\n"),
        [](const std::wstring& text) {
            if (Holds(text, L":L0 >")) return Verdict::LoggedOut;
            return Complete(text) ? Verdict::Done : Verdict::Ignore;
        },
        false);
    commandLock = false;
    if (!outcome) return 0;
    return outcome->verdict == Verdict::Done ? 1 : -1;
}

int CommandProtocol::SendPassword(const std::wstring& password, const std::wstring& newPassword) {
    if (!IsSendable(password) || !IsSendable(newPassword)) return 0;
    const std::string command = newPassword == L"0"
                                    ? EncodeAnsi(L"set REM:UPW P," + password + L"\n")
                                    : EncodeAnsi(L"set REM:UPW C," + password + L"," + newPassword + L"\n");
    // Only ":L2 >" logs in; ":L9 >" and "->PASS" play no part here.
    const auto outcome = Exchange(
        command,
        [](const std::wstring& text) {
            if (Holds(text, L":L0 >")) return Verdict::LoggedOut;
            return Holds(text, L":L2 >") ? Verdict::Done : Verdict::Ignore;
        },
        false);
    commandLock = false;
    if (!outcome) return 0;
    return outcome->verdict == Verdict::Done ? 1 : -1;
}

std::wstring CommandProtocol::ExtractReplyValue(const std::wstring& text) {
    if (text == DeviceNotAvailableText) return std::wstring();
    const auto c = text.find(L'=');
    const auto d = text.find(L"->PASS");
    if (c == std::wstring::npos || d == std::wstring::npos) return std::wstring();
    // 1-based c+1 start, d-c-3 characters: the value ends two characters before "->PASS".
    const long count = static_cast<long>(d) - static_cast<long>(c) - 3;
    if (count < 1) return std::wstring();
    return text.substr(c + 1, static_cast<std::size_t>(count));
}

}  // namespace varnex
