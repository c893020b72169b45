/*
 * Builds and parses the module's 24-byte link frames. SimFramer cuts a byte run into payload
 * slices of at most 16 bytes and stamps each with its channel's next sequence number and a CRC.
 * SimDeframer gathers fed bytes and hands each payload to its callback once the markers, length,
 * channel, zero padding and CRC all check out. Both sides rely on SimCrc16, so a frame is accepted
 * only if the sender filled every byte the way the receiver checks it.
 */
#include "sim/SimFrames.h"

#include <algorithm>
#include <utility>

namespace varnex::sim {
namespace {

constexpr std::uint8_t kMark0 = 0x55;
constexpr std::uint8_t kMark1 = 0xAA;

}  // namespace

// Each byte is taken most significant bit first; a single zero byte leaves the register at 0,
// since the incoming and outgoing bits never differ.
std::uint16_t SimCrc16(const std::uint8_t* data, std::size_t length) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            // The bit leaving the register meets the incoming data bit; where
            // they differ the polynomial is fed back.
            const bool in = (data[i] >> bit) & 1;
            const bool out = (crc & 0x8000) != 0;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (in != out) crc ^= 0x1021;
        }
    }
    return crc;
}

std::vector<SimFrame> SimFramer::Frame(std::uint16_t channel, const std::uint8_t* data, std::size_t length) {
    std::vector<SimFrame> frames;
    // The map's operator[] creates a channel's counter at 0 on first use, so each channel's first
    // frame carries sequence 0; the reference updates the map in place, and the uint8_t wraps from
    // 255 to 0.
    std::uint8_t& sequence = sequence_[channel];
    for (std::size_t offset = 0; offset < length; offset += kSimFramePayload) {
        // A 40-byte run gives three frames carrying 16, 16 and 8 bytes; a length of 0 skips the
        // loop and returns an empty vector.
        const std::size_t n = std::min(kSimFramePayload, length - offset);
        // Value-initialised, so the payload bytes past n stay zero, as IsFrame on the receiving
        // side demands.
        SimFrame frame{};
        frame[0] = kMark0;
        frame[1] = kMark1;
        frame[2] = sequence++;
        frame[3] = static_cast<std::uint8_t>(n);
        frame[4] = static_cast<std::uint8_t>(channel & 0xFF);
        frame[5] = static_cast<std::uint8_t>(channel >> 8);
        std::copy(data + offset, data + offset + n, frame.begin() + kSimFrameHeader);
        // The CRC covers the header and the whole 16-byte block, padding included, and is stored
        // low byte first.
        const std::uint16_t crc = SimCrc16(frame.data(), kSimFrameCrcAt);
        frame[kSimFrameCrcAt] = static_cast<std::uint8_t>(crc & 0xFF);
        frame[kSimFrameCrcAt + 1] = static_cast<std::uint8_t>(crc >> 8);
        frames.push_back(frame);
    }
    return frames;
}

SimDeframer::SimDeframer(std::vector<std::uint16_t> channels, Deliver deliver)
    : channels_(std::move(channels)), deliver_(std::move(deliver)) {}

// Expects kSimFrameSize readable bytes at `at`, which Feed's loop condition guarantees; the length
// check comes before the padding scan, which would otherwise run past the block.
bool SimDeframer::IsFrame(const std::uint8_t* at) const {
    if (at[0] != kMark0 || at[1] != kMark1) return false;
    const std::size_t n = at[3];
    if (n > kSimFramePayload) return false;
    const std::uint16_t channel = static_cast<std::uint16_t>(at[4] | (at[5] << 8));
    if (std::find(channels_.begin(), channels_.end(), channel) == channels_.end()) return false;
    // The tool zero-fills the block past the payload; a frame that does not
    // was never one of its frames, whatever its CRC says.
    const std::uint8_t* block = at + kSimFrameHeader;
    if (std::any_of(block + n, block + kSimFramePayload, [](std::uint8_t b) { return b != 0; })) return false;
    const std::uint16_t crc = static_cast<std::uint16_t>(at[kSimFrameCrcAt] | (at[kSimFrameCrcAt + 1] << 8));
    return SimCrc16(at, kSimFrameCrcAt) == crc;
}

void SimDeframer::Feed(const std::uint8_t* data, std::size_t length) {
    pending_.insert(pending_.end(), data, data + length);
    std::size_t at = 0;
    // Noise is skipped one byte at a time, so a frame starting at any offset is found; fewer than
    // 24 remaining bytes end the loop and wait for the next Feed.
    while (pending_.size() - at >= kSimFrameSize) {
        if (!IsFrame(pending_.data() + at)) {
            ++at;
            continue;
        }
        // A frame's bytes are used up by it: no second frame is looked for inside one.
        std::uint8_t payload[kSimFramePayload];
        // IsFrame has already limited n to 16, so the copy fits the payload buffer.
        const std::size_t n = pending_[at + 3];
        const std::uint16_t channel = static_cast<std::uint16_t>(pending_[at + 4] | (pending_[at + 5] << 8));
        std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(at + kSimFrameHeader),
                  pending_.begin() + static_cast<std::ptrdiff_t>(at + kSimFrameHeader + n), payload);
        at += kSimFrameSize;
        if (deliver_) deliver_(channel, payload, n);
    }
    // Consumed bytes are erased once per Feed, so at most 23 stay pending; feeding 30 bytes whose
    // first 24 form a frame delivers one payload and keeps 6.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace varnex::sim
