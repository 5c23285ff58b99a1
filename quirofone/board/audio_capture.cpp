/*
 * Picks a capture backend from the spelling of the device string alone, then builds the matching
 * capture; no device is probed to make the choice.
 */
#include "quirofone/board/audio_capture.h"

#include "quirofone/board/alsa_capture.h"
#include "quirofone/board/default_input_capture.h"
#include "quirofone/board/pulse_capture.h"

namespace quirofone::board {

CaptureChoice chooseCapture(const QString& device) {
    using B = CaptureChoice::Backend;
    // Without this case the name would reach the last return and lose the ALSA fallback.
    if (device == u"default")
        return {B::SoundServerElseAlsa, device};
    // Comes before the colon test so that the prefix is cut: "alsa:hw:1,0" gives the PCM name
    // "hw:1,0".
    if (device.startsWith(u"alsa:"))
        return {B::Alsa, device.mid(5)};
    // Sound servers name their sources with dots and dashes, never a colon.
    if (device.contains(u':') || device == u"sysdefault")
        return {B::Alsa, device};
    return {B::SoundServer, device};
}

std::unique_ptr<AudioCapture> makeAudioCapture(const QString& device,
                                               std::shared_ptr<Clock> clock) {
    const CaptureChoice choice = chooseCapture(device);
    switch (choice.backend) {
    case CaptureChoice::Backend::SoundServer:
        // Leaves the switch for the PulseCapture return at the end.
        break;
    case CaptureChoice::Backend::Alsa:
        return std::make_unique<AlsaCapture>(choice.name, std::move(clock));
    case CaptureChoice::Backend::SoundServerElseAlsa:
        return std::make_unique<DefaultInputCapture>(std::move(clock));
    }
    return std::make_unique<PulseCapture>(choice.name);
}

} // namespace quirofone::board
