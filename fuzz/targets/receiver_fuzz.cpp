// The whole line receiver on any audio and settings, with the line's ring state and the
// settings changing as it runs: every event it reports is well formed and refers to audio it
// was given, and what it reports does not depend on the blocks the audio came in.

#include "fuzz/support/block_size_oracle.h"

#include <tuple>

using namespace quirofone::dsp;
using bina::fuzz::check;

namespace {

bool isDigitText(const std::string& s, std::string_view allowed) {
    // Empty text passes, since nothing in it is outside the set; "12A4" against the ten digits
    // stops at index 2 and fails.
    return s.find_first_not_of(allowed) == std::string::npos;
}

struct Listener {
    explicit Listener(const CallerIdReceiverSettings& s)
        : rx(s) {}
    void apply(const CallerIdReceiverSettings& s) { rx.setSettings(s); }
    void ring(bool ringing) { rx.setRingState(ringing); }
    void feed(std::span<const std::int16_t> x) { rx.feed(x); }
    void drain() {
        CallerIdEvent e;
        while (rx.poll(e)) {
            // Called once per event and in the order polled, because it advances the ring count
            // and the silence state that the next event is checked against.
            checkEvent(e);
            // The sample is part of the tuple, so two lists with the same events at different
            // times are unequal.
            events.emplace_back(e.kind, e.sample, e.digit, e.callerId, e.messageWaiting, e.error,
                                e.signalling, e.ringCount);
        }
    }
    // Once the receiver has dropped an event, the list has a gap and is no full record of the run.
    bool complete() const { return rx.droppedEvents() == 0; }

    void checkEvent(const CallerIdEvent& e) {
        check(e.sample <= rx.sampleTime(), "an event after the audio given");
        switch (e.kind) {
        case CallerIdEventKind::Digit:
            check(e.digit != '\0' &&
                      std::string_view("0123456789*#ABCD").find(e.digit) != std::string_view::npos,
                  "a digit that is no symbol");
            break;
        case CallerIdEventKind::CallerId: {
            const CallerId& id = e.callerId;
            check(id.signalling == e.signalling, "a caller ID of two signallings");
            // An FSK number may hold characters other than digits, up to 32 of them; a tone number
            // holds digits only, or is empty.
            check(id.number.size() <= 32 &&
                      (isFsk(id.signalling) || isDigitText(id.number, "0123456789")),
                  "a number that is not one");
            // One way only: an empty number without a reason passes here.
            check(id.number.empty() || id.numberAbsence == AbsenceReason::None,
                  "a number with a reason for its absence");
            // Compares two truths, so it fails both for an FSK caller ID without a format and for
            // a tone one with a format.
            check(isFsk(id.signalling) == (id.format != MessageFormat::None),
                  "a message format that is not the signalling's");
            break;
        }
        case CallerIdEventKind::MalformedMessage:
            check(e.error != MessageError::None && isFsk(e.signalling),
                  "a malformed message with no fault or of a tone signalling");
            break;
        case CallerIdEventKind::MessageWaiting:
            check(isFsk(e.signalling) && e.messageWaiting.signalling == e.signalling,
                  "an indication of a tone signalling");
            break;
        case CallerIdEventKind::Ring:
            // The first ring must carry 1; after 2, a count of 4 or a second 2 fails against the
            // expected 3.
            check(e.ringCount == ++rings, "ring counts that skip or repeat");
            break;
        case CallerIdEventKind::SilenceOn:
        case CallerIdEventKind::SilenceOff:
            // As the state starts false, a SilenceOff that comes first fails (false != false), and
            // so does a second SilenceOn in a row.
            check((e.kind == CallerIdEventKind::SilenceOn) != silent,
                  "a silence that begins twice or ends twice");
            silent = e.kind == CallerIdEventKind::SilenceOn;
            break;
        }
    }

    CallerIdReceiver rx;
    // The types stand in the order in which drain passes the fields.
    std::vector<std::tuple<CallerIdEventKind, std::uint64_t, char, CallerId, MessageWaiting,
                           MessageError, Signalling, int>>
        events;
    // Kept across calls of drain, as rings and silences continue from one block to the next.
    int rings = 0;
    bool silent = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bina::fuzz::checkBlockSizeIndependence<Listener>(data, size, 4096);
    return 0;
}
