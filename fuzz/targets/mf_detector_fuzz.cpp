// The MF digit detector on any audio and settings, its frequency set included: each digit is
// one of the fifteen signals, begins before it is recognised and within the audio given, and
// the digits found do not depend on the blocks the audio came in.

#include "fuzz/support/block_size_oracle.h"
#include "fuzz/support/digit_listener.h"

#include "quirofone/dsp/mf_detector.h"

using namespace quirofone::dsp;

namespace {

struct Mf {
    static MfDetectorSettings settings(const CallerIdReceiverSettings& s) {
        MfDetectorSettings m;
        static_cast<DigitDetectorSettings&>(m) = {s.twist1Db, s.marginDb, s.silenceThresholdDbm0};
        m.frequencies = s.mfFrequencies;
        return m;
    }
    static MfDetector make(const CallerIdReceiverSettings& s) { return MfDetector(settings(s)); }
    static void apply(MfDetector& d, const CallerIdReceiverSettings& s) {
        d.setSettings(settings(s));
    }
    static constexpr std::string_view kSymbols = kMfSymbols;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bina::fuzz::checkBlockSizeIndependence<bina::fuzz::DigitListener<MfDetector, Mf>>(data, size,
                                                                                      1024);
    return 0;
}
