/*
 * Builds caller-ID and message-waiting bytes and renders them, or strings of digits, as audio
 * samples. Messages are laid out by Builder with spandsp's field writer; the result goes to adsiTx
 * as it is, or through withChecksum first when it is meant for fskTx, which sends the bytes
 * unchanged. Most spandsp senders follow one pattern: create a transmitter, queue the content,
 * drain it until it runs dry, free it. The last two functions use the project's own generators
 * instead.
 */
#include "signals.h"

#include "spandsp_symbols.h"

#include "quirofone/dsp/sample_rate.h"

#include "tests/support/spandsp_fsk_sender.h"

#include <spandsp.h>

#include <cmath>

namespace fidelity {

using namespace quirofone::dsp;

namespace {

const uint8_t* bytes(std::string_view s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

// adsi_add_field only needs a transmitter for its standard's field layout.
struct Builder {
    Builder()
        : tx(adsi_tx_init(nullptr, ADSI_STANDARD_CLASS)) {}
    ~Builder() { adsi_tx_free(tx); }
    // The destructor frees tx, so a copy would free it twice.
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    // A length of -1 starts a new message: the type goes in as the message type, and len then
    // counts the two header bytes. It must come before field().
    void header(uint8_t type) { len = adsi_add_field(tx, msg, -1, type, nullptr, 0); }
    void field(uint8_t type, std::string_view body) {
        len = adsi_add_field(tx, msg, len, type, bytes(body), static_cast<int>(body.size()));
    }
    // adsi_tx_put_message fills in the length byte; fsk_tx needs it here.
    Bytes done() {
        // The length byte leaves out the two header bytes: an 8-character date and a 10-digit
        // number in SDMF make len 20 and this byte 18.
        msg[1] = static_cast<uint8_t>(len - 2);
        return Bytes(msg, msg + len);
    }
    adsi_tx_state_t* tx;
    uint8_t msg[256];
    int len = 0;
};

// Collects blocks until generate returns 0, so the transmitter needs a finite message queued
// first. A short final block adds just the n samples it holds.
Samples drain(auto&& generate) {
    Samples out;
    int16_t buf[160];
    while (const int n = generate(buf, 160))
        out.insert(out.end(), buf, buf + n);
    return out;
}

} // namespace

Bytes callerIdMessage(bool mdmf, std::string_view dateTime, std::string_view number,
                      std::string_view name) {
    Builder b;
    if (mdmf) {
        b.header(CLASS_MDMF_CALLERID);
        b.field(MCLASS_DATETIME, dateTime);
        b.field(MCLASS_CALLER_NUMBER, number);
        // With no name the field is left out altogether, not sent with length zero.
        if (!name.empty())
            b.field(MCLASS_CALLER_NAME, name);
    } else {
        // SDMF has one body: the date and time, then the number.
        b.header(CLASS_SDMF_CALLERID);
        // Field type 0 makes adsi_add_field append the body bare, with no type or length bytes of
        // its own.
        b.field(0, std::string(dateTime) + std::string(number));
    }
    return b.done();
}

Bytes messageWaitingMessage(bool mdmf, bool on, std::string_view dateTime) {
    Builder b;
    if (mdmf) {
        b.header(CLASS_MDMF_MSG_WAITING);
        b.field(MCLASS_DATETIME, dateTime);
        // The explicit length is needed for the off value: read as a C string, a lone zero byte
        // would be empty and the field would have no body.
        b.field(MCLASS_VISUAL_INDICATOR, on ? "\xff" : std::string_view("\0", 1));
    } else {
        b.header(CLASS_SDMF_MSG_WAITING);
        // This form carries no date, so dateTime goes unused here.
        b.field(0, on ? "BBB" : "ooo");
    }
    return b.done();
}

Bytes withChecksum(Bytes message) {
    unsigned sum = 0;
    for (const std::uint8_t b : message)
        sum += b;
    // The cast keeps the low eight bits: for 04 01 31 the sum is 0x36 and 0xCA is appended, which
    // brings the total to 0x100, zero in the low byte.
    message.push_back(static_cast<std::uint8_t>(-sum));
    return message;
}

Samples adsiTx(int standard, const Bytes& message) {
    adsi_tx_state_t* tx = adsi_tx_init(nullptr, standard);
    adsi_tx_put_message(tx, message.data(), static_cast<int>(message.size()));
    Samples out = drain([&](int16_t* p, int n) { return adsi_tx(tx, p, n); });
    adsi_tx_free(tx);
    return out;
}

// Builder is tied to the CLASS layout, so the fields are added here through a transmitter set to
// JCLIP, which then also sends them.
Samples jclipTx(std::string_view number) {
    adsi_tx_state_t* tx = adsi_tx_init(nullptr, ADSI_STANDARD_JCLIP);
    uint8_t msg[256];
    int len = adsi_add_field(tx, msg, -1, JCLIP_MDMF_CALLERID, nullptr, 0);
    len = adsi_add_field(tx, msg, len, JCLIP_CALLER_NUMBER, bytes(number),
                         static_cast<int>(number.size()));
    adsi_tx_put_message(tx, msg, len);
    Samples out = drain([&](int16_t* p, int n) { return adsi_tx(tx, p, n); });
    adsi_tx_free(tx);
    return out;
}

Samples fskTx(FskModem modem, const Bytes& message, double levelDbm0, double rateError) {
    const bool bell = modem == FskModem::Bell202;
    bina::spandsp_fsk::Sender sender;
    sender.spaceHz = bell ? 2200 : 2100;
    sender.markHz = bell ? 1200 : 1300;
    // Only the bit rate moves: a rateError of 0.02 gives 1224 baud, with mark and space unchanged.
    sender.baud = 1200 * (1.0 + rateError);
    sender.levelDbm0 = levelDbm0;
    return bina::spandsp_fsk::send(message, sender);
}

Samples dtmfTx(std::string_view digits, int levelDbm0, int twistDb, int onMs, int offMs) {
    dtmf_tx_state_t* tx = dtmf_tx_init(nullptr);
    dtmf_tx_set_level(tx, levelDbm0, twistDb);
    dtmf_tx_set_timing(tx, onMs, offMs);
    // A string_view need not end in a zero, hence the copy; it lives until the call returns.
    dtmf_tx_put(tx, std::string(digits).c_str(), static_cast<int>(digits.size()));
    Samples out = drain([&](int16_t* p, int n) { return dtmf_tx(tx, p, n); });
    dtmf_tx_free(tx);
    return out;
}

Samples r2Tx(std::string_view digits, int onMs, int offMs) {
    // The 1 selects the forward tone set.
    r2_mf_tx_state_t* tx = r2_mf_tx_init(nullptr, 1);
    // This transmitter keeps sounding its current digit for as long as it is asked, so the buffer
    // lengths set the timing. Both are overwritten for each digit.
    Samples out, on(quirofone::dsp::samplesFromMs(onMs)), off(quirofone::dsp::samplesFromMs(offMs));
    for (const char d : digits) {
        r2_mf_tx_put(tx, toSpandspR2(d));
        r2_mf_tx(tx, on.data(), static_cast<int>(on.size()));
        append(out, on);
        // Digit 0 switches the tones off for the gap.
        r2_mf_tx_put(tx, 0);
        r2_mf_tx(tx, off.data(), static_cast<int>(off.size()));
        append(out, off);
    }
    r2_mf_tx_free(tx);
    return out;
}

Samples r1Tx(std::string_view digits) {
    bell_mf_tx_state_t* tx = bell_mf_tx_init(nullptr);
    bell_mf_tx_put(tx, std::string(digits).c_str(), static_cast<int>(digits.size()));
    Samples out = drain([&](int16_t* p, int n) { return bell_mf_tx(tx, p, n); });
    bell_mf_tx_free(tx);
    return out;
}

Samples ourCallerId(std::string_view number, std::string_view name, SignalKind kind,
                    const CallerIdSignalOptions& options) {
    return CallerIdSignal::render(number, name, kind, options);
}

Samples ourDigits(std::string_view digits, const DigitToneOptions& options, Signalling tones) {
    DigitGenerator g(tones);
    g.setOptions(options);
    g.queue(digits);
    // Sized after queueing, since the count depends on what is queued, then cut to what generate
    // really wrote.
    Samples out(g.remainingSamples());
    out.resize(g.generate(out));
    return out;
}

} // namespace fidelity
