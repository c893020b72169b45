#pragma once
// A connection that stands in for the slots: it records what a connection
// hands to its receive listeners.
#include <mutex>
#include <string>
#include <vector>

#include "link/Connection.h"

namespace varnex::testing {

// Records what a connection hands to its receive listeners, piece by piece.
class ReceivedPieces : public Connection {
public:
    bool IsOpen() override { return true; }
    void Write(const std::uint8_t*, std::size_t) override {}
    void WriteString(const std::string&) override {}
    bool Open() override { return true; }
    void Close() override {}
    std::string Name() override { return "received"; }
    void OnReceive(const std::uint8_t* data, std::size_t length) override {
        std::lock_guard<std::mutex> lock(mutex);
        pieces.emplace_back(reinterpret_cast<const char*>(data), length);
    }
    std::vector<std::string> Pieces() const {
        std::lock_guard<std::mutex> lock(mutex);
        return pieces;
    }
    std::string All() const {
        std::string all;
        for (const auto& p : Pieces()) all += p;
        return all;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> pieces;
};

}  // namespace varnex::testing
