// The command channel's answer assembly and ExtractReplyValue. Arbitrary text
// must never break them; and a query's reply as the module sends it, cut into
// any chunks behind an earlier answer of stray text, must be taken whole and
// give back exactly its value.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>

#include "FuzzCheck.h"
#include "link/Codepage.h"
#include "link/CommandProtocol.h"

using namespace varnex;

namespace {

bool Contains(const std::wstring& s, const wchar_t* what) { return s.find(what) != std::wstring::npos; }

bool HoldsPrompt(const std::wstring& s) {
    return Contains(s, L":L0 >") || Contains(s, L":L2 >") || Contains(s, L":L9 >");
}

// Feeds `bytes` in chunks of 1 to 16 bytes, their sizes from `seed`.
void FeedInChunks(CommandProtocol& p, const std::string& bytes, std::uint32_t seed) {
    std::uint32_t rng = seed | 1;
    std::size_t at = 0;
    while (at < bytes.size()) {
        rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
        const std::size_t n = std::min(bytes.size() - at, std::size_t{1} + rng % 16);
        p.AppendReply(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n);
        at += n;
        FUZZ_CHECK(p.ReplyBuffer().size() <= CommandProtocol::kReplyBufferLimit + 64 * (bytes.size() + 1));
    }
}

// A module that answers each command with `answer`, in chunks, as soon as
// the command is written.
class AnsweringChannel : public Connection {
public:
    AnsweringChannel(std::string answer, std::uint32_t seed) : answer(std::move(answer)), seed(seed) {}
    CommandProtocol* protocol = nullptr;
    bool IsOpen() override { return true; }
    void Write(const std::uint8_t*, std::size_t) override { Answer(); }
    void WriteString(const std::string&) override { Answer(); }
    bool Open() override { return true; }
    void Close() override {}
    std::string Name() override { return "fuzz"; }

private:
    void Answer() {
        if (protocol) FeedInChunks(*protocol, answer, seed);
    }
    std::string answer;
    std::uint32_t seed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint32_t seed = in.ConsumeIntegral<std::uint32_t>();
    const std::string stray = in.ConsumeRandomLengthString(64);
    const std::string valueBytes = in.ConsumeRandomLengthString(256);
    const std::string rest = in.ConsumeBytesAsString(in.remaining_bytes());

    // Anything at all, with no command waiting: no crash, every prompt ends
    // an answer (which is nobody's, so goes), the text after the last one
    // stays, bounded, and a value, if any, comes from inside the text.
    {
        CommandProtocol p(nullptr, nullptr);
        FeedInChunks(p, rest, seed);
        const std::wstring buffer = p.ReplyBuffer();
        FUZZ_CHECK(buffer.size() <= CommandProtocol::kReplyBufferLimit);
        FUZZ_CHECK(!HoldsPrompt(buffer));
        FUZZ_CHECK(p.OwedAnswers() == 0);
        const std::wstring value = CommandProtocol::ExtractReplyValue(buffer);
        FUZZ_CHECK(value.empty() || buffer.find(value) != std::wstring::npos);
    }

    // A query answered first with an answer of stray text (no prompt and no
    // "->PASS" inside it), then with its reply, both in any chunks: the
    // stray answer is no reply to it, the reply is taken whole.
    const std::wstring value = DecodeAnsi(valueBytes);
    const std::wstring before = DecodeAnsi(stray);
    if (Contains(value, L"->PASS") || HoldsPrompt(value) || Contains(before, L"->PASS") || HoldsPrompt(before))
        return 0;
    const std::wstring reply = L"ZONE1=" + value + L"\r\n->PASS\r\n:L2 >";
    // A value that itself ends in "->" and sits before "\r\n->PASS" would
    // still be found first; so would one that holds "->PASS" across the CR LF.
    if (reply.find(L"->PASS") != 6 + value.size() + 2) return 0;
    AnsweringChannel channel(EncodeAnsi(before + L":L2 >\r\n" + reply), seed);
    CommandProtocol p(&channel, nullptr);
    channel.protocol = &p;
    // The reply comes while the query is written: a query that waited would
    // only mean the reply was not taken.
    p.tryBudget = std::chrono::milliseconds(1);
    const std::wstring got = p.QueryParameter(L"ZONE1");
    FUZZ_CHECK(CommandProtocol::ExtractReplyValue(got) == value);
    return 0;
}
