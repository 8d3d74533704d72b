#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <vector>

namespace orvanic {

enum class FrameDirection { Sent, Received };

struct MonitoredFrame {
    std::chrono::system_clock::time_point time;
    FrameDirection direction = FrameDirection::Sent;
    std::vector<std::uint8_t> bytes;
};

// The last frames of a link, for a window that shows the exchange as it
// goes. The exchange thread only copies the bytes in under a short lock;
// whoever watches takes them out in batches and does the formatting. While
// nobody watches, record() costs one relaxed load.
class FrameMonitor {
public:
    static constexpr std::size_t kDefaultCapacity = 2000;

    explicit FrameMonitor(std::size_t capacity = kDefaultCapacity);

    // Recording starts empty and stops with whatever was not taken dropped.
    void start();
    void stop();
    bool watching() const { return m_watching.load(std::memory_order_relaxed); }

    void record(FrameDirection direction, std::span<const std::uint8_t> bytes)
    {
        if (watching())
            push(direction, bytes);
    }

    struct Batch {
        std::deque<MonitoredFrame> frames;  // oldest first
        std::uint64_t dropped = 0;          // lost before these, as the buffer was full
    };
    // Everything recorded since the last take.
    Batch take();

private:
    void push(FrameDirection direction, std::span<const std::uint8_t> bytes);

    const std::size_t m_capacity;
    std::atomic<bool> m_watching{false};
    std::mutex m_mutex;
    std::deque<MonitoredFrame> m_frames;
    std::uint64_t m_dropped = 0;
};

}  // namespace orvanic
