/*
 * Keeps rendered caller-ID signals by key and hands them out as shared pointers, so a caller's
 * audio lives as long as the caller holds it, kept here or not. Nothing is evicted.
 */
#include "quirofone/board/rendered_caller_ids.h"

namespace quirofone::board {

namespace {

// About 8 MiB: the built-in callers in every signalling take a tenth of it.
constexpr std::size_t kSharedSamples = std::size_t{4} << 20;

} // namespace

RenderedCallerIds& RenderedCallerIds::shared() {
    static RenderedCallerIds cache(kSharedSamples);
    return cache;
}

RenderedCallerIds::RenderedCallerIds(std::size_t maxSamples)
    : maxSamples_(maxSamples) {}

RenderedCallerIds::Audio RenderedCallerIds::get(const CallerIdAudioKey& key) {
    if (const auto it = kept_.find(key); it != kept_.end())
        return it->second;
    dsp::CallerIdSignalOptions options;
    options.levelDbm0 = key.levelDbm0;
    options.twistDb = key.twistDb;
    options.numberAbsence = key.numberAbsence;
    auto audio = std::make_shared<const std::vector<std::int16_t>>(
        dsp::CallerIdSignal::render(key.number, key.name, key.kind, options));
    // The size is tested first, so samples_ stays within the limit; a signal too large for the
    // remaining room is returned unkept, and a shorter one may still fit later.
    if (samples_ + audio->size() <= maxSamples_ && kept_.emplace(key, audio).second)
        samples_ += audio->size();
    return audio;
}

std::size_t RenderedCallerIds::keptSamples() const {
    return samples_;
}

} // namespace quirofone::board
