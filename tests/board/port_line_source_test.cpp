// What a port makes of a source that plays at its own pace and reports by itself: it feeds only
// the audio that came, turns the source's rings, callers and device faults into events, and
// forgets what it half heard when the device went away.

#include "captured_warnings.h"

#include "quirofone/board/port.h"

#include "quirofone/dsp/caller_id_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

namespace quirofone::board {
namespace {

// A live source played by the test: audio that has "arrived", and reports.
class ScriptedSource final : public LineSource {
public:
    std::size_t read(std::span<std::int16_t> out, LineState& state) override {
        ++reads;
        state = LineState{};
        const std::size_t n = std::min(out.size(), audio.size());
        std::copy_n(audio.begin(), n, out.begin());
        audio.erase(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(n));
        delivered += n;
        return n;
    }
    void setOffHook(bool) override {}
    bool poll(LineReport& report) override {
        if (reports.empty())
            return false;
        report = reports.front();
        reports.pop_front();
        return true;
    }

    std::deque<std::int16_t> audio;
    std::deque<LineReport> reports;
    std::size_t delivered = 0;
    int reads = 0;
};

class PortLineSource : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<ScriptedSource>();
        source = owned.get();
        port = std::make_unique<Port>(1, std::move(owned));
        port->startMonitoring();
    }

    void arrive(const std::vector<std::int16_t>& samples) {
        source->audio.insert(source->audio.end(), samples.begin(), samples.end());
    }
    void report(LineReport::Kind kind, dsp::CallerId id = {}, QString text = {}) {
        source->reports.push_back(LineReport{kind, std::move(id), std::move(text)});
    }
    // The board's ticks: `samples` of line time asked for each.
    void ticks(int count, std::size_t samples = 160) {
        for (int i = 0; i < count; ++i)
            port->process(samples, events);
    }
    // Digits and silences left out.
    std::vector<BoardEvent::Kind> kinds() const {
        std::vector<BoardEvent::Kind> out;
        for (const auto& e : events)
            if (e.kind != BoardEvent::Kind::Digit && e.kind != BoardEvent::Kind::Silence)
                out.push_back(e.kind);
        return out;
    }

    ScriptedSource* source = nullptr;
    std::unique_ptr<Port> port;
    std::vector<BoardEvent> events;
};

dsp::CallerId caller(const char* number, const char* name) {
    dsp::CallerId id;
    id.number = number;
    id.name = name;
    id.signalling = dsp::Signalling::V23;
    id.format = dsp::MessageFormat::Mdmf;
    return id;
}

TEST_F(PortLineSource, ANothingYetFeedsNothingAndAsksOncePerTick) {
    ticks(5);
    EXPECT_EQ(source->reads, 5);
    arrive(std::vector<std::int16_t>(100, 0));
    ticks(1);
    EXPECT_EQ(source->delivered, 100u);
    // 100 came of the 160 asked: the rest is not made up by asking again within the tick.
    EXPECT_EQ(source->reads, 7);
    EXPECT_TRUE(events.empty());
}

TEST_F(PortLineSource, TonesThatArriveInPiecesAreHeardAsOneCallerId) {
    const auto signal = dsp::CallerIdSignal::render("1133334444", "", {dsp::Signalling::Dtmf});
    // Gaps with no audio between the pieces: the line time the receiver counts is only the
    // audio's own.
    for (std::size_t at = 0; at < signal.size(); at += 500) {
        arrive(std::vector<std::int16_t>(
            signal.begin() + static_cast<std::ptrdiff_t>(at),
            signal.begin() + static_cast<std::ptrdiff_t>(std::min(at + 500, signal.size()))));
        ticks(20);
    }
    arrive(std::vector<std::int16_t>(8000, 0));
    ticks(60);
    ASSERT_EQ(kinds(), (std::vector{BoardEvent::Kind::CallerId}));
    for (const auto& e : events) {
        if (e.kind == BoardEvent::Kind::CallerId) {
            EXPECT_EQ(e.text, "1133334444");
        }
    }
}

TEST_F(PortLineSource, ReportsBecomeEventsOnlyWhileMonitoring) {
    port->setFsk(true, FskFilter::Bell202Only);
    report(LineReport::Kind::Ring);
    report(LineReport::Kind::Ring);
    // A device's caller ID passes whichever standard the filter names.
    report(LineReport::Kind::CallerId, caller("5551234", "ANA"));
    ticks(1);
    ASSERT_EQ(kinds(), (std::vector{BoardEvent::Kind::Ring, BoardEvent::Kind::Ring,
                                    BoardEvent::Kind::CallerId}));
    EXPECT_EQ(events[1].value, 2);
    EXPECT_EQ(events[2].text, "5551234");
    EXPECT_EQ(events[2].name, "ANA");

    events.clear();
    port->stopMonitoring();
    report(LineReport::Kind::Ring);
    report(LineReport::Kind::Lost);
    ticks(1);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(source->reports.empty());
}

TEST_F(PortLineSource, ADevicesCallerIdNeedsFskDetection) {
    port->setFsk(false, FskFilter::Any);
    report(LineReport::Kind::CallerId, caller("5551234", "ANA"));
    ticks(1);
    EXPECT_TRUE(events.empty());
    port->setFsk(true, FskFilter::Any);
    report(LineReport::Kind::CallerId, caller("5551234", "ANA"));
    ticks(1);
    EXPECT_EQ(kinds(), (std::vector{BoardEvent::Kind::CallerId}));
}

TEST_F(PortLineSource, ALossIsLineOffAndWhatWasHalfHeardBeforeItIsForgotten) {
    const auto signal = dsp::CallerIdSignal::render("1133334444", "", {dsp::Signalling::Dtmf});
    const auto half = static_cast<std::ptrdiff_t>(signal.size() / 2);
    arrive(std::vector<std::int16_t>(signal.begin(), signal.begin() + half));
    ticks(20);
    report(LineReport::Kind::Lost);
    ticks(3);
    report(LineReport::Kind::Restored);
    ticks(1);
    arrive(std::vector<std::int16_t>(signal.begin() + half, signal.end()));
    arrive(std::vector<std::int16_t>(8000, 0));
    ticks(100);
    EXPECT_EQ(kinds(), (std::vector{BoardEvent::Kind::LineOff, BoardEvent::Kind::LineReady}));
}

TEST_F(PortLineSource, TheLossAndReturnOfADeviceAreWrittenToStandardErrorMonitoredOrNot) {
    bina::testing::CapturedWarnings warnings;
    report(LineReport::Kind::Lost, {}, QStringLiteral("modem 'x' perdido"));
    ticks(1);
    port->stopMonitoring();
    report(LineReport::Kind::Restored, {}, QStringLiteral("modem 'x' de volta"));
    ticks(1);
    EXPECT_EQ(warnings.lines(),
              QStringList({"porta 1: modem 'x' perdido", "porta 1: modem 'x' de volta"}));
}

} // namespace
} // namespace quirofone::board
