// The tool's slots and the module simulator's framing are written apart; each
// side here reads what the other writes, so a fault on either shows.
#include "sim/SimFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "link/CommandProtocol.h"
#include "link/Connection.h"
#include "link/Crc16.h"

namespace varnex::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Every channel the USB link uses, and one whose number needs its high byte.
const std::uint16_t kChannels[] = {2, 3, 4, 0x0203};

// A link that keeps the tool's writes as one stream and hands received bytes
// to its listeners (the tool's slots).
class Wire : public Connection {
public:
    bool IsOpen() override { return true; }
    void Write(const std::uint8_t* data, std::size_t length) override {
        stream.insert(stream.end(), data, data + length);
    }
    void WriteString(const std::string& text) override {
        Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
    bool Open() override { return true; }
    void Close() override {}
    std::string Name() override { return "wire"; }

    Bytes stream;
};

struct Delivery {
    std::uint16_t channel;
    Bytes payload;
};

// The tool's receiving end: a slot per channel over one link, as the main
// window builds its chain.
class ToolSide {
public:
    ToolSide() {
        for (std::uint16_t channel : kChannels) {
            slots_.push_back(std::make_unique<Slot>(channel, &wire_));
            sinks_.push_back(std::make_unique<Sink>(this, channel));
            slots_.back()->receiveListeners.Add(&sinks_.back()->response);
        }
    }
    void Feed(const Bytes& stream, std::size_t piece) {
        for (std::size_t at = 0; at < stream.size(); at += piece)
            wire_.OnReceive(stream.data() + at, std::min(piece, stream.size() - at));
    }
    std::vector<Delivery> deliveries;

private:
    struct Sink {
        Sink(ToolSide* side, std::uint16_t channel) : side(side), channel(channel), response(this, &Callback) {}
        static void Callback(void* owner, const std::uint8_t* data, std::size_t length) {
            auto* self = static_cast<Sink*>(owner);
            self->side->deliveries.push_back({self->channel, Bytes(data, data + length)});
        }
        ToolSide* side;
        std::uint16_t channel;
        ResponseConnection response;
    };
    Wire wire_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<Sink>> sinks_;
};

// The module's receiving end.
class ModuleSide {
public:
    ModuleSide()
        : deframer_(std::vector<std::uint16_t>(std::begin(kChannels), std::end(kChannels)),
                    [this](std::uint16_t channel, const std::uint8_t* data, std::size_t length) {
                        deliveries.push_back({channel, Bytes(data, data + length)});
                    }) {}
    void Feed(const Bytes& stream, std::size_t piece) {
        for (std::size_t at = 0; at < stream.size(); at += piece)
            deframer_.Feed(stream.data() + at, std::min(piece, stream.size() - at));
    }
    std::vector<Delivery> deliveries;

private:
    SimDeframer deframer_;
};

Bytes ToolFrames(std::uint16_t channel, const Bytes& payload) {
    Wire wire;
    Slot slot(channel, &wire);
    slot.Write(payload.data(), payload.size());
    return wire.stream;
}

Bytes ModuleFrames(SimFramer& framer, std::uint16_t channel, const Bytes& payload) {
    Bytes stream;
    for (const SimFrame& frame : framer.Frame(channel, payload.data(), payload.size()))
        stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

Bytes ModuleFrames(std::uint16_t channel, const Bytes& payload) {
    SimFramer framer;
    return ModuleFrames(framer, channel, payload);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Counting(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// What a receiver handed on, all of it on `channel` and nothing elsewhere.
void ExpectReceived(const std::vector<Delivery>& deliveries, std::uint16_t channel, const Bytes& payload) {
    const std::size_t frames = (payload.size() + 15) / 16;
    ASSERT_EQ(deliveries.size(), frames);
    Bytes joined;
    for (std::size_t i = 0; i < deliveries.size(); ++i) {
        EXPECT_EQ(deliveries[i].channel, channel) << "frame " << i;
        EXPECT_EQ(deliveries[i].payload.size(), std::min<std::size_t>(16, payload.size() - 16 * i)) << "frame " << i;
        joined.insert(joined.end(), deliveries[i].payload.begin(), deliveries[i].payload.end());
    }
    EXPECT_EQ(joined, payload);
}

struct PayloadCase {
    const char* name;
    Bytes payload;
};

const std::vector<PayloadCase>& Payloads() {
    static const std::vector<PayloadCase> cases = [] {
        Bytes everyValue(256);
        for (int i = 0; i < 256; ++i) everyValue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
        return std::vector<PayloadCase>{
            {"empty", {}},
            {"one byte", Text("R")},
            {"exactly one frame", Counting(16)},
            {"one past a frame", Counting(17)},
            {"several frames", Text("sc \"Com:Phone1.Number=+36301234567#\"\r\n")},
            {"zero bytes", Bytes(20, 0x00)},
            {"0xFF bytes", Bytes(20, 0xFF)},
            {"every byte value", everyValue},
            {"past the sequence number's wrap", Counting(257 * 16 + 3)},
        };
    }();
    return cases;
}

TEST(FramingCross, BothSidesFrameEveryPayloadToTheSameBytes) {
    for (const auto& c : Payloads()) {
        for (std::uint16_t channel : kChannels) {
            SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel));
            EXPECT_EQ(ModuleFrames(channel, c.payload), ToolFrames(channel, c.payload));
        }
    }
}

TEST(FramingCross, EachSideReadsWhatTheOtherWritesHoweverItIsCut) {
    for (const auto& c : Payloads()) {
        for (std::uint16_t channel : kChannels) {
            for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{24}, std::size_t{1000}}) {
                SCOPED_TRACE(std::string(c.name) + ", channel " + std::to_string(channel) + ", pieces of " +
                             std::to_string(piece));
                ModuleSide module;
                module.Feed(ToolFrames(channel, c.payload), piece);
                ExpectReceived(module.deliveries, channel, c.payload);

                ToolSide tool;
                tool.Feed(ModuleFrames(channel, c.payload), piece);
                ExpectReceived(tool.deliveries, channel, c.payload);
            }
        }
    }
}

TEST(FramingCross, SequenceNumbersRunOnPerChannelAcrossWrites) {
    const std::pair<std::uint16_t, Bytes> writes[] = {
        {2, Counting(20)}, {3, Text("log\r")}, {2, Text("x")}, {4, Counting(40)}, {3, Counting(33)}, {2, Text("y")},
    };
    Wire wire;
    Slot toolSlots[] = {{2, &wire}, {3, &wire}, {4, &wire}};
    SimFramer framer;
    Bytes module;
    for (const auto& [channel, payload] : writes) {
        toolSlots[channel - 2].Write(payload.data(), payload.size());
        const Bytes frames = ModuleFrames(framer, channel, payload);
        module.insert(module.end(), frames.begin(), frames.end());
    }
    EXPECT_EQ(module, wire.stream);
    // The last frame is the fourth on channel 2.
    ASSERT_GE(module.size(), 24u);
    EXPECT_EQ(module[module.size() - 24 + 2], 3);
}

TEST(FramingCross, ASpoiltFrameIsDroppedByBothSidesAndTheNextOneStillComes) {
    struct Spoil {
        const char* name;
        std::size_t at;
        std::uint8_t value;  // XORed in
        bool fixCrc;         // give the spoilt frame a CRC that matches it
    };
    const Spoil spoils[] = {
        {"CRC low byte", 22, 0x01, false},
        {"CRC high byte", 23, 0x80, false},
        {"a payload bit", 9, 0x04, false},
        {"the sequence number", 2, 0x10, false},
        {"the channel's high byte", 5, 0x01, false},
        {"length 17, even with its CRC right", 3, 0x03 ^ 17, true},
        {"length 255, even with its CRC right", 3, 0x03 ^ 0xFF, true},
    };
    const Bytes spoilt = Text("abc");
    const Bytes good = Text("good");
    for (const auto& s : spoils) {
        for (std::uint16_t channel : kChannels) {
            SCOPED_TRACE(std::string(s.name) + ", channel " + std::to_string(channel));
            auto spoil = [&](Bytes frame) {
                frame[s.at] ^= s.value;
                if (s.fixCrc) {
                    const std::uint16_t crc = Crc16(frame.data(), 22, 0);
                    frame[22] = static_cast<std::uint8_t>(crc & 0xFF);
                    frame[23] = static_cast<std::uint8_t>(crc >> 8);
                }
                return frame;
            };
            Bytes toModule = spoil(ToolFrames(channel, spoilt));
            const Bytes toolGood = ToolFrames(channel, good);
            toModule.insert(toModule.end(), toolGood.begin(), toolGood.end());
            ModuleSide module;
            module.Feed(toModule, 1);
            ExpectReceived(module.deliveries, channel, good);

            Bytes toTool = spoil(ModuleFrames(channel, spoilt));
            const Bytes moduleGood = ModuleFrames(channel, good);
            toTool.insert(toTool.end(), moduleGood.begin(), moduleGood.end());
            ToolSide tool;
            tool.Feed(toTool, 1);
            ExpectReceived(tool.deliveries, channel, good);
        }
    }
}

TEST(FramingCross, TheModuleTakesOnlyFramesZeroFilledPastTheirLength) {
    // What the tool never sends: a short payload with stray bytes after it
    // and a CRC over all of them.
    Bytes frame = ToolFrames(2, Text("abc"));
    frame[6 + 3] = 'd';
    const std::uint16_t crc = Crc16(frame.data(), 22, 0);
    frame[22] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[23] = static_cast<std::uint8_t>(crc >> 8);
    ModuleSide module;
    module.Feed(frame, 24);
    EXPECT_TRUE(module.deliveries.empty());
}

TEST(FramingCross, TheModulesCrcAgreesWithTheTools) {
    EXPECT_EQ(SimCrc16(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0x31C3);
    Bytes everyValue(256);
    for (int i = 0; i < 256; ++i) everyValue[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
    const Bytes inputs[] = {{}, {0x00}, {0xFF}, Bytes(22, 0x00), Bytes(22, 0xFF), {0x55, 0xAA, 0, 16, 2, 0}, everyValue};
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.size());
        EXPECT_EQ(SimCrc16(input.data(), input.size()), Crc16(input.data(), input.size(), 0));
    }
}

// A reply framed by the module, one of its frames spoilt on the way on the
// first try, read by the tool's slot and protocol as the window's chain does:
// the slot counts the damage, and the protocol asks again instead of taking a
// reply short of the spoilt frame's 16 bytes.
TEST(FramingCross, AReplyThatLostAFrameOnTheWayIsAskedForAgain) {
    const std::string reply = "SMS:TMPSR.SMS=Temperature sensor restore\r\n->PASS\r\n:L2 >";
    // The first frame holds the key, the second the middle of the value; a
    // lost "->PASS" (the third) leaves the reply unfinished, which the
    // protocol has always asked again for after its wait.
    for (std::size_t spoilt : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(spoilt);
        Wire usb;
        Slot commands(2, &usb);
        CommandProtocol protocol(nullptr, nullptr);
        ResponseConnection listener(&protocol, &CommandProtocol::OnCommandText);
        commands.receiveListeners.Add(&listener);
        protocol.receiveDamage = [&] { return commands.DamagedFrames(); };

        // The module's side: answers each query, spoiling one frame of the first answer.
        class Module : public Wire {
        public:
            Module(Wire& usb, const std::string& reply, std::size_t spoilt) : usb(usb), reply(reply), spoilt(spoilt) {}
            void WriteString(const std::string& text) override {
                ++queries;
                std::vector<SimFrame> frames =
                    framer.Frame(2, reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
                if (queries == 1) frames[spoilt][kSimFrameHeader + 3] ^= 0x20;
                for (const SimFrame& frame : frames) usb.OnReceive(frame.data(), frame.size());
                (void)text;
            }
            Wire& usb;
            std::string reply;
            std::size_t spoilt;
            SimFramer framer;
            int queries = 0;
        } module(usb, reply, spoilt);
        protocol.SetCommandChannel(&module);

        EXPECT_EQ(CommandProtocol::ExtractReplyValue(protocol.QueryParameter(L"SMS:TMPSR.SMS")),
                  L"Temperature sensor restore");
        EXPECT_EQ(module.queries, 2);
        EXPECT_EQ(commands.DamagedFrames(), 1u);
    }
}

}  // namespace
}  // namespace varnex::sim
