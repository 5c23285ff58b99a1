#pragma once

// A board for the benchmarks: its configuration written into a folder of its own, started on a
// manual clock, every port monitoring with everything on (tone detection, FSK, silence, rings),
// as the window leaves a port after "Inicia Quirofone" and "Habilita detecção FSK".

#include "quirofone/board/board.h"
#include "quirofone/board/manual_clock.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace bench {

// quirofone.ini for `ports` ports, each with a simulated exchange of its own seed and the keys
// `exchangeKeys` (lines of "key=value"), or the built-in ones when empty.
QString exchangeConfig(int ports, const QString& exchangeKeys = {});

// The rates of calls a day is measured at, each by the keys its exchanges take: none, a
// night's (one every 10 to 20 min), the built-in one, a busy one (every 10 to 15 s, two rings).
struct Traffic {
    const char* name;
    const char* exchangeKeys;
};
inline constexpr Traffic kTraffic[] = {
    {"quiet", "first_call=86400\ninterval_min=86400\ninterval_max=86400"},
    {"night", "interval_min=600\ninterval_max=1200"},
    {"default", ""},
    {"busy", "interval_min=10\ninterval_max=15\nrings=2"},
};

class BenchBoard {
public:
    // On the manual clock, or on another that runs on one (the board only reads it).
    BenchBoard(const QString& config, std::shared_ptr<quirofone::board::Clock> clock);
    // Another file beside the configuration, before start().
    bool writeFile(const QString& name, const QByteArray& bytes) const;
    QString path() const { return folder_.path(); }

    // Empty when the board started, else what went wrong.
    QString start();
    quirofone::board::Board& board() { return *board_; }
    void monitorEveryPort();
    std::int64_t events() const { return events_; }

private:
    QTemporaryDir folder_;
    std::shared_ptr<quirofone::board::Board> board_;
    std::int64_t events_ = 0;
    bool written_ = false;
};

} // namespace bench
