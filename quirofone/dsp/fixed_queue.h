#pragma once

// The events a detector has found and not yet handed out, in a queue of fixed size: detectors
// never allocate. When it is full the oldest event makes room and is counted as dropped.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quirofone::dsp::detail {

template <class T, std::size_t N> class FixedQueue {
public:
    bool push(const T& v) {
        if (size_ == N) {
            head_ = (head_ + 1) % N; // drop the oldest
            --size_;
            ++dropped_;
        }
        items_[(head_ + size_) % N] = v;
        ++size_;
        return true;
    }
    bool pop(T& v) {
        if (size_ == 0)
            return false;
        v = items_[head_];
        head_ = (head_ + 1) % N;
        --size_;
        return true;
    }
    std::size_t size() const { return size_; }
    std::uint64_t dropped() const { return dropped_; }
    void clear() { head_ = size_ = 0; }

private:
    std::array<T, N> items_{};
    std::size_t head_ = 0, size_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace quirofone::dsp::detail
