/*
 * Carries numbered channels over one parent connection in fixed 24-byte frames. A frame is a
 * 6-byte header (two fixed marker bytes, a sequence byte, the payload length and the channel
 * number low byte first), a 16-byte zero-padded block and a 2-byte check, low byte first. A slot
 * registers itself as a receive listener of its parent. It slides every incoming byte through a
 * 24-byte window, and forwards the payload of each frame that matches its number and passes the
 * check to its own listeners.
 */
#include "link/Connection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/Crc16.h"

namespace varnex {

Connection::~Connection() = default;

// Calls every listener in the order they were added, under the list's lock, so a listener removed
// from another thread waits until the walk is through.
void Connection::OnReceive(const std::uint8_t* data, std::size_t length) {
    receiveListeners.ForEach([&](Connection* c) { c->OnReceive(data, length); });
}

// The caller owns the returned slot; its constructor has already registered it with this
// connection.
Slot* Connection::CreateSlot(std::uint16_t number) { return new Slot(number, this); }

Slot::Slot(std::uint16_t number, Connection* parent) : number(number), parent(parent) {
    // A slot made with a null parent is never open and drops every write.
    if (parent) parent->receiveListeners.Add(this);
}

Slot::~Slot() {
    // Unregistering before the members go keeps the parent's receive walk from reaching a
    // destroyed slot.
    if (parent) parent->receiveListeners.Remove(this);
}

bool Slot::IsOpen() { return parent != nullptr && parent->IsOpen(); }

void Slot::Write(const std::uint8_t* data, std::size_t length) {
    if (!parent) return;
    // Zero length sends nothing; 40 bytes go as three frames carrying 16, 16 and 8 bytes.
    for (std::size_t offset = 0; offset < length; offset += kMaxPayload) {
        const std::size_t n = std::min(kMaxPayload, length - offset);
        const std::uint8_t header[6] = {0x55, 0xAA, sequence, static_cast<std::uint8_t>(n),
                                        static_cast<std::uint8_t>(number & 0xFF),
                                        static_cast<std::uint8_t>(number >> 8)};
        parent->Write(header, sizeof header);
        // The counter is eight bits, so after 255 it wraps to 0.
        ++sequence;
        // The header's check seeds the block's, so the check covers all 22 bytes before it.
        const std::uint16_t h = Crc16(header, sizeof header, 0);
        // The whole block is always sent, padding included, so every frame is exactly 24 bytes.
        std::uint8_t block[kMaxPayload] = {};
        std::memcpy(block, data + offset, n);
        parent->Write(block, sizeof block);
        const std::uint16_t c = Crc16(block, sizeof block, h);
        const std::uint8_t crc[2] = {static_cast<std::uint8_t>(c & 0xFF),
                                     static_cast<std::uint8_t>(c >> 8)};
        parent->Write(crc, sizeof crc);
    }
}

void Slot::WriteString(const std::string& text) {
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string Slot::Name() {
    char buf[24];
    // Number 2 gives "Slot[2]"; the buffer holds any 16-bit number.
    std::snprintf(buf, sizeof buf, "Slot[%d]", static_cast<int>(number));
    return buf;
}

void Slot::OnReceive(const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        // Drops the oldest byte so the newest always sits at the end.
        std::memmove(window, window + 1, kFrameSize - 1);
        window[kFrameSize - 1] = data[i];
        // The header must match this slot's number and a length of at most 16, at whatever byte
        // offset the frame arrived.
        if (window[0] != 0x55 || window[1] != 0xAA || window[4] != (number & 0xFF) ||
            window[3] > kMaxPayload || window[5] != (number >> 8))
            continue;
        // A failed check leaves the window as it is: clearing a byte there
        // could lose a real frame that begins inside this one, or complete a
        // damaged frame into one that was never sent.
        const std::uint16_t crc = Crc16(window, 22, 0);
        // Stored low byte first: 0x34 then 0x12 reads as 0x1234.
        if (crc != window[22] + 256u * window[23]) {
            damaged.fetch_add(1, std::memory_order_release);
            continue;
        }
        std::uint8_t payload[kMaxPayload];
        // Only the first n bytes go on; the padding is dropped.
        const std::size_t n = window[3];
        std::memcpy(payload, window + 6, n);
        // Qualified so the payload goes to this slot's listeners instead of back into the slot's
        // own framing.
        Connection::OnReceive(payload, n);
    }
}

void ResponseConnection::OnReceive(const std::uint8_t* data, std::size_t length) {
    // With no callback the bytes are dropped.
    if (callback) callback(owner, data, length);
}

}  // namespace varnex
