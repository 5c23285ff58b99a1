/*
 * Sums squared samples into 80-sample hops and, as each hop completes, judges the last five
 * together as one sliding window. A long enough run of loud windows queues a ringing change, and
 * the first quiet window after it queues the end. Changes wait in the queue until poll() takes
 * them.
 */
#include "quirofone/dsp/ring_burst_detector.h"

#include "quirofone/dsp/level.h"
#include "quirofone/dsp/sample_rate.h"

namespace quirofone::dsp {

RingBurstDetector::RingBurstDetector(double levelDbm0)
    : threshold_(dbm0ToMeanSquare(levelDbm0)) {}

void RingBurstDetector::reset() {
    *this = RingBurstDetector(meanSquareToDbm0(threshold_));
}

void RingBurstDetector::feed(std::span<const std::int16_t> samples) {
    for (const std::int16_t s : samples) {
        const double v = s;
        hopSum_ += v * v;
        ++time_;
        if (++inHop_ == kHop)
            endOfHop();
    }
}

void RingBurstDetector::endOfHop() {
    hops_[hopIndex_] = hopSum_;
    hopIndex_ = (hopIndex_ + 1) % hops_.size();
    hopSum_ = 0.0;
    inHop_ = 0;
    if (++hopsSeen_ < hops_.size())
        return;
    double sum = 0.0;
    for (const double h : hops_)
        sum += h;
    const bool loud = sum / static_cast<double>(kHop * hops_.size()) >= threshold_;
    // A window is judged at its end, so the burst began 400 samples earlier: first loud at time
    // 400, it starts at 0 and rings at 3200.
    if (loud && !loud_)
        burstStart_ = time_ - kHop * hops_.size();
    loud_ = loud;
    if (loud && !ringing_ && time_ - burstStart_ >= samplesFromMs(kMinBurstMs)) {
        ringing_ = true;
        changes_.push({time_, true});
    } else if (!loud && ringing_) {
        ringing_ = false;
        changes_.push({time_, false});
    }
}

bool RingBurstDetector::poll(Change& change) {
    return changes_.pop(change);
}

} // namespace quirofone::dsp
