/*
 * Turns modem text into setup steps and line reports, without touching a port. ModemInit takes one
 * answer line at a time and tells its caller whether to send, wait or stop. ModemReportParser
 * gathers bytes into lines, tries each as a ring, a field of a formatted report or a hex message,
 * and queues what it finds for poll(). It has no timer: the time comes in with feed() and
 * advance(), so one of them must keep being called for a quiet report to end.
 */
#include "quirofone/board/modem_protocol.h"

#include "quirofone/dsp/caller_id_message.h"

#include <array>
#include <cctype>
#include <span>
#include <vector>

namespace quirofone::board {

namespace {

// The common caller-ID commands, tried in this order; each takes the mode after '='.
constexpr std::array<const char*, 4> kCallerIdCommands{
    "AT+VCID=", "AT#CID=", "AT%CCID=", "AT+CID="};

// The family a caller-ID command belongs to, or -1.
int callerIdFamily(const QString& command) {
    // Letter case is ignored, but the '=' must be there: at+vcid=1 is family 0, AT+VCID? is none.
    const QString upper = command.toUpper();
    for (std::size_t i = 0; i < kCallerIdCommands.size(); ++i)
        if (upper.startsWith(QLatin1String(kCallerIdCommands[i])))
            return static_cast<int>(i);
    return -1;
}

bool isPrintable(const QByteArray& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// A caller report names the number or why it is absent, however the modem gave it.
bool namesTheCaller(const dsp::CallerId& id) {
    return !id.number.empty() || id.numberAbsence != dsp::AbsenceReason::None;
}

// The value must be exactly the one letter: P is a private caller, while PEDRO stays as text.
dsp::AbsenceReason absence(const QByteArray& value) {
    if (value == "O")
        return dsp::AbsenceReason::Unavailable;
    if (value == "P")
        return dsp::AbsenceReason::Private;
    return dsp::AbsenceReason::None;
}

} // namespace

ModemInit::ModemInit(QStringList commands, QString device)
    : commands_(std::move(commands))
    , device_(std::move(device)) {}

QString ModemInit::silence() const {
    return QStringLiteral("o modem em '%1' não respondeu a %2").arg(device_, command());
}

ModemInit::Step ModemInit::answer(const QByteArray& line) {
    const QByteArray word = line.trimmed().toUpper();
    if (word == "OK") {
        accepted_ << command();
        fallbacks_.clear();
        refused_.clear();
        // After the last command the index steps back, so that command() stays in range once Done
        // is returned.
        if (++index_ == commands_.size()) {
            --index_;
            return Step::Done;
        }
        return Step::Send;
    }
    if (word != "ERROR")
        return Step::Wait; // the echo, a blank line, something unasked for
    const int family = callerIdFamily(command());
    if (family < 0) {
        failureCode_ = ResultCode::SourceError;
        failure_ = QStringLiteral("o modem em '%1' respondeu ERROR a %2").arg(device_, command());
        return Step::Failed;
    }
    // The list is built at the first refusal only. A refused fallback is itself a caller-ID
    // command and comes back here; rebuilding the list then would never run out. With AT#CID=1
    // refused first, the order is AT+VCID=1, AT%CCID=1, AT+CID=1.
    if (refused_.isEmpty()) {
        const QString mode = command().mid(command().indexOf(u'=') + 1);
        for (std::size_t i = 0; i < kCallerIdCommands.size(); ++i)
            if (static_cast<int>(i) != family)
                fallbacks_ << QLatin1String(kCallerIdCommands[i]) + mode;
    }
    refused_ << command();
    if (fallbacks_.isEmpty()) {
        failureCode_ = ResultCode::ModemWithoutCallerId;
        failure_ =
            QStringLiteral("o modem em '%1' recusou %2")
                .arg(device_, refused_.mid(0, refused_.size() - 1).join(QStringLiteral(", ")) +
                                  QStringLiteral(" e ") + refused_.back());
        return Step::Failed;
    }
    // Replaces the refused command in place, so command() returns the fallback and accepted_
    // records it if the modem answers OK.
    commands_[index_] = fallbacks_.takeFirst();
    return Step::Send;
}

void ModemReportParser::feed(const QByteArray& bytes, std::int64_t nowMs) {
    // A report that has been quiet long enough ended before these bytes came, however late
    // they are read.
    advance(nowMs);
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            // CR LF makes an empty second line, which is skipped here. A line may be split over
            // several calls, as partial_ keeps its start.
            if (!overlong_ && !partial_.isEmpty())
                line(partial_, nowMs);
            partial_.clear();
            overlong_ = false;
        } else if (partial_.size() >= kMaxLine) {
            // Byte 1025 of a line lands here. The flag then discards the rest up to the line end,
            // so that the tail is not taken for a line of its own.
            overlong_ = true;
            partial_.clear();
        } else if (!overlong_) {
            partial_ += c;
        }
    }
    advance(nowMs);
}

void ModemReportParser::advance(std::int64_t nowMs) {
    if (inReport_ && nowMs - lastLineMs_ >= kQuietMs)
        finish();
}

bool ModemReportParser::poll(LineReport& report) {
    return out_.poll(report);
}

// Reports already queued in out_ are kept and can still be polled.
void ModemReportParser::reset() {
    partial_.clear();
    overlong_ = false;
    inReport_ = false;
    report_ = {};
    date_.clear();
    time_.clear();
}

void ModemReportParser::line(const QByteArray& raw, std::int64_t nowMs) {
    const QByteArray text = raw.trimmed();
    if (text.isEmpty() || !isPrintable(text))
        return;
    if (text.toUpper() == "RING") {
        // Closes the report in progress first, so its caller is queued before the new ring.
        finish();
        out_.push(LineReport{LineReport::Kind::Ring, {}, {}});
        return;
    }
    if (field(text)) {
        inReport_ = true;
        lastLineMs_ = nowMs;
        return;
    }
    hexMessage(text);
}

// Stores one field and pushes nothing; finish() makes the report. A repeated field overwrites the
// earlier value.
bool ModemReportParser::field(const QByteArray& text) {
    const auto equals = text.indexOf('=');
    if (equals <= 0)
        return false;
    const QByteArray key = text.left(equals).trimmed().toUpper();
    const QByteArray value = text.mid(equals + 1).trimmed();
    if (key == "DATE" || key == "TIME") {
        (key == "DATE" ? date_ : time_) = value;
    } else if (key == "NMBR") {
        report_.numberAbsence = absence(value);
        report_.number =
            report_.numberAbsence == dsp::AbsenceReason::None ? value.toStdString() : std::string();
    } else if (key == "NAME") {
        report_.nameAbsence = absence(value);
        report_.name =
            report_.nameAbsence == dsp::AbsenceReason::None ? value.toStdString() : std::string();
    } else if (key != "MESG" && key != "DDN_NMBR") {
        // MESG and DDN_NMBR are accepted with their values dropped, yet they still restart the
        // quiet time.
        return false; // an echo such as AT+VCID=1, or something else
    }
    return true;
}

bool ModemReportParser::hexMessage(const QByteArray& text) {
    QByteArray digits = text;
    digits.replace(' ', QByteArray());
    if (digits.size() < 6 || digits.size() % 2 != 0)
        return false;
    // Checked by hand because fromHex skips characters that are not hex digits, and would turn
    // ordinary text into bytes.
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    const QByteArray bytes = QByteArray::fromHex(digits);
    dsp::CallerId id;
    const auto message = std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()));
    if (dsp::parseCallerIdMessage(message, id) != dsp::MessageError::None)
        return false; // a bad checksum or a malformed message reports nothing
    if (!namesTheCaller(id))
        return false;
    // A formatted report still open goes out ahead of this one, which keeps the queue in order of
    // arrival.
    finish();
    out_.push(LineReport{LineReport::Kind::CallerId, std::move(id), {}});
    return true;
}

void ModemReportParser::finish() {
    if (inReport_ && namesTheCaller(report_)) {
        // Both parts are needed at full length: 0314 and 0926 give 03140926; otherwise dateTime
        // stays unset.
        if (date_.size() == 4 && time_.size() == 4)
            report_.dateTime = (date_ + time_).toStdString();
        report_.signalling = dsp::Signalling::Bell202;
        out_.push(LineReport{LineReport::Kind::CallerId, report_, {}});
    }
    // Cleared even when nothing was pushed, so that no field leaks into the next call's report.
    inReport_ = false;
    report_ = {};
    date_.clear();
    time_.clear();
}

} // namespace quirofone::board
