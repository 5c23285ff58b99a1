#pragma once

// A private ALSA configuration for tests of what records from ALSA with no sound card: a file
// in the test's folder that ALSA_CONFIG_PATH names while this lives, so that neither the
// machine's configuration nor the user's is read, with the test's PCMs in it. PULSE_SERVER
// names a socket nobody listens on, so that no sound server answers either.
//
// Each PCM plays a raw file of 8 kHz 16-bit mono samples, play() writes, from its start at
// each open:
// - File: ALSA's file plugin over the null plugin, behind plug (as a user would try it): no
//   clock of its own, it hands over all it is asked for.
// - TestLine: tests/support/alsa_test_line_plugin.cpp, which can be unplugged and overrun.
// - ClockedTestLine: the same, filling at its rate by the monotonic clock, as a card does.

#include "scoped_environment.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace bina::testing {

class AlsaTestConfig {
public:
    enum class Kind { File, TestLine, ClockedTestLine };
    struct Pcm {
        const char* name;
        Kind kind;
        bool isDefault = false; // also ALSA's default PCM
    };

    AlsaTestConfig(const QString& folder, std::vector<Pcm> pcms);
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    void play(const char* pcm, const std::vector<std::int16_t>& samples) const;
    // A TestLine's device unplugged, and plugged in again.
    void unplug(const char* pcm) const;
    void plugIn(const char* pcm) const;
    // A TestLine overruns once; overran() says whether it has.
    void overrun(const char* pcm) const;
    bool overran(const char* pcm) const;

private:
    QString path(const char* pcm, const char* what) const;

    QString folder_;
    std::optional<ScopedEnvironment> config_, server_;
};

} // namespace bina::testing
