#include "quirofone/board/bounded_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quirofone::board {
namespace {

std::vector<int> contents(const BoundedHistory<int>& h) {
    return {h.begin(), h.end()};
}

// Before, at and past the room, and once round it more than once: the latest items in order,
// by index and by iteration alike, and the newest one writable in place.
TEST(BoundedHistory, KeepsTheLatestInOrder) {
    constexpr std::size_t kRoom = 3;
    for (const int pushed : {0, 1, 3, 4, 5, 7, 9}) {
        BoundedHistory<int> h(kRoom);
        for (int i = 0; i < pushed; ++i)
            h.push(i);
        std::vector<int> want;
        for (int i = std::max(0, pushed - static_cast<int>(kRoom)); i < pushed; ++i)
            want.push_back(i);
        EXPECT_EQ(contents(h), want) << pushed << " pushed";
        ASSERT_EQ(h.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_EQ(h[i], want[i]) << pushed << " pushed, item " << i;
        if (h.empty())
            continue;
        EXPECT_EQ(h.front(), want.front());
        h.back() = -1;
        EXPECT_EQ(h[h.size() - 1], -1);
    }
}

} // namespace
} // namespace quirofone::board
