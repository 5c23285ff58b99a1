#include "quirofone/dsp/fsk_modem_receiver.h"

#include <algorithm>
#include <bit>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp {

namespace {

constexpr int kMinMarkBlocks = 2;
constexpr int kMaxIdleBits = 30;
// The demodulator stops after this many blocks without a steady mark and with nothing going on.
constexpr std::uint64_t kQuietBlocks = 3;
// A mark that is not followed by a message within this many blocks no longer counts.
constexpr std::uint64_t kArmedBlocks = 3;
// The first character of a message comes out of a mark, as strong as it: one that does not is
// noise after a tone, or the start of something louder.
constexpr float kMinMarkBefore = 0.5f;
constexpr float kMinStrength = 0.5f, kMaxStrength = 2.0f;
constexpr std::uint8_t kSeizureCharacter = 0x55;

// Where the first of the n flags from p on is `value`, or n: memchr for a few dozen bytes,
// inline, as a library call costs more than the search itself.
std::size_t findFlag(const std::uint8_t* p, std::size_t n, std::uint8_t value) {
#if defined(__SSE2__)
    if (n >= 16) {
        const __m128i v = _mm_set1_epi8(static_cast<char>(value));
        auto at = [&](std::size_t k) {
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), v)));
        };
        for (std::size_t k = 0;; k += 16) {
            // The last sixteen overlap those before them rather than go past the end.
            k = std::min(k, n - 16);
            if (const unsigned m = at(k); m != 0)
                return k + static_cast<unsigned>(std::countr_zero(m));
            if (k == n - 16)
                return n;
        }
    }
#endif
    for (std::size_t k = 0; k < n; ++k)
        if (p[k] == value)
            return k;
    return n;
}

} // namespace

FskModemReceiver::FskModemReceiver(Signalling standard, double minLevelDbm0)
    : demod_(standard, minLevelDbm0) {
    for (int b = 0; b < 256; ++b)
        firstBytes_[b] = messageType(static_cast<std::uint8_t>(b)) != MessageType::NotClaimed;
    if (demod_.standard() == Signalling::V23)
        firstBytes_[withEvenParity(kNttDle)] = true;
}

void FskModemReceiver::reset() {
    demod_.reset();
    decoder_.reset();
    active_ = pending_ = false;
    demodBase_ = lastMarkBlock_ = 0;
    carrierWas_ = false;
    armed_ = inMessage_ = false;
    idleUntil_ = 0;
    size_ = 0;
    results_.clear();
}

void FskModemReceiver::follow(const FskMarkGate& gate, std::span<const std::int16_t> taken) {
    if (active_)
        demodulate(taken);
    if (gate.blockEnded())
        blockEnded(gate);
}

void FskModemReceiver::blockEnded(const FskMarkGate& gate) {
    const std::uint64_t now = gate.time();
    const int marks = gate.markBlocks(standard());
    // Most blocks, with no mark and nothing going on, change nothing.
    if (marks == 0 && !active_ && !pending_ && !armed_)
        return;
    const bool mark = marks > 0;
    if (mark)
        lastMarkBlock_ = now;
    const bool arms = marks >= kMinMarkBlocks && !inMessage_;
    const std::uint64_t sinceMark = (now - lastMarkBlock_) / FskMarkGate::kBlock;
    if (!active_ && !pending_ && mark) {
        // The demodulator would start here, with what the line carried just before; but until
        // a mark arms a message nothing it decides can come to anything (a message's trailing
        // mark is a single block), so it is started only then, given everything from here on
        // at once, which comes to the same. Also when the gate could no longer give it all.
        pending_ = true;
        demodBase_ = now - std::min<std::uint64_t>(now, FskMarkGate::kKept);
    }
    if (pending_ && (arms || now + FskMarkGate::kBlock - demodBase_ > FskMarkGate::kReplayable))
        start(gate);
    if (arms)
        armed_ = true;
    if (armed_ && sinceMark >= kArmedBlocks)
        armed_ = false;
    if ((active_ || pending_) && !mark && !inMessage_ && !armed_ && sinceMark >= kQuietBlocks) {
        // Whatever the decoder had begun outside a message is no message.
        active_ = pending_ = false;
    }
}

void FskModemReceiver::start(const FskMarkGate& gate) {
    pending_ = false;
    active_ = true;
    demod_.reset();
    decoder_.reset();
    carrierWas_ = false;
    gate.replay(demodBase_, [this](std::span<const std::int16_t> x) { demodulate(x); });
}

void FskModemReceiver::demodulate(std::span<const std::int16_t> x) {
    demod_.feed(x, [this](std::span<const float> soft, std::span<const std::uint8_t> carrier) {
        onRun(soft, carrier);
    });
}

void FskModemReceiver::expectNext() {
    decoder_.expect(armed_ && !inMessage_ ? &firstBytes_ : nullptr);
}

void FskModemReceiver::onRun(std::span<const float> soft, std::span<const std::uint8_t> carrier) {
    // What a character changes, the next ones are decided with.
    auto onChar = [this](const FskCharacterDecoder::Character& c) {
        const auto verdict = onCharacter(c);
        expectNext();
        return verdict;
    };
    // The decoder takes the run in stretches that end where the carrier drops and where a
    // message in progress is given up; what happens within one the decoder sees as it comes.
    // A message begun within a stretch is given up no earlier than its next character is due,
    // beyond any stretch's end.
    static_assert(kMaxIdleBits * FskCharacterDecoder::kShortestBit > FskCharacterDecoder::kMaxFeed);
    const std::size_t n = soft.size();
    for (std::size_t i = 0; i < n;) {
        if (carrierWas_ && !carrier[i]) {
            decoder_.flush(onChar);
            if (inMessage_)
                finish(MessageError::Truncated, decoder_.time());
            armed_ = false;
            decoder_.forgetRate();
        }
        // The stretch ends at the first drop after i: the first 0 after the first 1. Most runs
        // hold one value throughout, so each search is over at once.
        std::size_t j = n;
        if (const std::size_t k = i + findFlag(carrier.data() + i, n - 1 - i, 1); k < n - 1)
            j = k + 1 + findFlag(carrier.data() + k + 1, n - 1 - k, 0);
        if (inMessage_)
            j = std::min<std::size_t>(j, i + (idleUntil_ + 1 - decoder_.time()));
        carrierWas_ = carrier[j - 1] != 0;
        expectNext();
        decoder_.feed(soft.subspan(i, j - i), carrier.subspan(i, j - i), onChar);
        // Given up at the sample just taken, the decoder's newest.
        if (inMessage_ && decoder_.time() > idleUntil_)
            finish(MessageError::Truncated, decoder_.time() - 1);
        i = j;
    }
}

FskCharacterDecoder::Verdict
FskModemReceiver::onCharacter(const FskCharacterDecoder::Character& c) {
    using Verdict = FskCharacterDecoder::Verdict;
    if (!inMessage_) {
        // Before a mark, only a seizure's characters are of use: they teach the bit rate.
        if (!armed_)
            return c.framed && c.byte == kSeizureCharacter ? Verdict::Take : Verdict::Pass;
        if (!c.framed || c.markBefore < kMinMarkBefore || c.strength < kMinStrength ||
            c.strength > kMaxStrength)
            return Verdict::Retry;
        if (!firstBytes_[c.byte]) {
            // Data as strong as the mark, and not a message of ours.
            armed_ = false;
            return Verdict::Pass;
        }
        protocol_ =
            messageType(c.byte) != MessageType::NotClaimed ? Protocol::Classic : Protocol::Ntt;
        inMessage_ = true;
        armed_ = false;
        size_ = 0;
    } else if (!c.framed) {
        finish(MessageError::Truncated, c.end);
        return Verdict::Take;
    }
    buf_[size_++] = c.byte;
    idleUntil_ = c.end + static_cast<std::uint64_t>(kMaxIdleBits * decoder_.bitLength());
    if (protocol_ == Protocol::Ntt) {
        // DLE SOH, or it is not this framing after all.
        if (size_ == 2 && (c.byte & 0x7F) != kNttSoh) {
            inMessage_ = false;
            size_ = 0;
        } else if (nttMessageSize({buf_.data(), size_}) != 0) {
            finish(MessageError::None, c.end);
        } else if (size_ == buf_.size()) {
            finish(MessageError::Truncated, c.end);
        }
    } else if (size_ >= 2 && size_ == static_cast<std::size_t>(buf_[1]) + 3) {
        finish(MessageError::None, c.end);
    }
    return Verdict::Take;
}

void FskModemReceiver::finish(MessageError error, std::uint64_t demodSample) {
    FskMessageResult r;
    r.sample = demodBase_ + demodSample + 1;
    std::copy(buf_.begin(), buf_.begin() + size_, r.raw.begin());
    r.rawSize = size_;
    const std::span<const std::uint8_t> m(buf_.data(), size_);
    r.signalling = protocol_ == Protocol::Ntt ? Signalling::Ntt : standard();
    r.callerId.signalling = r.messageWaiting.signalling = r.signalling;
    if (protocol_ == Protocol::Ntt) {
        r.type = MessageType::CallerId;
        if (error == MessageError::None)
            error = parseNttMessage(m, r.callerId);
    } else {
        r.type = messageType(buf_[0]);
        if (error == MessageError::None)
            error = r.type == MessageType::MessageWaiting ? parseMessageWaiting(m, r.messageWaiting)
                                                          : parseCallerIdMessage(m, r.callerId);
    }
    inMessage_ = false;
    armed_ = false;
    size_ = 0;
    // A type that is not claimed is left alone.
    if (error == MessageError::UnknownType)
        return;
    if (error != MessageError::None) {
        r.callerId = CallerId{};
        r.messageWaiting = MessageWaiting{};
        r.callerId.signalling = r.messageWaiting.signalling = r.signalling;
    }
    r.error = error;
    results_.push(std::move(r));
}

} // namespace quirofone::dsp
