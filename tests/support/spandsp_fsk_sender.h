#pragma once

// spandsp's FSK modulator, for checks against a sender that is not ours: the bytes go as
// asynchronous characters (a start bit, eight bits from the lowest, a stop bit) after a channel
// seizure of alternating bits and a run of marks, and ten marks follow them.

#include <spandsp.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bina::spandsp_fsk {

struct Sender {
    double spaceHz = 2200, markHz = 1200;
    double baud = 1200;
    double levelDbm0 = -15;
    int seizureBits = 300; // 0101...
    int markBits = 180;
};

inline std::vector<std::int16_t> send(const std::vector<std::uint8_t>& bytes, const Sender& s) {
    struct Bits {
        std::vector<int> bits;
        std::size_t next = 0;
    } b;
    for (int i = 0; i < s.seizureBits; ++i)
        b.bits.push_back(i & 1);
    b.bits.insert(b.bits.end(), static_cast<std::size_t>(s.markBits), 1);
    for (const std::uint8_t byte : bytes) {
        b.bits.push_back(0);
        for (int i = 0; i < 8; ++i)
            b.bits.push_back((byte >> i) & 1);
        b.bits.push_back(1);
    }
    b.bits.insert(b.bits.end(), 10, 1);
    auto getBit = [](void* user) {
        auto& bits = *static_cast<Bits*>(user);
        return bits.next < bits.bits.size() ? bits.bits[bits.next++]
                                            : static_cast<int>(SIG_STATUS_END_OF_DATA);
    };
    const fsk_spec_t channel{"caller ID",
                             static_cast<int>(std::lround(s.spaceHz)),
                             static_cast<int>(std::lround(s.markHz)),
                             static_cast<int>(std::lround(s.levelDbm0)),
                             -60,
                             static_cast<int>(std::lround(s.baud * 100))};
    fsk_tx_state_t* tx = fsk_tx_init(nullptr, &channel, getBit, &b);
    fsk_tx_power(tx, static_cast<float>(s.levelDbm0));
    std::vector<std::int16_t> out;
    std::int16_t buf[160];
    while (const int n = fsk_tx(tx, buf, 160))
        out.insert(out.end(), buf, buf + n);
    fsk_tx_free(tx);
    return out;
}

} // namespace bina::spandsp_fsk
