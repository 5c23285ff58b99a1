#pragma once

// The latest items of a stream, oldest first, in a room of fixed size. Once the room is full a
// new item takes the oldest one's place and nothing else moves: dropping the oldest from the
// front of a vector would move every item kept at each one added.

#include <cassert>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace quirofone::board {

template <class T> class BoundedHistory {
public:
    explicit BoundedHistory(std::size_t room)
        : room_(room) {
        assert(room > 0);
    }

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The room taken now rather than as items come.
    void reserve() { items_.reserve(room_); }

    void push(T item) {
        if (items_.size() < room_) {
            items_.push_back(std::move(item));
            return;
        }
        items_[oldest_] = std::move(item);
        oldest_ = oldest_ + 1 == room_ ? 0 : oldest_ + 1;
    }

    // Item i, 0 the oldest kept.
    const T& operator[](std::size_t i) const { return items_[slot(i)]; }
    T& operator[](std::size_t i) { return items_[slot(i)]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size() - 1]; }
    T& back() { return (*this)[size() - 1]; }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        const T& operator*() const { return (*history_)[i_]; }
        const T* operator->() const { return &**this; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++i_;
            return was;
        }
        friend bool operator==(const const_iterator&, const const_iterator&) = default;

    private:
        friend class BoundedHistory;
        const_iterator(const BoundedHistory* history, std::size_t i)
            : history_(history)
            , i_(i) {}
        const BoundedHistory* history_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    std::size_t slot(std::size_t i) const {
        assert(i < items_.size());
        const std::size_t s = oldest_ + i;
        return s < items_.size() ? s : s - items_.size();
    }

    std::size_t room_;
    std::vector<T> items_;
    std::size_t oldest_ = 0; // where the oldest item is, once the room is full
};

} // namespace quirofone::board
