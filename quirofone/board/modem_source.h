#pragma once

#include "quirofone/board/clock.h"
#include "quirofone/board/line_source.h"
#include "quirofone/board/modem_protocol.h"
#include "quirofone/board/source_type.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class QSerialPort;

namespace quirofone::board {

struct ModemSettings {
    QString device;     // absolute
    int deviceLine = 0; // where the configuration names it, for start errors
    int speed = 115200;
    QStringList init{QStringLiteral("ATZ"), QStringLiteral("AT+VCID=1")};
};

// A caller-ID modem on a serial port: it hears the line itself and reports rings and callers as
// text, which become the port's events; its audio is silence. Its serial port is polled, never
// waited on, at each block the board pulls, and its timeouts run on the board's clock, except
// at the start: the init is sent and answered there, so that a modem that will not do caller
// ID fails the start. A device that goes away is reported lost, tried again every
// kReopenMs, and set up with the same commands when it is back.
class ModemSource final : public LineSource {
public:
    static constexpr std::int64_t kAnswerMs = 2000; // an init command unanswered this long fails
    static constexpr std::int64_t kReopenMs = 1000;

    // `source=modem`: its keys, and how its section becomes a modem.
    static const SourceType& type();

    ModemSource(ModemSettings settings, std::shared_ptr<Clock> clock);
    ~ModemSource() override;

    std::optional<SourceError> open() override;
    std::size_t read(std::span<std::int16_t> out, LineState& state) override;
    // Off hook with ATH1, on hook with ATH0; the modem's answer is not waited for.
    void setOffHook(bool offHook) override;
    bool poll(LineReport& report) override;

private:
    enum class State { Running, Initialising, Lost };

    bool openDevice(QString& why);
    void send(const QString& command);
    void pump();
    bool hungUp() const;
    void lose();
    void initialise(const QByteArray& bytes, std::int64_t nowMs);

    ModemSettings settings_;
    std::shared_ptr<Clock> clock_;
    std::unique_ptr<QSerialPort> serial_;
    State state_ = State::Lost;
    std::optional<ModemInit> init_;
    QByteArray initLine_;
    std::int64_t deadlineMs_ = 0; // the pending command's answer, or the next reopen
    std::int64_t pumpedAtMs_ = -1;
    ModemReportParser reports_;
    LineReportQueue pending_; // in the order they happened
    bool offHook_ = false;
};

} // namespace quirofone::board
