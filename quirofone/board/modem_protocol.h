#pragma once

// What a caller-ID modem says and how it is set up, apart from the serial port: the init
// commands with their fallbacks, and the reports read from its output.

#include "quirofone/board/line_source.h"
#include "quirofone/board/result_code.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace quirofone::board {

// The init commands sent in order, each answered OK before the next. A caller-ID command the
// modem refuses with ERROR is replaced by the other common ones in turn, with the same mode:
// AT+VCID=1 by AT#CID=1, AT%CCID=1, AT+CID=1.
class ModemInit {
public:
    enum class Step {
        Wait,   // nothing to do: not yet an answer to the command
        Send,   // send command() now
        Done,   // every command was accepted
        Failed, // the modem refused for good: failureCode() and failure() say how
    };

    ModemInit(QStringList commands, QString device);

    const QString& command() const { return commands_[index_]; }
    // A line the modem wrote while command() was pending.
    Step answer(const QByteArray& line);
    // The commands as they were accepted (a fallback in place of the refused command), for the
    // next init of the same modem.
    const QStringList& accepted() const { return accepted_; }
    ResultCode failureCode() const { return failureCode_; }
    const QString& failure() const { return failure_; }
    // What to say when command() got no answer in time.
    QString silence() const;

private:
    QStringList commands_;
    QString device_;
    qsizetype index_ = 0;
    QStringList fallbacks_; // still to try for command(), in order
    QStringList refused_;   // caller-ID commands refused for command()
    QStringList accepted_;
    ResultCode failureCode_ = ResultCode::Ok;
    QString failure_;
};

// Reads a modem's output as it comes: RING, the formatted report of a call (DATE = MMDD,
// TIME = HHMM, NMBR = ..., NAME = ..., MESG = ...) and the unformatted one (the whole SDMF or
// MDMF message as hex digits, checked to its checksum). A formatted report ends at the next RING
// or after kQuietMs without a line. Echoed commands, result codes, garbage and overlong lines
// are ignored; a report without a number reports nothing.
class ModemReportParser {
public:
    static constexpr std::int64_t kQuietMs = 1000;
    static constexpr qsizetype kMaxLine = 1024; // longer lines are dropped whole

    void feed(const QByteArray& bytes, std::int64_t nowMs);
    // Time has moved on to nowMs.
    void advance(std::int64_t nowMs);
    bool poll(LineReport& report);
    // Forgets a report in progress and a partial line.
    void reset();

private:
    void line(const QByteArray& text, std::int64_t nowMs);
    bool field(const QByteArray& text);
    bool hexMessage(const QByteArray& text);
    void finish();

    QByteArray partial_;
    bool overlong_ = false;
    bool inReport_ = false;
    dsp::CallerId report_;
    QByteArray date_, time_;
    std::int64_t lastLineMs_ = 0;
    LineReportQueue out_;
};

} // namespace quirofone::board
