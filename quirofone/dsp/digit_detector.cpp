#include "quirofone/dsp/digit_detector.h"

#include "quirofone/dsp/level.h"

#include <algorithm>
#include <cmath>

namespace quirofone::dsp {

namespace {
float fromDb(double db) {
    return static_cast<float>(std::pow(10.0, db / 10.0));
}
} // namespace

double reverseTwistDb(double twist1Db) {
    return std::clamp(twist1Db - 4.0, std::min(1.0, twist1Db), twist1Db);
}

ToneLimits ToneLimits::from(const DigitDetectorSettings& settings) {
    const double twist1 = std::max(0.0, settings.twist1Db);
    ToneLimits limits;
    limits.minPower = static_cast<float>(dbm0ToMeanSquare(settings.minLevelDbm0));
    limits.normalTwist = fromDb(twist1);
    limits.reverseTwist = fromDb(reverseTwistDb(twist1));
    limits.margin = settings.marginDb > 0 ? fromDb(settings.marginDb) : 0.0f;
    return limits;
}

} // namespace quirofone::dsp
