/*
 * Checks a cache of rendered caller identification audio against direct rendering. key() describes
 * a signal and rendered() hands the same fields straight to the renderer, so what get() returns
 * can be compared sample for sample. The constructor argument is the cache's room in samples, and
 * keptSamples() tells how much of it is taken.
 */
#include "quirofone/board/rendered_caller_ids.h"

#include <gtest/gtest.h>

namespace quirofone::board {
namespace {

CallerIdAudioKey key(dsp::SignalKind kind, double levelDbm0 = -10.0) {
    CallerIdAudioKey k;
    k.number = "1133334444";
    // The name stays empty for a kind that carries none.
    k.name = dsp::carriesName(kind) ? "Maria" : "";
    k.kind = kind;
    k.levelDbm0 = levelDbm0;
    k.twistDb = 2.0;
    k.numberAbsence = dsp::AbsenceReason::Private;
    return k;
}

std::vector<std::int16_t> rendered(const CallerIdAudioKey& k) {
    dsp::CallerIdSignalOptions o;
    o.levelDbm0 = k.levelDbm0;
    o.twistDb = k.twistDb;
    o.numberAbsence = k.numberAbsence;
    return dsp::CallerIdSignal::render(k.number, k.name, k.kind, o);
}

TEST(RenderedCallerIds, GivesEachSignalAsRenderedAndKeepsItForTheNextCall) {
    RenderedCallerIds cache(std::size_t{1} << 20);
    const dsp::SignalKind kinds[] = {{dsp::Signalling::Dtmf},
                                     {dsp::Signalling::Mf},
                                     {dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf},
                                     {dsp::Signalling::Bell202, dsp::MessageFormat::Sdmf},
                                     {dsp::Signalling::V23, dsp::MessageFormat::Mdmf},
                                     {dsp::Signalling::Ntt, dsp::MessageFormat::Mdmf}};
    std::size_t kept = 0;
    for (const dsp::SignalKind kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind.signalling));
        const auto first = cache.get(key(kind));
        ASSERT_TRUE(first);
        EXPECT_EQ(*first, rendered(key(kind)));
        kept += first->size();
        EXPECT_EQ(cache.keptSamples(), kept);
        // The same signal again is the same audio, not a new rendering; another level is
        // another signal.
        EXPECT_EQ(cache.get(key(kind)), first);
        const auto quieter = cache.get(key(kind, -20.0));
        EXPECT_NE(*quieter, *first);
        EXPECT_EQ(*quieter, rendered(key(kind, -20.0)));
        // The quieter signal takes room too, so it enters the sum that the next kind's
        // keptSamples() check expects.
        kept += quieter->size();
    }
}

TEST(RenderedCallerIds, OnceItsRoomIsTakenRendersForTheCallAlone) {
    const CallerIdAudioKey bell = key({dsp::Signalling::Bell202, dsp::MessageFormat::Mdmf});
    const CallerIdAudioKey dtmf = key({dsp::Signalling::Dtmf});
    // Room for exactly the Bell 202 signal: once that is kept, nothing is left for the DTMF one.
    RenderedCallerIds cache(rendered(bell).size());
    const auto kept = cache.get(bell);
    const auto first = cache.get(dtmf);
    EXPECT_EQ(*first, rendered(dtmf));
    EXPECT_EQ(cache.keptSamples(), kept->size());
    // This compares the handles, not the samples: first is still held, and a second get() gives
    // another rendering because the earlier one was not kept.
    EXPECT_NE(cache.get(dtmf), first);
    EXPECT_EQ(cache.get(bell), kept);
}

} // namespace
} // namespace quirofone::board
