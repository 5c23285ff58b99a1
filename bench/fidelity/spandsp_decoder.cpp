/*
 * Runs a clip through the spandsp receivers that suit the family's listen mode and gathers what
 * they report into one Decoded. Each helper makes a fresh receiver, feeds it the samples block by
 * block and frees it, so no receiver state passes from one clip to the next. Caller IDs sent as
 * FSK or DTMF messages come back through a callback that walks the message's fields. R2 digits
 * come through a callback for each signal, while DTMF and R1 digits are fetched after each block.
 */
#include "spandsp_decoder.h"

#include "spandsp_symbols.h"
#include "tone_framing.h"

#include <spandsp.h>

#include <algorithm>
#include <string_view>

namespace fidelity {

namespace {

// 20 ms at 8 kHz.
constexpr int kBlock = 160;

// The last block may be short: 400 samples go as 160, 160 and 80. Empty audio never calls feed.
template <class Feed> void blocks(const Samples& x, Feed&& feed) {
    for (std::size_t i = 0; i < x.size(); i += kBlock)
        feed(x.data() + i, static_cast<int>(std::min<std::size_t>(kBlock, x.size() - i)));
}

// What the message callback needs through its one user pointer: the receiver, because
// adsi_next_field asks for it, and the place for the results.
struct AdsiContext {
    adsi_rx_state_t* rx = nullptr;
    Decoded* out = nullptr;
};

std::string text(const uint8_t* body, int len) {
    return body ? std::string(reinterpret_cast<const char*>(body), static_cast<std::size_t>(len))
                : std::string();
}

// One delivered message, by its type and fields.
void takeAdsiMessage(void* user, const uint8_t* msg, int len) {
    auto& c = *static_cast<AdsiContext*>(user);
    int pos = -1;
    uint8_t fieldType = 0;
    const uint8_t* body = nullptr;
    int fieldLen = 0;
    int type = -1;
    Caller caller;
    while ((pos = adsi_next_field(c.rx, msg, len, pos, &fieldType, &body, &fieldLen)) > 0) {
        // A negative length would become a huge size_t in text, so the walk stops and keeps the
        // fields read so far.
        if (fieldLen < 0)
            break;
        // The first field returned is the message type. It decides how the later fields are read,
        // and its own body is not used.
        if (type < 0) {
            type = fieldType; // the header
            continue;
        }
        switch (type) {
        case CLASS_SDMF_CALLERID: // the date and time, then the number
            // The first 8 characters are month, day, hour and minute: 0611143011987654321 gives
            // 11987654321. The min keeps substr within a field shorter than 8, which gives an
            // empty number.
            caller.number = text(body, fieldLen).substr(std::min(fieldLen, 8));
            break;
        case CLASS_MDMF_CALLERID: // also CLIP's
        case JCLIP_MDMF_CALLERID:
            if (fieldType == MCLASS_CALLER_NUMBER)
                caller.number = text(body, fieldLen);
            else if (fieldType == MCLASS_CALLER_NAME)
                caller.name = text(body, fieldLen);
            break;
        case CLIP_DTMF_C_TERMINATED:
        case CLIP_DTMF_HASH_TERMINATED:
            if (fieldType == CLIP_DTMF_C_CALLER_NUMBER)
                caller.number = text(body, fieldLen);
            break;
        default:
            break;
        }
    }
    // Counted once for each message, after its fields. A caller with an empty number or name is
    // still pushed, and a message without a header leaves type at -1 and adds nothing.
    switch (type) {
    case CLASS_SDMF_CALLERID:
    case CLASS_MDMF_CALLERID:
    case JCLIP_MDMF_CALLERID:
    case CLIP_DTMF_C_TERMINATED:
    case CLIP_DTMF_HASH_TERMINATED:
        c.out->callers.push_back(caller);
        break;
    case CLASS_SDMF_MSG_WAITING:
    case CLASS_MDMF_MSG_WAITING:
        ++c.out->messagesWaiting;
        break;
    default:
        break;
    }
}

void adsi(const Samples& x, int standard, Decoded& out) {
    AdsiContext c;
    c.out = &out;
    // The callback reads c.rx, which is set only when init returns; it is first needed when
    // samples are fed. Both c and out must outlive the receiver.
    c.rx = adsi_rx_init(nullptr, standard, takeAdsiMessage, &c);
    blocks(x, [&](const int16_t* p, int n) { adsi_rx(c.rx, p, n); });
    adsi_rx_free(c.rx);
}

// The receivers that hand out their digits through a get call.
template <class Rx>
void bufferedDigits(const Samples& x, Rx* rx, int (*feed)(Rx*, const int16_t*, int),
                    size_t (*get)(Rx*, char*, int), int (*release)(Rx*), Decoded& out) {
    char buf[128];
    blocks(x, [&](const int16_t* p, int n) {
        feed(rx, p, n);
        // Fetching after every block keeps the receiver's own digit buffer from filling up. The
        // returned count, not a terminator, sets how much is appended.
        out.digits.append(buf, get(rx, buf, sizeof buf));
    });
    // The caller hands over rx: it is freed here and must not be used again.
    release(rx);
}

void dtmf(const Samples& x, Decoded& out) {
    bufferedDigits(x, dtmf_rx_init(nullptr, nullptr, nullptr), dtmf_rx, dtmf_rx_get, dtmf_rx_free,
                   out);
}

void r1(const Samples& x, Decoded& out) {
    bufferedDigits(x, bell_mf_rx_init(nullptr, nullptr, nullptr), bell_mf_rx, bell_mf_rx_get,
                   bell_mf_rx_free, out);
}

void r2(const Samples& x, Decoded& out) {
    auto put = [](void* user, int code, int, int) {
        // Codes of 0 or less carry no digit. The rest are changed to our names, so spandsp's 'B'
        // is stored as 'A' and its 'F' as '#'.
        if (code > 0)
            static_cast<std::string*>(user)->push_back(fromSpandspR2(static_cast<char>(code)));
    };
    // The 1 selects the forward signals, which use other frequencies than the backward ones.
    r2_mf_rx_state_t* rx = r2_mf_rx_init(nullptr, 1, put, &out.digits);
    blocks(x, [&](const int16_t* p, int n) { r2_mf_rx(rx, p, n); });
    r2_mf_rx_free(rx);
}

} // namespace

bool SpandspDecoder::supports(const Family&) const {
    return true;
}

Decoded SpandspDecoder::decode(const Samples& audio, const Family& family) {
    Decoded out;
    switch (family.listen) {
    // MDMF and SDMF share a receiver, since the message's own type byte tells them apart in
    // takeAdsiMessage.
    case Listen::Bell202Mdmf:
    case Listen::Bell202Sdmf:
        adsi(audio, ADSI_STANDARD_CLASS, out);
        break;
    case Listen::V23Mdmf:
    case Listen::V23Sdmf:
        adsi(audio, ADSI_STANDARD_CLIP, out);
        break;
    case Listen::Ntt:
        adsi(audio, ADSI_STANDARD_JCLIP, out);
        break;
    case Listen::AnyFsk:
        // Three passes over the same audio add to the same out; nothing merges a message that more
        // than one standard reports.
        adsi(audio, ADSI_STANDARD_CLASS, out);
        adsi(audio, ADSI_STANDARD_CLIP, out);
        adsi(audio, ADSI_STANDARD_JCLIP, out);
        break;
    case Listen::DtmfCallerId:
        adsi(audio, ADSI_STANDARD_CLIP_DTMF, out);
        break;
    case Listen::MfCallerId:
        r2(audio, out);
        // The digits already carry our names for the signals, which the framing looks for. They
        // stay in out.digits as well.
        out.callers = callersFromDigits(out.digits);
        break;
    case Listen::DtmfDigits:
        dtmf(audio, out);
        break;
    case Listen::R2Digits:
        r2(audio, out);
        break;
    case Listen::R1Digits:
        r1(audio, out);
        break;
    }
    return out;
}

} // namespace fidelity
