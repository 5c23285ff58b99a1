/*
 * Sets up a stopped board whose time passes only when a test advances the manual clock, so minutes
 * of line traffic run without waiting. A test writes its configuration, starts the board, switches
 * ports to monitoring and runs the clock. The events raised meanwhile pile up in order for it to
 * inspect.
 */
#pragma once

#include "quirofone/board/board.h"
#include "quirofone/board/manual_clock.h"
#include "quirofone/board/simulated_exchange.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quirofone::board::testing {

// A board on a manual clock, configured from a folder of its own, that records every event.
class BoardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        board->setConfigPath(folder.path());
        // The event is stored before the test's own handler runs, so it stays on record even if
        // that handler drops the board.
        board->setEventHandler([this](const BoardEvent& e) {
            events.push_back(e);
            if (onEvent)
                onEvent(e);
        });
    }

    // The file is closed, and so flushed, when the helper returns; a start that follows reads the
    // whole text.
    void writeConfig(const QByteArray& text) {
        QFile f(QDir(folder.path()).filePath("quirofone.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    void runSeconds(double s) { clock->advance(static_cast<std::int64_t>(s * 1000)); }

    // The port's source must be a simulated one, otherwise the cast throws. Ask again after a
    // restart, which builds new ports.
    SimulatedExchange& exchange(int port) {
        return dynamic_cast<SimulatedExchange&>(board->port(port)->source());
    }

    // Port 0 selects the events of all ports.
    std::vector<BoardEvent> eventsOf(BoardEvent::Kind kind, int port = 0) const {
        std::vector<BoardEvent> out;
        for (const auto& e : events)
            if (e.kind == kind && (port == 0 || e.port == port))
                out.push_back(e);
        return out;
    }

    // Switches the port to the settings the window sends at start, with this tone type.
    void monitor(int port, dsp::Signalling tone = dsp::Signalling::Dtmf, bool fsk = false) {
        IdleSettings idle;
        idle.toneType = tone;
        ASSERT_EQ(board->setSilenceThreshold(port, -30), ResultCode::Ok);
        ASSERT_EQ(board->setTwist(port, 10, 0), ResultCode::Ok);
        ASSERT_EQ(board->setIdleSettings(port, idle), ResultCode::Ok);
        ASSERT_EQ(board->setFskDetection(port, fsk ? 1 : 0, 0), ResultCode::Ok);
        ASSERT_EQ(board->idleStart(port), ResultCode::Ok);
    }

    QTemporaryDir folder;
    // Declared ahead of the board, whose initialiser needs it.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Board> board = Board::create(clock);
    std::vector<BoardEvent> events;
    std::function<void(const BoardEvent&)> onEvent;
};

} // namespace quirofone::board::testing
