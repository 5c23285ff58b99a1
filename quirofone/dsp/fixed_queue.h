#pragma once

// The events a detector has found and not yet handed out, in a queue of fixed size: detectors
// never allocate. When it is full the oldest event makes room and is counted as dropped. With
// N = 0 the size is given when the queue is made, and its room taken then.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace quirofone::dsp::detail {

template <class T, std::size_t N> class FixedQueue {
public:
    FixedQueue() requires(N > 0) = default;
    explicit FixedQueue(std::size_t capacity) requires(N == 0)
        : items_(std::max<std::size_t>(capacity, 1)) {}

    // Taken and handed out by moving: what an event holds (texts, for some) is not copied.
    bool push(T v) {
        items_[room()] = std::move(v);
        ++size_;
        return true;
    }
    bool pop(T& v) {
        if (size_ == 0)
            return false;
        v = std::move(items_[head_]);
        head_ = (head_ + 1) % capacity();
        --size_;
        return true;
    }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return items_.size(); }
    std::uint64_t dropped() const { return dropped_; }
    void clear() { head_ = size_ = 0; }

private:
    // Where a new item goes, the oldest dropped to make room when full.
    std::size_t room() {
        if (size_ == capacity()) {
            head_ = (head_ + 1) % capacity();
            --size_;
            ++dropped_;
        }
        return (head_ + size_) % capacity();
    }

    std::conditional_t<N == 0, std::vector<T>, std::array<T, N>> items_{};
    std::size_t head_ = 0, size_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace quirofone::dsp::detail
