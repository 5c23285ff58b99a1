// One FSK caller-ID receiver (the tone-type bit of the settings picks V.23, else Bell 202) on
// any audio and carrier threshold: what it reports is a caller ID or an indication that is what
// its bytes say, or a fault with nothing taken, within the audio given, and does not depend on
// the blocks the audio came in.

#include "fuzz/support/block_size_oracle.h"

#include "quirofone/dsp/fsk_caller_id_receiver.h"

#include <tuple>

using namespace quirofone::dsp;
using bina::fuzz::check;

namespace {

struct Listener {
    explicit Listener(const CallerIdReceiverSettings& s)
        : rx(s.toneSignalling == Signalling::Mf ? Signalling::V23 : Signalling::Bell202,
             s.fskMinLevelDbm0) {}
    // A receiver has no settings to change as it runs, and no ring.
    void apply(const CallerIdReceiverSettings&) {}
    void ring(bool) {}
    void feed(std::span<const std::int16_t> x) { rx.feed(x); }
    void drain() {
        FskMessageResult r;
        while (rx.poll(r)) {
            check(r.sample <= rx.sampleTime(), "a message after the audio given");
            check(r.rawSize <= r.raw.size(), "more message bytes than there is room for");
            check(r.signalling == rx.standard() ||
                      (r.signalling == Signalling::Ntt && rx.standard() == Signalling::V23),
                  "a message of another modem");
            const std::span<const std::uint8_t> raw(r.raw.data(), r.rawSize);
            if (r.error != MessageError::None) {
                CallerId none;
                none.signalling = r.signalling;
                MessageWaiting noIndication;
                noIndication.signalling = r.signalling;
                check(r.callerId == none && r.messageWaiting == noIndication,
                      "a malformed message with part of what it carried");
            } else if (r.type == MessageType::MessageWaiting) {
                MessageWaiting again;
                again.signalling = r.signalling;
                check(parseMessageWaiting(raw, again) == MessageError::None &&
                          again == r.messageWaiting,
                      "an indication that is not what its bytes say");
            } else {
                CallerId again;
                again.signalling = r.signalling;
                const MessageError e = r.signalling == Signalling::Ntt
                                           ? parseNttMessage(raw, again)
                                           : parseCallerIdMessage(raw, again);
                check(e == MessageError::None && again == r.callerId,
                      "a caller ID that is not what its bytes say");
            }
            events.emplace_back(r.error, r.type, r.callerId, r.messageWaiting, r.signalling,
                                r.sample, r.rawSize, r.raw);
        }
    }
    // Four results: far more than one block of the oracle's can end.
    bool complete() const { return true; }

    FskCallerIdReceiver rx;
    std::vector<
        std::tuple<MessageError, MessageType, CallerId, MessageWaiting, Signalling, std::uint64_t,
                   std::size_t, std::array<std::uint8_t, kMaxFskMessageBytes>>>
        events;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bina::fuzz::checkBlockSizeIndependence<Listener>(data, size, 512);
    return 0;
}
