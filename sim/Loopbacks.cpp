/*
 * Connects a ModuleSimulator to the tool as a Connection, in two forms. Tool writes go into the
 * module: through the module-side deframer on the USB link, or raw on the data call. Module output
 * comes back through the sink each loopback installs. It is framed or kept raw, cut by the Chunker
 * and queued on a DeliveryThread, which hands each piece to the Connection's receive path no
 * earlier than its due time. Each loopback's plug flag is shared by its write side and its
 * delivery thread under plugMutex_, and Stop detaches the sink before it joins the thread.
 */
#include "sim/ModuleSimulator.h"

#include <algorithm>
#include <utility>

// The links between the module and the tool: the USB link, framed by the
// module's own code, and the unframed data call; both hand the module's
// output over on a thread of their own.

namespace varnex::sim {

namespace detail {

// The thread is started only after the callbacks are in place, because Run reads them at once.
DeliveryThread::DeliveryThread(Deliver deliver, Tick tick, Interval interval)
    : deliver_(std::move(deliver)), tick_(std::move(tick)), interval_(std::move(interval)) {
    thread_ = std::thread([this] { Run(); });
}

// Stop can run again here after an explicit Stop: once joined, the thread is no longer joinable,
// so a second call only sets the flag and clears an empty queue.
DeliveryThread::~DeliveryThread() { Stop(); }

// Bytes posted after Stop are dropped. Items join the back, and Run only looks at the front, so
// pieces go out in posting order even when a later one has an earlier due time.
void DeliveryThread::Post(std::vector<std::uint8_t> bytes, std::chrono::steady_clock::time_point due) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        queue_.push_back({std::move(bytes), due});
    }
    wake_.notify_all();
}

// Drops everything queued; a piece already handed to deliver_ still arrives.
void DeliveryThread::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
}

// Queued pieces never reach the tool after this. The join is skipped when Stop runs on the
// delivery thread itself, since a thread cannot join itself.
void DeliveryThread::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

// Due output always goes before the tick, so a burst of pieces is delivered in full before
// periodic work runs. The wait is capped at 50 ms, so a new interval is noticed within that time.
void DeliveryThread::Run() {
    using Clock = std::chrono::steady_clock;
    auto nextTick = Clock::time_point::max();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // The interval is read without our lock held: the module's lock comes first.
        lock.unlock();
        const auto interval = interval_ ? interval_() : std::chrono::milliseconds(0);
        lock.lock();
        const auto now = Clock::now();
        // A zero or negative interval, or no interval callback, turns ticking off. When ticking is
        // turned on again, the first tick comes one full interval later.
        if (interval.count() <= 0) nextTick = Clock::time_point::max();
        else if (nextTick == Clock::time_point::max()) nextTick = now + interval;

        if (!queue_.empty() && queue_.front().due <= now) {
            Item item = std::move(queue_.front());
            queue_.pop_front();
            // The receiver runs unlocked so that Post, called under the module's lock while it
            // answers, does not wait on it.
            lock.unlock();
            deliver_(item.bytes);
            lock.lock();
            continue;
        }
        if (nextTick <= now) {
            // The next tick counts from now rather than from the missed time. Example: with an
            // interval of 200 ms, a tick due at 200 but run at 230 makes the next one due at 430.
            nextTick = now + interval;
            // The tick takes the module's lock and its answers come back through Post into this
            // mutex, so it must run with the lock released.
            lock.unlock();
            if (tick_) tick_();
            lock.lock();
            continue;
        }
        // Sleeps until the sooner of the next tick and the front piece's due time; a Post wakes it
        // early.
        auto until = queue_.empty() ? nextTick : std::min(nextTick, queue_.front().due);
        // Re-read the interval now and then so a knob set later takes effect.
        until = std::min(until, now + std::chrono::milliseconds(50));
        wake_.wait_until(lock, until);
    }
}

// Size 0 passes the pieces through unchanged. Otherwise all pieces are joined and re-cut, so their
// boundaries are lost: 10 bytes with size 4 give 4, 4 and 2. With random on, each length is drawn
// from 1..size and the last is trimmed to what remains. Empty input gives no pieces.
std::vector<std::vector<std::uint8_t>> Chunker::Cut(std::vector<std::vector<std::uint8_t>> pieces,
                                                    std::size_t size, bool random) {
    if (size == 0) return pieces;
    std::vector<std::uint8_t> all;
    for (const auto& p : pieces) all.insert(all.end(), p.begin(), p.end());
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t offset = 0;
    while (offset < all.size()) {
        std::size_t n = size;
        if (random) n = std::uniform_int_distribution<std::size_t>(1, size)(random_);
        n = std::min(n, all.size() - offset);
        out.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(offset),
                         all.begin() + static_cast<std::ptrdiff_t>(offset + n));
        offset += n;
    }
    return out;
}

}  // namespace detail

// ---- FramedLoopback ----

FramedLoopback::FramedLoopback(ModuleSimulator& module)
    : module_(module),
      deframer_({static_cast<std::uint16_t>(Channel::Command), static_cast<std::uint16_t>(Channel::Status)},
                [this](std::uint16_t channel, const std::uint8_t* data, std::size_t length) {
                    // Only the two channels given to the deframer arrive here, so anything that is
                    // not Command is a status request.
                    if (channel == static_cast<std::uint16_t>(Channel::Command))
                        module_.ReceiveCommandBytes(data, length);
                    else
                        module_.ReceiveStatusBytes(data, length);
                }) {
    // Output that comes due while the cable is out is dropped, not held. The module's tick runs on
    // this same thread, so its log and status output are paced with the replies.
    delivery_ = std::make_unique<detail::DeliveryThread>(
        [this](const std::vector<std::uint8_t>& bytes) {
            {
                std::lock_guard<std::mutex> lock(plugMutex_);
                if (!plugged_) return;
            }
            Connection::OnReceive(bytes.data(), bytes.size());
        },
        [this] { module_.Tick(); }, [this] { return module_.TickInterval(); });
    module_.SetSink([this](Channel channel, const std::string& bytes, const OutputOptions& options) {
        Send(channel, bytes, options);
    });
}

FramedLoopback::~FramedLoopback() { Stop(); }

// The sink is cleared first. SetSink waits on the module's lock, so a Send in progress finishes
// and nothing new is queued before the thread stops.
void FramedLoopback::Stop() {
    module_.SetSink(nullptr);
    delivery_->Stop();
}

void FramedLoopback::Send(Channel channel, const std::string& bytes, const OutputOptions& options) {
    // Runs under the module's lock, which also orders the frames of all channels.
    std::lock_guard<std::mutex> lock(outMutex_);
    std::vector<std::vector<std::uint8_t>> pieces;
    for (SimFrame& frame : framer_.Frame(static_cast<std::uint16_t>(channel),
                                         reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        // frames_ counts over every channel. With corruptEvery 3, frames 3, 6 and 9 get their
        // first payload byte flipped, whatever channel each carries.
        ++frames_;
        // A spoilt frame keeps the CRC of what it was meant to carry.
        if (options.corruptEvery > 0 && frames_ % options.corruptEvery == 0) frame[kSimFrameHeader] ^= 0x01;
        // Header, payload block and CRC leave as three pieces, as the tool's
        // own frames do; over USB each travels in a report of its own.
        pieces.emplace_back(frame.begin(), frame.begin() + kSimFrameHeader);
        pieces.emplace_back(frame.begin() + kSimFrameHeader, frame.begin() + kSimFrameCrcAt);
        pieces.emplace_back(frame.begin() + kSimFrameCrcAt, frame.end());
    }
    // Every piece of this output shares one due time, taken from the latency at the moment the
    // module answered.
    const auto due = std::chrono::steady_clock::now() + options.latency;
    // With chunking on, the three-piece split is lost: the headers, payloads and CRCs of all
    // frames run together and are re-cut.
    for (auto& piece : chunker_.Cut(std::move(pieces), options.chunkSize, options.randomChunks))
        delivery_->Post(std::move(piece), due);
}

bool FramedLoopback::IsOpen() {
    std::lock_guard<std::mutex> lock(plugMutex_);
    return plugged_;
}

// Each started block of 60 bytes counts as one report: 130 bytes count three (at 0, 60 and 120),
// and 0 bytes count none. When the knob runs out inside a write, the rest of that write still
// reaches the deframer.
void FramedLoopback::Write(const std::uint8_t* data, std::size_t length) {
    {
        std::lock_guard<std::mutex> lock(plugMutex_);
        if (!plugged_) return;
        // A report carries at most 60 bytes. The last report still reaches the
        // module, but the cable is out before any answer can come back.
        for (std::size_t sent = 0; sent < length; sent += 60)
            if (module_.TakeReport()) plugged_ = false;
    }
    if (length == 0) return;
    // inMutex_ is taken only after plugMutex_ is released; the deframer callback then takes the
    // module's lock under it.
    std::lock_guard<std::mutex> lock(inMutex_);
    deframer_.Feed(data, length);
}

void FramedLoopback::WriteString(const std::string& text) {
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Open only reports the plug state, and Close does nothing, so only Plug, Unplug and the unplug
// knob change whether the link is open.
bool FramedLoopback::Open() { return IsOpen(); }
void FramedLoopback::Close() {}
std::string FramedLoopback::Name() { return "SIM"; }

void FramedLoopback::Plug() {
    std::lock_guard<std::mutex> lock(plugMutex_);
    plugged_ = true;
}

// Queued output is discarded so that a later Plug does not deliver answers from before the unplug.
void FramedLoopback::Unplug() {
    {
        std::lock_guard<std::mutex> lock(plugMutex_);
        plugged_ = false;
    }
    delivery_->Clear();
}

// ---- UnframedLoopback ----

UnframedLoopback::UnframedLoopback(ModuleSimulator& module) : module_(module) {
    // With no tick and no interval, Run never ticks, so the module's periodic log and status work
    // is not run by this link.
    delivery_ = std::make_unique<detail::DeliveryThread>(
        [this](const std::vector<std::uint8_t>& bytes) {
            {
                std::lock_guard<std::mutex> lock(plugMutex_);
                if (!plugged_) return;
            }
            Connection::OnReceive(bytes.data(), bytes.size());
        },
        nullptr, nullptr);
    // The reply goes as one piece and is cut only when chunking is on; the corrupt knob does not
    // apply here.
    module_.SetSink([this](Channel channel, const std::string& bytes, const OutputOptions& options) {
        // A data call has no status or log channel.
        if (channel != Channel::Command) return;
        std::lock_guard<std::mutex> lock(outMutex_);
        const auto due = std::chrono::steady_clock::now() + options.latency;
        std::vector<std::vector<std::uint8_t>> pieces{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
        for (auto& piece : chunker_.Cut(std::move(pieces), options.chunkSize, options.randomChunks))
            delivery_->Post(std::move(piece), due);
    });
}

UnframedLoopback::~UnframedLoopback() { Stop(); }

void UnframedLoopback::Stop() {
    module_.SetSink(nullptr);
    delivery_->Stop();
}

bool UnframedLoopback::IsOpen() {
    std::lock_guard<std::mutex> lock(plugMutex_);
    return plugged_;
}

// Bytes go straight to the module's line parser and no reports are counted, so the unplug knob has
// no effect on this link.
void UnframedLoopback::Write(const std::uint8_t* data, std::size_t length) {
    {
        std::lock_guard<std::mutex> lock(plugMutex_);
        if (!plugged_) return;
    }
    module_.ReceiveCommandBytes(data, length);
}

void UnframedLoopback::WriteString(const std::string& text) {
    Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool UnframedLoopback::Open() { return IsOpen(); }
void UnframedLoopback::Close() {}
std::string UnframedLoopback::Name() { return "SIM"; }

void UnframedLoopback::Plug() {
    std::lock_guard<std::mutex> lock(plugMutex_);
    plugged_ = true;
}

// As on the USB link, pending output is dropped so it cannot arrive after a later Plug.
void UnframedLoopback::Unplug() {
    {
        std::lock_guard<std::mutex> lock(plugMutex_);
        plugged_ = false;
    }
    delivery_->Clear();
}

}  // namespace varnex::sim
