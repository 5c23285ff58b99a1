// The DTMF digit detector on any audio and settings: each digit is a key of the keypad,
// begins before it is recognised and within the audio given, and the digits found do not
// depend on the blocks the audio came in.

#include "fuzz/support/block_size_oracle.h"
#include "fuzz/support/digit_listener.h"

#include "quirofone/dsp/dtmf_detector.h"

using namespace quirofone::dsp;

namespace {

struct Dtmf {
    static DtmfDetector make(const CallerIdReceiverSettings& s) {
        return DtmfDetector({s.twist1Db, s.marginDb, s.silenceThresholdDbm0});
    }
    static void apply(DtmfDetector& d, const CallerIdReceiverSettings& s) {
        d.setSettings({s.twist1Db, s.marginDb, s.silenceThresholdDbm0});
    }
    static constexpr std::string_view kSymbols = "0123456789*#ABCD";
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bina::fuzz::checkBlockSizeIndependence<bina::fuzz::DigitListener<DtmfDetector, Dtmf>>(
        data, size, 1024);
    return 0;
}
