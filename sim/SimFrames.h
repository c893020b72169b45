#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

// The module's own framing of the USB link. It shares no code with the tool's
// slots on purpose: were both sides built on one framing routine, a fault in
// it would frame and deframe consistently and pass every test unseen.
//
// A frame is 24 bytes: 0x55, 0xAA, the sender's sequence number, the payload
// length (0 to 16), the channel number low byte first, 16 payload bytes (zero
// past the length), and CRC-16/XMODEM over the first 22 bytes, low byte first.

namespace varnex::sim {

constexpr std::size_t kSimFrameSize = 24;
constexpr std::size_t kSimFrameHeader = 6;
constexpr std::size_t kSimFramePayload = 16;
constexpr std::size_t kSimFrameCrcAt = kSimFrameHeader + kSimFramePayload;

using SimFrame = std::array<std::uint8_t, kSimFrameSize>;

// CRC-16/XMODEM (polynomial 0x1021, register starting at 0, no reflection,
// no final XOR), shifted in one bit at a time.
std::uint16_t SimCrc16(const std::uint8_t* data, std::size_t length);

// Cuts output into frames. Each channel keeps its own sequence number, which
// wraps from 255 to 0.
class SimFramer {
public:
    // No frame for no bytes.
    std::vector<SimFrame> Frame(std::uint16_t channel, const std::uint8_t* data, std::size_t length);

private:
    std::map<std::uint16_t, std::uint8_t> sequence_;
};

// Finds the frames of its channels in a byte stream, however the stream is
// cut, and hands on each payload. Whatever is not a whole, well-formed frame
// of one of its channels is skipped a byte at a time.
class SimDeframer {
public:
    using Deliver = std::function<void(std::uint16_t channel, const std::uint8_t* payload, std::size_t length)>;

    SimDeframer(std::vector<std::uint16_t> channels, Deliver deliver);
    void Feed(const std::uint8_t* data, std::size_t length);

private:
    bool IsFrame(const std::uint8_t* at) const;

    std::vector<std::uint16_t> channels_;
    Deliver deliver_;
    std::vector<std::uint8_t> pending_;  // fewer than a frame's bytes between feeds
};

}  // namespace varnex::sim
