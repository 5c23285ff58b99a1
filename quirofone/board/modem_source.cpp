/*
 * Runs a modem on a serial port as a line source whose audio is silence. open() blocks until the
 * setup is answered; after that read() pumps the port, and state_ goes from Running to Lost on a
 * failure, to Initialising once the port reopens, and back to Running when the setup is accepted.
 * One deadline serves both waits, since a source is never in both at once. Losses, returns and
 * parsed reports share one queue, which poll() empties.
 */
#include "quirofone/board/modem_source.h"

#include "quirofone/board/source_keys.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <poll.h>

#include <algorithm>

namespace quirofone::board {

const SourceType& ModemSource::type() {
    using S = ModemSettings;
    static const SourceDefinition<S> type({
        "modem",
        "a caller-ID modem on a serial port, which hears the line itself and reports rings and "
        "callers as text (formatted, or the whole message in hex); its audio is silence",
        {
            keys::path<S>("device", &S::device, &S::deviceLine,
                          "the modem's serial device, such as /dev/ttyACM0"),
            keys::integer<S>("speed", &S::speed, 300, 4000000, "serial speed, bit/s"),
            keys::words<S>("init", &S::init, "AT commands separated by blanks",
                           "sent in order at each start, each waiting for OK; a caller-ID "
                           "command refused with ERROR is replaced by AT#CID, AT%CCID and "
                           "AT+CID with the same mode in turn"),
        },
        [](const S& s, const StartContext& context) {
            return std::make_unique<ModemSource>(s, context.clock);
        },
    });
    return type;
}

ModemSource::ModemSource(ModemSettings settings, std::shared_ptr<Clock> clock)
    : settings_(std::move(settings))
    , clock_(std::move(clock)) {}

ModemSource::~ModemSource() = default;

// On failure serial_ is left null and `why` holds the port's own message. On success the port is
// open, but the modem is not yet set up.
bool ModemSource::openDevice(QString& why) {
    serial_ = std::make_unique<QSerialPort>();
    serial_->setPortName(settings_.device);
    serial_->setBaudRate(settings_.speed);
    serial_->setDataBits(QSerialPort::Data8);
    serial_->setParity(QSerialPort::NoParity);
    serial_->setStopBits(QSerialPort::OneStop);
    serial_->setFlowControl(QSerialPort::NoFlowControl);
    if (!serial_->open(QIODevice::ReadWrite)) {
        why = serial_->errorString();
        serial_.reset();
        return false;
    }
    // What the modem said before we came is no answer to us.
    serial_->clear();
    return true;
}

// Needs an open port. The carriage return ends an AT command, and flush() hands the bytes to the
// system at once, with no event loop needed.
void ModemSource::send(const QString& command) {
    serial_->write(command.toLatin1() + '\r');
    serial_->flush();
}

std::optional<SourceError> ModemSource::open() {
    auto fail = [this](ResultCode code, QString what) {
        // Closes the port; state_ is still Lost at this point, as only a completed setup changes
        // it.
        serial_.reset();
        return SourceError{code, settings_.deviceLine, std::move(what)};
    };
    QString why;
    if (!openDevice(why))
        return fail(
            ResultCode::SourceError,
            QStringLiteral("não foi possível abrir o modem '%1': %2").arg(settings_.device, why));
    // The start waits for the modem's answers, in real time: it must know whether the modem does
    // caller ID before it says it started.
    ModemInit init(settings_.init, settings_.device);
    send(init.command());
    // Counts from the sending of a command, so echoes and other chatter do not extend the wait.
    QDeadlineTimer deadline(kAnswerMs);
    // Lives outside the loop because an answer may arrive in pieces, such as O in one read and K
    // in the next.
    QByteArray line;
    for (;;) {
        if (!serial_->waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            if (deadline.hasExpired() || serial_->error() == QSerialPort::TimeoutError)
                return fail(ResultCode::SourceError, init.silence());
            return fail(ResultCode::SourceError,
                        QStringLiteral("o modem em '%1' deixou de responder: %2")
                            .arg(settings_.device, serial_->errorString()));
        }
        for (char c : serial_->readAll()) {
            if (c != '\r' && c != '\n') {
                line += c;
                continue;
            }
            const auto step = init.answer(line);
            line.clear();
            if (step == ModemInit::Step::Failed)
                return fail(init.failureCode(), init.failure());
            if (step == ModemInit::Step::Done) {
                // Keeps the commands that worked: if AT+VCID=1 was refused and AT#CID=1 accepted,
                // a later setup sends AT#CID=1 directly.
                settings_.init = init.accepted();
                state_ = State::Running;
                return std::nullopt;
            }
            if (step == ModemInit::Step::Send) {
                send(init.command());
                deadline.setRemainingTime(kAnswerMs);
            }
        }
    }
}

// The zero timeout makes this return at once. The system reports hang-up and error flags whether
// or not they are asked for, so a silent line with the device gone is still noticed.
bool ModemSource::hungUp() const {
    pollfd p{static_cast<int>(serial_->handle()), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void ModemSource::lose() {
    // Reported from Running only. A setup that fails after a reopen comes here too, and would
    // otherwise repeat the message at each attempt.
    if (state_ == State::Running)
        pending_.push(LineReport{LineReport::Kind::Lost,
                                 {},
                                 QStringLiteral("modem '%1' perdido; nova tentativa a cada segundo")
                                     .arg(settings_.device)});
    state_ = State::Lost;
    serial_.reset();
    init_.reset();
    // Half a report from before the loss must not be joined to text that comes after the return.
    reports_.reset();
    deadlineMs_ = clock_->nowMs() + kReopenMs;
}

void ModemSource::initialise(const QByteArray& bytes, std::int64_t nowMs) {
    for (char c : bytes) {
        if (c != '\r' && c != '\n') {
            initLine_ += c;
            continue;
        }
        const auto step = init_->answer(initLine_);
        initLine_.clear();
        // Unlike at the start, a refusal here is not final: the port is closed and the whole setup
        // is tried again after kReopenMs. lose() destroys init_, so the loop must stop.
        if (step == ModemInit::Step::Failed) {
            lose();
            return;
        }
        if (step == ModemInit::Step::Done) {
            init_.reset();
            state_ = State::Running;
            pending_.push(LineReport{
                LineReport::Kind::Restored,
                {},
                QStringLiteral("modem '%1' de volta e configurado").arg(settings_.device)});
            // While the modem was away setOffHook() only recorded the wish, so the hook state is
            // applied now. The answer goes to the report parser, which ignores it.
            if (offHook_)
                send(QStringLiteral("ATH1"));
            return;
        }
        if (step == ModemInit::Step::Send) {
            send(init_->command());
            deadlineMs_ = nowMs + kAnswerMs;
        }
    }
}

void ModemSource::pump() {
    const std::int64_t now = clock_->nowMs();
    // Blocks read at the same clock time share one poll of the port. pumpedAtMs_ starts at -1 so
    // that time 0 is polled too.
    if (now == pumpedAtMs_)
        return;
    pumpedAtMs_ = now;
    if (state_ == State::Lost) {
        if (now < deadlineMs_)
            return;
        if (QString why; !openDevice(why)) {
            deadlineMs_ = now + kReopenMs;
            return;
        }
        state_ = State::Initialising;
        init_.emplace(settings_.init, settings_.device);
        initLine_.clear();
        send(init_->command());
        // A modem lost at 5000 is reopened at 6000 at the earliest, and its first answer is then
        // due by 8000.
        deadlineMs_ = now + kAnswerMs;
        return;
    }
    // Here the state is Running or Initialising, so serial_ is set. The zero wait takes in bytes
    // that have arrived, without an event loop.
    serial_->waitForReadyRead(0);
    const QByteArray bytes = serial_->readAll();
    // A poll that found nothing is a time-out, not a fault; a device that went away hangs up.
    const auto error = serial_->error();
    if ((error != QSerialPort::NoError && error != QSerialPort::TimeoutError) || hungUp()) {
        lose();
        return;
    }
    serial_->clearError();
    if (state_ == State::Initialising) {
        initialise(bytes, now);
        // Tested after the bytes are handled, so an answer read right at the deadline still
        // counts. The state is checked again because initialise() may have finished or lost the
        // modem.
        if (state_ == State::Initialising && now >= deadlineMs_)
            lose();
        return;
    }
    // Fed even when empty, since feed() also passes the time on: a report whose last field came at
    // 3000 ends at the first pump from 4000 on.
    reports_.feed(bytes, now);
    for (LineReport report; reports_.poll(report);)
        pending_.push(std::move(report));
}

std::size_t ModemSource::read(std::span<std::int16_t> out, LineState& state) {
    pump();
    // The block is filled in full even while the modem is lost, so the port keeps its pace.
    std::fill(out.begin(), out.end(), std::int16_t{0});
    // A modem that took the line is on the call for as long as it holds it; its loss is a
    // report of its own.
    state = LineState{false, offHook_};
    return out.size();
}

// Remembered in any state, but sent only when Running: during setup, its OK could be taken for the
// answer to a setup command.
void ModemSource::setOffHook(bool offHook) {
    offHook_ = offHook;
    if (state_ == State::Running)
        send(offHook ? QStringLiteral("ATH1") : QStringLiteral("ATH0"));
}

bool ModemSource::poll(LineReport& report) {
    return pending_.poll(report);
}

} // namespace quirofone::board
