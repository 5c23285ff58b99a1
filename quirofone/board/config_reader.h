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
// The key reference, rendered by reference() from the declarations of the board's keys and of
// every kind of source (config_reference_test holds this copy to it):
//
//   [board]
//   ports=4                       ; 1 to 64: the board's ports
//
//   [callers]                     ; the exchange's callers; the built-in list when absent
//   1=11987654321 José da Silva   ; number, a blank, the name (may be left out)
//   2=- Maria                     ; "-": the number is withheld
//
//   [port1] to [port64]           ; a port's line; a port without a section has source=exchange
//   source=exchange               ; exchange | recording | audio | modem | idle: what is on the
//                                   line; then the keys of that source
//
//   source=exchange: a simulated exchange: it calls now and then, rings and sends the caller ID as
//   audio over noise
//   signalling=dtmf,mf,bell202,v23,ntt ; a list of dtmf | mf | bell202 | bell202_sdmf | v23 | ntt:
//                                   taken in turn, one a call
//   interval_min=20               ; 1 to 86400: seconds from call start to call start, drawn
//                                   uniformly
//   interval_max=40               ; 1 to 86400: at least interval_min
//   first_call=                   ; 0 to 86400: seconds to the first call; when left out, drawn as
//                                   the intervals are
//   seed=                         ; 0 to 18446744073709551615: the calls' sequence; when left out,
//                                   the port number
//   noise=-50                     ; -120 to -10: the line's noise, dBm0
//   level=-10                     ; -50 to 0: caller-ID level, dBm0: each tone of a pair, or the
//                                   FSK carrier
//   twist=0                       ; -20 to 20: tone caller ID: high tone minus low tone, dB
//   rings=5                       ; 1 to 50: an unanswered call stops after these
//   ring_on=1000                  ; 100 to 10000: ring cadence, ms
//   ring_off=4000                 ; 100 to 20000: pause between rings, ms
//   talk=60                       ; 1 to 86400: seconds until an answered caller hangs up
//   tone_cid=before_ring          ; before_ring | after_first_ring: where a DTMF or MF caller ID
//                                   goes
//   fsk_cid=after_first_ring      ; before_ring | after_first_ring: where an FSK caller ID goes
//
//   source=recording: a sound file played into the port in real time, mixed down to mono and
//   resampled to 8 kHz as it plays
//   file=                         ; required; a path: the sound file, relative to the
//                                   configuration's folder
//   loop=false                    ; true | false: played again from its start after its end
//   rings=0                       ; 0 to 1000: rings in each pass
//   ring_start=0                  ; 0 to 86400: seconds into the pass where the first ring begins
//   ring_on=1000                  ; 100 to 10000: ring cadence, ms
//   ring_off=4000                 ; 100 to 20000: pause between rings, ms
//
//   source=audio: live line audio from a sound device (a line coupler's audio output, a softphone,
//   a recorder), captured from a PulseAudio or PipeWire source, or from an ALSA PCM, and resampled
//   to 8 kHz as it comes; the window's settings apply as on any line
//   device=default                ; default, a PulseAudio or PipeWire source (pactl list short
//                                   sources), or an ALSA PCM: alsa:NAME for any PCM (arecord -L
//                                   lists them), or a name with a colon (hw:1,0,
//                                   plughw:CARD=USB,DEV=0) or sysdefault: the input device; default
//                                   is the sound server's default input, or ALSA's default PCM
//                                   where no sound server answers; an ALSA PCM is opened by the
//                                   board itself, with no server between
//   gain=0                        ; -40 to 40: dB added before detection
//   rings=audio                   ; audio | none: audio: a ring for each burst of at least 400 ms
//                                   at -3 dBm0 or more (after the gain), a level caller ID never
//                                   reaches; none: no rings
//
//   source=modem: a caller-ID modem on a serial port, which hears the line itself and reports rings
//   and callers as text (formatted, or the whole message in hex); its audio is silence
//   device=                       ; required; a path: the modem's serial device, such as
//                                   /dev/ttyACM0
//   speed=115200                  ; 300 to 4000000: serial speed, bit/s
//   init=ATZ AT+VCID=1            ; AT commands separated by blanks: sent in order at each start,
//                                   each waiting for OK; a caller-ID command refused with ERROR is
//                                   replaced by AT#CID, AT%CCID and AT+CID with the same mode in
//                                   turn
//
//   source=idle: a line with nothing on it: no calls, no audio
//
// End of the key reference.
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

    // The key reference above, rendered from the declarations of the board's keys and of every
    // kind of source.
    static QString reference();
};

} // namespace quirofone::board
