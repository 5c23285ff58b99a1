#include "quirofone/dsp/tone_bank.h"

#include "quirofone/dsp/sample_rate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quirofone::dsp::detail {

namespace {

// Four floats, one SSE/NEON register; GCC and Clang map it onto whatever the target has.
typedef float V4 __attribute__((vector_size(16)));

V4 load(const float* p) {
    V4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store(float* p, V4 v) {
    std::memcpy(p, &v, sizeof v);
}
float sum(V4 v) {
    return (v[0] + v[2]) + (v[1] + v[3]);
}

float energyOf(const std::int16_t* s, int n) {
    int j = 0;
    float e = 0.0f;
#if defined(__SSE2__)
    // Eight products a step; -32768 is taken as -32767 so that a pair of them still fits.
    const __m128i floor = _mm_set1_epi16(-32767);
    __m128 acc = _mm_setzero_ps();
    for (; j + 8 <= n; j += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + j));
        v = _mm_max_epi16(v, floor);
        acc = _mm_add_ps(acc, _mm_cvtepi32_ps(_mm_madd_epi16(v, v)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    e = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
#endif
    for (; j < n; ++j)
        e += static_cast<float>(s[j]) * static_cast<float>(s[j]);
    return e;
}

} // namespace

// Row i of `rows` becomes their mix whose lane j (pairs 2j and 2j + 1 of every vector of eight)
// holds row i + j's entries, counted round: a multiply-add against it puts a different row's
// products in each lane, so that a shuffle of each mix's sums lines them up to be added.
void ToneBank::interleave(std::span<std::array<std::int16_t, kPairSlots>> rows) {
    std::array<std::array<std::int16_t, kPairSlots>, 4> plain{};
    const std::size_t n = std::min(rows.size(), plain.size());
    std::copy_n(rows.begin(), n, plain.begin());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t m = 0; m < kPairSlots; ++m)
            rows[i][m] = plain[(i + m % 8 / 2) % n][m];
}

void ToneBank::Layout::build(std::span<const double, kTones> hz, int length) {
    half = length;
    const int pairs = half / 2;
    pairVectors = (pairs + 7) / 8;
    // The largest fixed point that keeps a full-scale half's sum inside 32 bits.
    int q = 14;
    while (q > 0 && static_cast<double>(pairs) * 32768.0 * std::ldexp(1.0, q) > 2147483647.0)
        --q;
    // The DFT runs over half sums and differences of the pairs (see analyseHalf()).
    scale = static_cast<float>(std::ldexp(2.0, -q));
    norm = 2.0f / static_cast<float>(4 * half * half);
    active = 0;
    const double centre = (half - 1) / 2.0;
    for (int k = 0; k < kTones; ++k) {
        const double f = hz[k];
        const double w = 2.0 * std::numbers::pi * f / kSampleRate;
        // Pairs of samples the same distance either side of the half's centre.
        for (int m = 0; m < kPairSlots; ++m) {
            const double off = centre - m;
            const bool used = m < pairs;
            table[k][m] =
                static_cast<std::int16_t>(used ? std::lround(std::ldexp(std::cos(w * off), q)) : 0);
            table[kTones + k][m] = static_cast<std::int16_t>(
                used ? std::lround(std::ldexp(-std::sin(w * off), q)) : 0);
        }
        centreRe[k] = static_cast<float>(std::cos(w * centre));
        centreIm[k] = static_cast<float>(-std::sin(w * centre));
        rotRe[k] = static_cast<float>(std::cos(w * half));
        rotIm[k] = static_cast<float>(-std::sin(w * half));
        if (f > 0)
            active = k + 1;
    }
    // Rows past the last tone sum to nothing, like a slot with no tone.
    for (int k = active; k < kTones; ++k)
        table[k] = table[kTones + k] = {};
    buildLowBasis(q);
    // One pair past the last whole vector (a DTMF half's 25th) would take a vector of its own
    // in every row; four rows' entries for it share one instead, each in a lane's first slot.
    tail = pairs % 8 == 1 && pairs > 8;
    tailTable = {};
    if (tail)
        for (int j = 0; j < 4; ++j) {
            const int m = pairs - 1;
            tailTable[0][2 * j] = j < active ? table[j][m] : 0;
            tailTable[1][2 * j] = 4 + j < active ? table[4 + j][m] : 0;
            tailTable[2][2 * j] = j < active ? table[kTones + j][m] : 0;
            tailTable[3][2 * j] = 4 + j < active ? table[kTones + 4 + j][m] : 0;
            tailTable[4][2 * j] = lowTable[j][m];
        }
    rows = active > 6 ? 8 : active > 4 ? 6 : 4;
#if defined(__SSE2__)
    // Rows laid out for the DFT's sums (see analyseHalf()): the tones' cos rows and their sin
    // rows by four, those of tones 4 and 5 by two when 6 and 7 are unused, the cubic's by two.
    for (int g = 0; g < 2 * kTones; g += 4)
        interleave(std::span(table).subspan(g, g % kTones == 0 || rows == 8 ? 4 : 2));
    interleave(std::span(lowTable).first(2));
    interleave(std::span(lowTable).subspan(2, 2));
#endif
    buildModel(hz);
}

// The hum and the lowest of a line's noise change little over a half (a 50 Hz cycle spans
// three), so a cubic fitted to each half takes them in: 50 Hz to within -50 dB, 100 Hz -27 dB,
// 150 Hz -15 dB, while a tone of 540 Hz or more loses a tenth of its energy at most and on
// average a few hundredths of a decibel.
void ToneBank::Layout::buildLowBasis(int q) {
    const int n = half, pairs = n / 2;
    const double centre = (n - 1) / 2.0;
    std::array<std::array<double, kMaxHalf>, kLowRows> u{};
    // Gram-Schmidt on 1, t^2 (even), then t, t^3 (odd): even and odd are orthogonal already.
    static constexpr int kPower[kLowRows] = {0, 2, 1, 3};
    for (int r = 0; r < kLowRows; ++r) {
        for (int i = 0; i < n; ++i)
            u[r][i] = std::pow((i - centre) / centre, kPower[r]);
        const int same = r & ~1; // the row of the same parity before it
        if (r & 1) {
            double dot = 0;
            for (int i = 0; i < n; ++i)
                dot += u[r][i] * u[same][i];
            for (int i = 0; i < n; ++i)
                u[r][i] -= dot * u[same][i];
        }
        double norm = 0, peak = 0;
        for (int i = 0; i < n; ++i)
            norm += u[r][i] * u[r][i];
        norm = std::sqrt(norm);
        for (int i = 0; i < n; ++i) {
            u[r][i] /= norm;
            peak = std::max(peak, std::abs(u[r][i]));
        }
        lowPeak[r] = static_cast<float>(peak);
        lowMid[r] = n & 1 ? static_cast<float>(u[r][pairs] / peak) : 0.0f;
        for (int m = 0; m < kPairSlots; ++m)
            lowTable[r][m] = static_cast<std::int16_t>(
                m < pairs ? std::lround(std::ldexp(u[r][m] / peak, q)) : 0);
    }
}

std::shared_ptr<const ToneBank::Layout> ToneBank::layoutFor(std::span<const double> hz, int half) {
    std::array<double, kTones> key{};
    std::copy_n(hz.begin(), std::min(hz.size(), key.size()), key.begin());
    half = std::clamp(half, 16, kMaxHalf);
    // Held only by the banks that use them: a layout no bank has any more goes, so that banks
    // set up with ever new tones leave nothing behind.
    struct Entry {
        std::array<double, kTones> hz;
        int half;
        std::weak_ptr<const Layout> layout;
    };
    static std::vector<Entry> made;
    std::erase_if(made, [](const Entry& e) { return e.layout.expired(); });
    for (const Entry& e : made)
        // Bit for bit, so that any value, even one that is not a number, finds its own.
        if (e.half == half && std::memcmp(e.hz.data(), key.data(), sizeof key) == 0)
            if (auto layout = e.layout.lock())
                return layout;
    auto layout = std::make_shared<Layout>();
    layout->build(key, half);
    made.push_back({key, half, layout});
    return layout;
}

std::shared_ptr<const ToneBank::Layout> ToneBank::unconfigured() {
    static const std::shared_ptr<const Layout> none = layoutFor({}, 51);
    return none;
}

void ToneBank::configure(std::span<const double> hz, int half) {
    layout_ = layoutFor(hz, half);
    half_ = layout_->half;
    updateGate();
    reset();
}

void ToneBank::reset() {
    sums_ = {};
    done_ = {};
    lowEnergy_ = {};
    prevHum_ = 0.0f;
    window_ = {};
    buf_.fill(0);
    halfAt_ = kHistory;
    prevEnergy_ = 0.0f;
    energies_ = {};
    lows_ = {};
    halves_ = 0;
    count_ = 0;
    cur_ = 0;
    havePrev_ = false;
    time_ = 0;
}

void ToneBank::setMinPower(float meanSquare) {
    minPower_ = meanSquare;
    updateGate();
}

std::uint64_t ToneBank::nextWindowStart() const {
    const std::uint64_t halfStart = time_ - static_cast<std::uint64_t>(count_);
    return havePrev_ ? halfStart - static_cast<std::uint64_t>(half_) : halfStart;
}

namespace {

// A row of an inverse mix against a DFT's outputs (Re of every tone, then Im, in r0 r1 i0 i1),
// lane by lane: sum() of it is the row's dot product.
V4 rowTerms(const float* row, V4 r0, V4 r1, V4 i0, V4 i1) {
    return load(row) * r0 + load(row + 4) * r1 + load(row + 8) * i0 + load(row + 12) * i1;
}

// Tone k's complex amplitude from a DFT's outputs through rows of an inverse mix.
void unmixed(const float* rowRe, const float* rowIm, const float* re, const float* im, float& a,
             float& b) {
    const V4 r0 = load(re), r1 = load(re + 4), i0 = load(im), i1 = load(im + 4);
    a = sum(rowTerms(rowRe, r0, r1, i0, i1));
    b = sum(rowTerms(rowIm, r0, r1, i0, i1));
}

} // namespace

float ToneBank::power(const Window& w, int k) const {
    float a, b;
    unmixed(layout_->windowUnmix.re[k].data(), layout_->windowUnmix.im[k].data(), w.re.data(),
            w.im.data(), a, b);
    return 2.0f * (a * a + b * b);
}

void ToneBank::powers(const Window& w, int j, int k, float& pj, float& pk) const {
    const Unmix& unmix = layout_->windowUnmix;
    const V4 r0 = load(w.re.data()), r1 = load(w.re.data() + 4);
    const V4 i0 = load(w.im.data()), i1 = load(w.im.data() + 4);
    const auto terms = [&](const float* row) {
        return rowTerms(row, r0, r1, i0, i1);
    };
    const V4 a = terms(unmix.re[j].data()), b = terms(unmix.im[j].data());
    const V4 c = terms(unmix.re[k].data()), e = terms(unmix.im[k].data());
    // The four sums at once, each lane's additions those of sum().
    const V4 ab = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    const V4 ce = __builtin_shufflevector(c, e, 0, 4, 1, 5);
    const V4 abHigh = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const V4 ceHigh = __builtin_shufflevector(c, e, 2, 6, 3, 7);
    const V4 lane0 = __builtin_shufflevector(ab, ce, 0, 1, 4, 5);
    const V4 lane1 = __builtin_shufflevector(ab, ce, 2, 3, 6, 7);
    const V4 lane2 = __builtin_shufflevector(abHigh, ceHigh, 0, 1, 4, 5);
    const V4 lane3 = __builtin_shufflevector(abHigh, ceHigh, 2, 3, 6, 7);
    const V4 t = (lane0 + lane2) + (lane1 + lane3);
    const V4 sq = t * t;
    pj = 2.0f * (sq[0] + sq[1]);
    pk = 2.0f * (sq[2] + sq[3]);
}

float ToneBank::kept(const Turn& t, float cosLeast) {
    const float size = std::sqrt(t.c * t.c + t.s * t.s);
    const float cosine = size > 0.0f ? std::max(t.c / size, cosLeast) : 1.0f;
    // (sin a / a)^2 in u = 1 - cos a: within 2 % up to a = pi / 2.
    const float u = 1.0f - cosine;
    return (2.0f - u) / (2.0f + u * (1.0f / 3.0f + u * (8.0f / 45.0f)));
}

void ToneBank::samplesBefore(std::uint64_t end, std::span<float> out) const {
    // buf_[halfAt_] is the sample at time time_ - count_.
    const std::uint64_t at = time_ - static_cast<std::uint64_t>(count_);
    const std::int64_t last = halfAt_ - static_cast<std::int64_t>(at - std::min(end, at));
    const std::int64_t n = static_cast<std::int64_t>(out.size());
    for (std::int64_t j = 0; j < n; ++j) {
        const std::int64_t i = last - n + j;
        out[static_cast<std::size_t>(j)] = i >= halfAt_ - kHistory && i >= 0 ? buf_[i] : 0.0f;
    }
}

float ToneBank::loudestBefore(std::uint64_t end, int halves) const {
    const std::uint64_t last = end / half_; // number of the first half at or after `end`
    float loudest = 0.0f;
    for (std::uint64_t i = last >= static_cast<std::uint64_t>(halves) ? last - halves : 0; i < last;
         ++i)
        if (i < halves_ && i + kEnergies >= halves_)
            loudest = std::max(loudest, energies_[i % kEnergies]);
    return loudest / half_;
}

float ToneBank::meanSince(std::uint64_t from) const {
    std::uint64_t first = (from + half_ - 1) / half_;
    if (first + kEnergies < halves_)
        first = halves_ - kEnergies;
    float sum = 0.0f;
    int n = 0;
    for (std::uint64_t i = first; i < halves_; ++i, ++n)
        sum += energies_[i % kEnergies];
    return n ? sum / (n * half_) : 0.0f;
}

// DFT of the half starting at s, into sums_[slot], phase origin at its first sample.
void ToneBank::analyseHalf(int slot, const std::int16_t* s) {
    const Layout& layout = *layout_;
    // A direct DFT against a table rather than a Goertzel recursion: independent multiply-adds
    // where the recursion's chain would stall on latency. Taken about the half's centre, two
    // samples the same distance either side share their cosines (through their sum) and their
    // sines (their difference), which halves the products; the sums and differences are
    // halved to stay within 16 bits, so that eight of them go through one multiply-add.
    const int h = half_;
    const int pairs = h / 2;
    std::array<std::int32_t, 2 * kTones> acc{};
    std::array<std::int32_t, kLowRows> lowAcc{};
#if defined(__SSE2__)
    const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
    const __m128i ones = _mm_set1_epi16(-1);
    // With the half's length known at compile time, its pairs' sums and differences stay in
    // registers across the rows.
    // With a tail (see Layout::build()), the last vector holds one pair, taken apart from the rows.
    // A is the number of tone rows run (rows); those past the bank's tones are zero.
    const auto dft = [&]<int V, bool Tail, int A>(__m128i * re, __m128i * im, __m128i * cubic)
        __attribute__((always_inline)) {
        constexpr int kWhole = Tail ? V - 1 : V;
        __m128i p[kWhole], d[kWhole];
        for (int v = 0; v < kWhole; ++v) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8 * v));
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + h - 8 - 8 * v));
            a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(_mm_shuffle_epi32(a, 0x4E), 0x1B), 0x1B);
            // Unsigned averages of the offset values are the exact halved sum (rounded) and
            // difference (floored) without overflow.
            const __m128i ua = _mm_xor_si128(a, bias);
            p[v] = _mm_xor_si128(_mm_avg_epu16(ua, _mm_xor_si128(b, bias)), bias);
            d[v] =
                _mm_xor_si128(_mm_avg_epu16(ua, _mm_xor_si128(_mm_xor_si128(b, ones), bias)), bias);
        }
        // Each row's products summed over the half's vectors.
        const auto row = [&](const __m128i* x, const std::int16_t* tab)
            __attribute__((always_inline)) {
            const __m128i* t = reinterpret_cast<const __m128i*>(tab);
            __m128i a = _mm_madd_epi16(x[0], _mm_load_si128(t));
            for (int v = 1; v < kWhole; ++v)
                a = _mm_add_epi32(a, _mm_madd_epi16(x[v], _mm_load_si128(t + v)));
            return a;
        };
        // The sums of four rows mixed as interleave() lays them out, each lane's products
        // moved to the lane of their row; then of two, in the first two lanes.
        const auto four = [&](const __m128i* x, const auto& tab) __attribute__((always_inline)) {
            const __m128i a = _mm_add_epi32(row(x, tab[0].data()),
                                            _mm_shuffle_epi32(row(x, tab[1].data()), 0x93));
            const __m128i b = _mm_add_epi32(_mm_shuffle_epi32(row(x, tab[2].data()), 0x4E),
                                            _mm_shuffle_epi32(row(x, tab[3].data()), 0x39));
            return _mm_add_epi32(a, b);
        };
        // Two rows' sums with lanes 0 and 2 holding the first one's, 1 and 3 the second's.
        const auto two = [&](const __m128i* x, const auto& tab) __attribute__((always_inline)) {
            return _mm_add_epi32(row(x, tab[0].data()),
                                 _mm_shuffle_epi32(row(x, tab[1].data()), 0xB1));
        };
        const auto pair = [&](const __m128i* x, const auto& tab) __attribute__((always_inline)) {
            const __m128i a = two(x, tab);
            return _mm_move_epi64(_mm_add_epi32(a, _mm_shuffle_epi32(a, 0x4E)));
        };
        const auto group = [&](const __m128i* x, int first) __attribute__((always_inline)) {
            const auto tab = layout.table.data() + first;
            if (first % kTones == 0 || A == 8)
                return four(x, tab);
            return A == 6 ? pair(x, tab) : _mm_setzero_si128();
        };
        re[0] = group(p, 0);
        re[1] = group(p, 4);
        im[0] = group(d, kTones);
        im[1] = group(d, kTones + 4);
        const __m128i even = two(p, layout.lowTable.data()),
                      odd = two(d, layout.lowTable.data() + 2);
        *cubic = _mm_add_epi32(_mm_unpacklo_epi64(even, odd), _mm_unpackhi_epi64(even, odd));
        if constexpr (Tail) {
            // The last pair's sum and difference, halved as above, in the low word of every
            // lane, against four rows' entries a lane each.
            const int a = s[h - 1 - 8 * kWhole], b = s[8 * kWhole];
            const __m128i ps = _mm_set1_epi32(((a + b + 1) >> 1) & 0xFFFF);
            const __m128i ds = _mm_set1_epi32(((a - b) >> 1) & 0xFFFF);
            const auto tail = [&](__m128i x, int g) __attribute__((always_inline)) {
                return _mm_madd_epi16(x, _mm_load_si128(reinterpret_cast<const __m128i*>(
                                             layout.tailTable[g].data())));
            };
            re[0] = _mm_add_epi32(re[0], tail(ps, 0));
            re[1] = _mm_add_epi32(re[1], tail(ps, 1));
            im[0] = _mm_add_epi32(im[0], tail(ds, 2));
            im[1] = _mm_add_epi32(im[1], tail(ds, 3));
            *cubic = _mm_add_epi32(*cubic, tail(_mm_unpacklo_epi64(ps, ds), 4));
        }
    };
    __m128i re[2], im[2], cubic;
    // Unrolled for each length the bank is configured with, and for the rows its tones need.
    const auto run = [&]<int V, bool Tail>() __attribute__((always_inline)) {
        if (layout.rows == 8)
            dft.template operator()<V, Tail, 8>(re, im, &cubic);
        else if (layout.rows == 6)
            dft.template operator()<V, Tail, 6>(re, im, &cubic);
        else
            dft.template operator()<V, Tail, 4>(re, im, &cubic);
    };
    switch (layout.pairVectors * 2 + layout.tail) {
    case 2:
        run.template operator()<1, false>();
        break;
    case 4:
        run.template operator()<2, false>();
        break;
    case 5:
        run.template operator()<2, true>();
        break;
    case 6:
        run.template operator()<3, false>();
        break;
    case 7:
        run.template operator()<3, true>();
        break;
    case 8:
        run.template operator()<4, false>();
        break;
    case 9:
        run.template operator()<4, true>();
        break;
    case 11:
        run.template operator()<5, true>();
        break;
    default:
        run.template operator()<5, false>();
        break;
    }
    for (int j = 0; j < 2; ++j) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&acc[4 * j]), re[j]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&acc[kTones + 4 * j]), im[j]);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowAcc.data()), cubic);
#else
    for (int m = 0; m < pairs; ++m) {
        const int a = s[h - 1 - m], b = s[m];
        const int sumHalf = (a + b + 1) >> 1, diffHalf = (a - b) >> 1;
        for (int k = 0; k < kTones; ++k) {
            acc[k] += sumHalf * layout.table[k][m];
            acc[kTones + k] += diffHalf * layout.table[kTones + k][m];
        }
        for (int r = 0; r < kLowRows; ++r)
            lowAcc[r] += (r < 2 ? sumHalf : diffHalf) * layout.lowTable[r][m];
    }
#endif
    const float mid = h & 1 ? static_cast<float>(s[pairs]) : 0.0f; // the centre sample
    const float scale = layout.scale; // kept in a register across the stores below
    for (int k = 0; k < kTones; k += 4) {
        V4 re, im;
        for (int j = 0; j < 4; ++j) {
            re[j] = static_cast<float>(acc[k + j]);
            im[j] = static_cast<float>(acc[kTones + k + j]);
        }
        re = re * scale + mid;
        im = im * scale;
        // Back to the half's first sample as the phase origin.
        const V4 cr = load(&layout.centreRe[k]), ci = load(&layout.centreIm[k]);
        store(&sums_[slot][k], cr * re - ci * im);
        store(&sums_[slot][kTones + k], cr * im + ci * re);
    }
    float low = 0.0f;
    for (int r = 0; r < kLowRows; ++r) {
        const float dot =
            layout.lowPeak[r] * (static_cast<float>(lowAcc[r]) * scale + mid * layout.lowMid[r]);
        low += dot * dot;
    }
    lowEnergy_[slot] = low;
    done_[slot] = true;
}

// The hum of half number `half`, whose cubic holds `own`: no more than twice what the cubics of
// the halves before it held at most (a half's share of a hum's cycle varies), so that a tone
// beginning in the half out of a quieter line, which puts some of its own energy into the
// cubic, loses none of it.
float ToneBank::humOf(std::uint64_t half, float own) const {
    float before = 0.0f;
    if (half >= kHumHalves) {
        // Unrolled: past the stream's first halves, every one of them is there.
        for (std::uint64_t i = 1; i <= kHumHalves; ++i)
            before = std::max(before, lows_[(half - i) % kEnergies]);
    } else {
        for (std::uint64_t i = 1; i <= half; ++i)
            before = std::max(before, lows_[(half - i) % kEnergies]);
    }
    return std::min(own, 2.0f * before);
}

// The window that ends with the half at s, of energy `energy`, analysed; `low` and `kept` take
// the half's cubic's energy and its energy without its hum.
void ToneBank::analyseWindow(const std::int16_t* s, float energy, float& low, float& kept) {
    const Layout& layout = *layout_;
    Window& w = window_;
    const int prev = cur_ ^ 1;
    const bool prevAnalysed = done_[prev];
    if (!prevAnalysed)
        analyseHalf(prev, buf_.data() + halfAt_ - half_);
    analyseHalf(cur_, s);
    // Each half without its hum, the previous one's entry made so too. A previous half
    // analysed with the window before kept its hum: the cubics it is bounded by are the same.
    // First, as the window's checks wait on its mean square: its division overlaps the sums.
    const float prevHum = prevAnalysed ? prevHum_ : humOf(halves_ - 1, lowEnergy_[prev]);
    lows_[(halves_ - 1) % kEnergies] = lowEnergy_[prev];
    const float hum = humOf(halves_, lowEnergy_[cur_]);
    prevHum_ = hum;
    low = lowEnergy_[cur_];
    energies_[(halves_ - 1) % kEnergies] = prevEnergy_ - prevHum;
    kept = energy - hum;
    w.hum = (prevHum + hum) / (2.0f * half_);
    w.meanSquare = (prevEnergy_ - prevHum + kept) / (2.0f * half_);
    for (int k = 0; k < kTones; k += 4) {
        const V4 pr = load(&sums_[prev][k]), pi = load(&sums_[prev][kTones + k]);
        const V4 yr = load(&sums_[cur_][k]), yi = load(&sums_[cur_][kTones + k]);
        const V4 rr = load(&layout.rotRe[k]), ri = load(&layout.rotIm[k]);
        const V4 br = rr * yr - ri * yi;
        const V4 bi = rr * yi + ri * yr;
        const V4 re = pr + br, im = pi + bi;
        store(&w.re[k], re);
        store(&w.im[k], im);
        store(&w.raw[k], (re * re + im * im) * layout.norm);
        store(&w.firstRe[k], pr);
        store(&w.firstIm[k], pi);
        store(&w.secondRe[k], yr);
        store(&w.secondIm[k], yi);
    }
    w.analysed = true;
}

bool ToneBank::finishHalf(const std::int16_t* s) {
    const float energy = energyOf(s, half_);
    const bool full = havePrev_;
    Window& w = window_;
    w.meanSquare = (prevEnergy_ + energy) / (2.0f * half_);
    w.analysed = false;
    float low = energy;  // the energy of its cubic, at most all of it where it is not taken
    float kept = energy; // and of the half without its hum
    w.hum = 0.0f;
    // A half's DFT is only taken for a window that passes the gate: on silence, none.
    done_[cur_] = false;
    if (full && w.meanSquare >= gateMeanSquare_)
        analyseWindow(s, energy, low, kept);
    w.start = time_ - 2 * static_cast<std::uint64_t>(half_);
    w.length = 2 * half_;
    cur_ ^= 1;
    prevEnergy_ = energy;
    lows_[halves_ % kEnergies] = low;
    energies_[halves_++ % kEnergies] = kept;
    havePrev_ = true;
    count_ = 0;
    halfAt_ += half_;
    if (halfAt_ + half_ > kBuffer) {
        std::memmove(buf_.data(), buf_.data() + halfAt_ - kHistory, kHistory * sizeof buf_[0]);
        halfAt_ = kHistory;
    }
    return full;
}

// The tones leak into each other's filters (the window's sidelobes, and each tone's image at
// the negative frequency), enough to move a weak tone's level by 2 dB next to one 10 dB louder.
// Each window's outputs are therefore taken as a linear mix of the tones' complex amplitudes
// and unmixed with the inverse of that mix, computed once here.
namespace {

using Matrix = std::array<std::array<double, 2 * ToneBank::kTones>, 2 * ToneBank::kTones>;

Matrix inverseMix(std::span<const double> hz, int active, int len) {
    const int n = 2 * active;
    auto dsum = [len](double theta, double& re, double& im) {
        re = im = 0;
        for (int t = 0; t < len; ++t) {
            re += std::cos(theta * t);
            im += std::sin(theta * t);
        }
    };
    // g[row][col]: rows Re/Im of filter k's output, columns Re/Im of tone j's amplitude.
    Matrix g{}, inv{};
    for (int k = 0; k < active; ++k) {
        const double wk = 2.0 * std::numbers::pi * hz[k] / kSampleRate;
        for (int j = 0; j < active; ++j) {
            const double wj = 2.0 * std::numbers::pi * hz[j] / kSampleRate;
            double d1r, d1i, d2r, d2i;
            dsum(wj - wk, d1r, d1i);
            dsum(-wj - wk, d2r, d2i);
            // c = a + ib: X = c D1 + conj(c) D2.
            g[2 * k][2 * j] = d1r + d2r;
            g[2 * k + 1][2 * j] = d1i + d2i;
            g[2 * k][2 * j + 1] = -(d1i - d2i);
            g[2 * k + 1][2 * j + 1] = d1r - d2r;
        }
    }
    for (int i = 0; i < n; ++i)
        inv[i][i] = 1.0;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(g[r][c]) > std::abs(g[p][c]))
                p = r;
        std::swap(g[c], g[p]);
        std::swap(inv[c], inv[p]);
        const double d = g[c][c];
        for (int t = 0; t < n; ++t) {
            g[c][t] /= d;
            inv[c][t] /= d;
        }
        for (int r = 0; r < n; ++r) {
            if (r == c)
                continue;
            const double f = g[r][c];
            for (int t = 0; t < n; ++t) {
                g[r][t] -= f * g[c][t];
                inv[r][t] -= f * inv[c][t];
            }
        }
    }
    return inv;
}

} // namespace

void ToneBank::Layout::buildModel(std::span<const double, kTones> hz) {
    const int len = 2 * half;
    const Matrix inv = inverseMix(hz, active, len);
    auto rows = [](const Matrix& m, Unmix& u) {
        for (int j = 0; j < kTones; ++j)
            for (int k = 0; k < kTones; ++k) {
                u.re[j][k] = static_cast<float>(m[2 * j][2 * k]);
                u.re[j][kTones + k] = static_cast<float>(m[2 * j][2 * k + 1]);
                u.im[j][k] = static_cast<float>(m[2 * j + 1][2 * k]);
                u.im[j][kTones + k] = static_cast<float>(m[2 * j + 1][2 * k + 1]);
            }
    };
    rows(inv, windowUnmix);

    // The gate: the largest power any tone's unmixed estimate can take per unit of the
    // window's mean square (the top eigenvalue of its 2 x 2 Gram matrix over the window's
    // samples), so that it never drops a window a tone could have passed in.
    std::array<double, kTones> rr{}, ii{}, ri{};
    for (int t = 0; t < len; ++t) {
        std::array<double, kTones> c{}, s{};
        for (int k = 0; k < active; ++k) {
            const double th = 2.0 * std::numbers::pi * hz[k] / kSampleRate * t;
            c[k] = std::cos(th);
            s[k] = -std::sin(th);
        }
        for (int j = 0; j < active; ++j) {
            double wr = 0, wi = 0;
            for (int k = 0; k < active; ++k) {
                wr += inv[2 * j][2 * k] * c[k] + inv[2 * j][2 * k + 1] * s[k];
                wi += inv[2 * j + 1][2 * k] * c[k] + inv[2 * j + 1][2 * k + 1] * s[k];
            }
            rr[j] += wr * wr;
            ii[j] += wi * wi;
            ri[j] += wr * wi;
        }
    }
    double worst = 0;
    for (int j = 0; j < active; ++j) {
        const double tr = rr[j] + ii[j], det = rr[j] * ii[j] - ri[j] * ri[j];
        const double top = 0.5 * (tr + std::sqrt(std::max(0.0, tr * tr - 4.0 * det)));
        worst = std::max(worst, 2.0 * top * len);
    }
    gainBound = worst;
}

void ToneBank::updateGate() {
    // A margin well beyond float and fixed-point rounding.
    const double bound = layout_->gainBound;
    gateMeanSquare_ = held_       ? std::numeric_limits<float>::infinity()
                      : bound > 0 ? static_cast<float>(minPower_ / (1.1 * bound))
                                  : 0.0f;
}

} // namespace quirofone::dsp::detail
