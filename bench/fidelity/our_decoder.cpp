/*
 * Plays the audio through a CallerIdReceiver block by block and gathers its events into a Decoded.
 * Each call builds a new receiver with the family's settings, so nothing carries over from one
 * recording to the next.
 */
#include "our_decoder.h"

#include <algorithm>

namespace fidelity {

using namespace quirofone::dsp;

Decoded OurDecoder::decode(const Samples& audio, const Family& family) {
    CallerIdReceiver rx(family.settings);
    Decoded out;
    CallerIdEvent e;
    auto drain = [&] {
        // One block can complete several events, so the queue is emptied before more audio goes
        // in.
        while (rx.poll(e)) {
            // No default: a new kind of event must be given its meaning here.
            switch (e.kind) {
            case CallerIdEventKind::Digit:
                out.digits += e.digit;
                break;
            case CallerIdEventKind::CallerId:
                out.callers.push_back({e.callerId.number, e.callerId.name});
                break;
            case CallerIdEventKind::MessageWaiting:
                ++out.messagesWaiting;
                break;
            case CallerIdEventKind::MalformedMessage:
                out.malformed.push_back(std::string(toString(e.signalling)) + ' ' +
                                        toString(e.error));
                break;
            // These carry no decoded content, but are listed so that the switch stays complete.
            case CallerIdEventKind::SilenceOn:
            case CallerIdEventKind::SilenceOff:
            case CallerIdEventKind::Ring:
                break;
            }
        }
    };
    // 20 ms blocks, as a board port delivers them.
    constexpr std::size_t kBlock = 160;
    const std::span<const std::int16_t> x(audio);
    for (std::size_t i = 0; i < x.size(); i += kBlock) {
        // The last block may be short: 400 samples go in as 160, 160 and 80.
        rx.feed(x.subspan(i, std::min(kBlock, x.size() - i)));
        drain();
    }
    return out;
}

} // namespace fidelity
