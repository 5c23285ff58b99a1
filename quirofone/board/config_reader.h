#pragma once

#include "quirofone/board/board_config.h"

#include <QString>

#include <optional>

namespace quirofone::board {

// What is wrong with a configuration, and where.
struct ConfigError {
    QString file;
    int line = 0; // 0: the file as a whole
    QString what;
    // "<file>, linha <n>: <what>", or "<file>: <what>" for the whole file; with the file's
    // name only, without its folder, when `nameOnly`.
    QString describe(bool nameOnly = false) const;
};

// The board's configuration file, quirofone.ini, in the board's configuration folder.
//
//   [board]
//   ports=4                      ; 1 to 64
//
//   [callers]                    ; the exchange's callers; the built-in list when absent
//   1=11987654321 José da Silva  ; number, a blank, the name (may be left out)
//   2=- Maria                    ; "-": the number is withheld
//
//   [port1]                      ; ports without a section get a simulated exchange
//   source=exchange              ; exchange | recording | idle
//   signalling=dtmf,mf,bell202,v23 ; taken in turn; also bell202_sdmf
//   interval_min=20              ; seconds from call start to call start, drawn uniformly
//   interval_max=40
//   first_call=5                 ; seconds to the first call (else drawn as above)
//   seed=1                       ; the calls' sequence (default: the port number)
//   noise=-50                    ; dBm0
//   level=-10                    ; caller-ID level, dBm0
//   twist=0                      ; tone caller ID: high tone minus low tone, dB
//   rings=5                      ; an unanswered call stops after these
//   ring_on=1000                 ; ring cadence, ms
//   ring_off=4000
//   talk=60                      ; seconds until an answered caller hangs up
//   tone_cid=before_ring         ; before_ring | after_first_ring
//   fsk_cid=after_first_ring
//
//   [port2]
//   source=recording
//   file=chamada.wav             ; relative to the configuration folder
//   loop=true
//   rings=2                      ; rings in each pass (default none)
//   ring_start=1.5               ; seconds into the pass
//   ring_on=1000
//   ring_off=4000
//
// Keys are checked strictly: an unknown section or key, a key that does not belong to the
// port's source, a repeated one or a value out of range is an error on its line.
class ConfigReader {
public:
    static constexpr const char* kFileName = "quirofone.ini";
    static constexpr int kMaxPorts = 64;

    // The stored configuration path when it names an existing folder, else
    // $XDG_CONFIG_HOME/quirofone.
    static QString configFolder(const QString& configPath);
    // Longer files are refused: far more than any board needs.
    static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

    // The folder's quirofone.ini; the embedded default when there is none. A file that is there
    // but cannot be read is an error, never the default: a link to nowhere, a loop of links, a
    // folder that cannot be entered, a FIFO or device, a file over kMaxFileBytes.
    static std::optional<BoardConfig> read(const QString& folder, ConfigError& error);
};

} // namespace quirofone::board
