/*
 * Turns FSK samples into caller-ID results: the demodulator hands bits to onBit, which frames them
 * into characters, onByte gathers those into a message, and finish queues a result for complete
 * and broken messages alike. A message starts only once a long mark has armed the receiver;
 * characters framed before that are dropped.
 */
#include "quirofone/dsp/fsk_caller_id_receiver.h"

namespace quirofone::dsp {

namespace {
constexpr int kMinMarkBits = 30;
constexpr int kMaxIdleBits = 30;
constexpr int kMinMarkBlocks = 2;
} // namespace

FskCallerIdReceiver::FskCallerIdReceiver(Signalling standard, double minLevelDbm0)
    : demod_(standard, minLevelDbm0) {}

void FskCallerIdReceiver::reset() {
    demod_.reset();
    bitIndex_ = -1;
    shift_ = 0;
    ones_ = 0;
    armed_ = inMessage_ = false;
    size_ = 0;
    results_.clear();
}

void FskCallerIdReceiver::feed(std::span<const std::int16_t> samples) {
    // Cut at carrier changes so a lost carrier is seen where it happens.
    std::size_t i = 0;
    while (i < samples.size()) {
        // The carrier is checked after each slice's bits are handled, so a message whose last bit
        // lies in the slice completes before a lost carrier can truncate it.
        const std::size_t n = std::min<std::size_t>(samples.size() - i, 40);
        demod_.feed(samples.subspan(i, n), [this](int bit) { onBit(bit); });
        i += n;
        if (!demod_.carrier()) {
            if (inMessage_)
                finish(MessageError::Truncated);
            armed_ = false;
            ones_ = 0;
            bitIndex_ = -1;
        }
    }
}

void FskCallerIdReceiver::onBit(int bit) {
    if (bitIndex_ < 0) {
        if (bit) {
            ++ones_;
            if (ones_ >= kMinMarkBits && demod_.markBlocks() >= kMinMarkBlocks)
                armed_ = true;
            // The count includes the last character's stop bit, so 30 ones are tolerated and the
            // 31st gives up the message.
            if (inMessage_ && ones_ > kMaxIdleBits)
                finish(MessageError::Truncated);
            return;
        }
        // Start bit.
        if (!armed_ && !inMessage_)
            ones_ = 0;
        bitIndex_ = 0;
        shift_ = 0;
        return;
    }
    if (bitIndex_ < 8) {
        // Least significant bit first: seven zeros and then a one give 0x80.
        shift_ |= static_cast<std::uint8_t>(bit << bitIndex_);
        ++bitIndex_;
        return;
    }
    // Stop bit. Within a message a missing one means the characters stopped (a carrier that
    // ends reads as zeros).
    bitIndex_ = -1;
    ones_ = bit ? 1 : 0;
    if (!bit && inMessage_) {
        finish(MessageError::Truncated);
        return;
    }
    onByte(shift_);
}

void FskCallerIdReceiver::onByte(std::uint8_t b) {
    if (!inMessage_) {
        if (!armed_)
            return;
        armed_ = false;
        inMessage_ = true;
        size_ = 0;
    }
    buf_[size_++] = b;
    // The 3 covers the type, length and checksum bytes: a length byte of 10 ends the message at 13
    // bytes.
    if (size_ >= 2 && size_ == static_cast<std::size_t>(buf_[1]) + 3)
        finish(MessageError::None);
}

void FskCallerIdReceiver::finish(MessageError error) {
    FskMessageResult r;
    r.sample = demod_.sampleTime();
    std::copy(buf_.begin(), buf_.begin() + size_, r.raw.begin());
    r.rawSize = size_;
    r.callerId.signalling = standard();
    if (error == MessageError::None)
        error = parseCallerIdMessage({buf_.data(), size_}, r.callerId);
    // A failed message reports its signalling and raw bytes but no caller fields.
    if (error != MessageError::None) {
        const auto s = r.callerId.signalling;
        r.callerId = CallerId{};
        r.callerId.signalling = s;
    }
    r.error = error;
    results_.push(r);
    inMessage_ = false;
    // The next message needs a new long mark.
    armed_ = false;
    size_ = 0;
    ones_ = 0;
}

} // namespace quirofone::dsp
