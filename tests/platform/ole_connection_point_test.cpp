/*
 * Checks the list of event sinks a connection point keeps. advise asks a sink for the point's
 * interface and hands out a cookie, sinks gives the connected ones for the caller to invoke, and
 * unadvise takes the cookie to end the connection. Sink records the ids it was invoked with, so
 * the tests can tell which events reached it.
 */
#include "platform/ole/connection_point.h"

#include <gtest/gtest.h>

namespace {

const ole::Guid kEvents = ole::Guid::fromString("{AAAAAAAA-2222-3333-4444-555555555555}");

class Sink final : public ole::IDispatch, public std::enable_shared_from_this<Sink> {
public:
    explicit Sink(ole::Guid answers)
        : answers_(answers) {}
    std::shared_ptr<ole::Unknown> queryInterface(const ole::Guid& iid) override {
        // The interface answered beyond the two basic ones is chosen per instance, which lets a
        // test build a sink that the point must refuse.
        if (iid == ole::iid::IUnknown || iid == ole::iid::IDispatch || iid == answers_)
            return shared_from_this();
        return nullptr;
    }
    ole::HResult invoke(ole::DispId id, ole::LocaleId, ole::InvokeKind,
                        std::span<const ole::Variant>, ole::Variant*, ole::ExcepInfo*) override {
        received.push_back(id);
        return ole::S_OK;
    }
    std::vector<ole::DispId> received;

private:
    ole::Guid answers_;
};

TEST(ConnectionPoint, AdviseNeedsTheConnectionInterface) {
    const auto point = std::make_shared<ole::ConnectionPoint>(kEvents);
    // A non-zero start shows that a refused advise resets the cookie to 0.
    std::uint32_t cookie = 99;
    EXPECT_EQ(point->advise(std::make_shared<Sink>(ole::iid::IPropertyNotifySink), cookie),
              ole::CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(point->advise(nullptr, cookie), ole::E_POINTER);
    EXPECT_TRUE(point->empty());
}

TEST(ConnectionPoint, AdvisedSinksAreCalledUntilUnadvised) {
    const auto point = std::make_shared<ole::ConnectionPoint>(kEvents);
    const auto a = std::make_shared<Sink>(kEvents);
    const auto b = std::make_shared<Sink>(kEvents);
    std::uint32_t cookieA = 0, cookieB = 0;
    ASSERT_EQ(point->advise(a, cookieA), ole::S_OK);
    ASSERT_EQ(point->advise(b, cookieB), ole::S_OK);
    EXPECT_NE(cookieA, 0u);
    EXPECT_NE(cookieA, cookieB);

    for (const auto& s : point->sinks<ole::IDispatch>())
        s->invoke(501, 0, ole::InvokeKind::Method, {}, nullptr, nullptr);
    EXPECT_EQ(point->unadvise(cookieA), ole::S_OK);
    for (const auto& s : point->sinks<ole::IDispatch>())
        s->invoke(502, 0, ole::InvokeKind::Method, {}, nullptr, nullptr);

    EXPECT_EQ(a->received, (std::vector<ole::DispId>{501}));
    EXPECT_EQ(b->received, (std::vector<ole::DispId>{501, 502}));
    // A cookie ends one connection: used again, it is as unknown as one never given out.
    EXPECT_EQ(point->unadvise(cookieA), ole::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->unadvise(12345), ole::CONNECT_E_NOCONNECTION);
}

TEST(ConnectionPoint, ASinkMayUnadviseWhileBeingCalled) {
    const auto point = std::make_shared<ole::ConnectionPoint>(kEvents);
    const auto a = std::make_shared<Sink>(kEvents);
    std::uint32_t cookie = 0;
    ASSERT_EQ(point->advise(a, cookie), ole::S_OK);
    // The list is taken before the loop body runs, so the sink removed by unadvise still gets this
    // call, while the point itself is already empty.
    for (const auto& s : point->sinks<ole::IDispatch>()) {
        EXPECT_EQ(point->unadvise(cookie), ole::S_OK);
        s->invoke(503, 0, ole::InvokeKind::Method, {}, nullptr, nullptr);
    }
    EXPECT_EQ(a->received, (std::vector<ole::DispId>{503}));
    EXPECT_TRUE(point->empty());
}

} // namespace
