/*
 * Decides where one direction of the sound card gets or puts its audio, and opens the device when
 * that is the choice. The plan is made first without touching hardware; then the opener passed in
 * is tried, and its failure turns the choice into silence. The replaceable opener is process-wide
 * and guarded by a mutex.
 */
#include "sip/stack/pjmedia-audiodev/SoundSource.h"

#include <mutex>
#include <string>

#include "platform/AlsaPcm.h"
#include "sip/stack/pjlib/pj_log.h"

namespace {

std::mutex g_openerMutex;
PcmOpener g_opener;

constexpr const char *kSoundSourceSender = "alsa_dev.c";

std::unique_ptr<PcmDevice> openAlsa(SoundDir dir, int rate, int periodSamples)
{
    const bool capture = dir == SoundDir::Capture;
    const char *what = capture ? "capture" : "playback";
    std::string error;
    auto device = platform::AlsaPcm::open(capture, rate, periodSamples, &error);
    if (!device)
        pj_log(3, kSoundSourceSender, "No %s sound device (%s), %s", what, error.c_str(),
            capture ? "capturing silence" : "dropping playback");
    else
        pj_log(4, kSoundSourceSender, "Default %s sound device open at %d Hz", what, rate);
    return device;
}

} // namespace

SoundSource sound_source_planned(bool fileSet)
{
    // A file wins even when the device is switched off, because it is checked first.
    if (fileSet)
        return SoundSource::File;
    return platform::soundDeviceSwitchedOff() ? SoundSource::Silence : SoundSource::Device;
}

SoundSourceChoice sound_source_open(
    SoundDir dir, bool fileSet, int rate, int periodSamples, const PcmOpener &opener)
{
    SoundSourceChoice choice;
    choice.source = sound_source_planned(fileSet);
    if (choice.source != SoundSource::Device)
        return choice;
    if (opener)
        choice.device = opener(dir, rate, periodSamples);
    // Covers both an empty opener and one that returned null, so Device is reported only together
    // with a usable pointer.
    if (!choice.device)
        choice.source = SoundSource::Silence;
    return choice;
}

PcmOpener sound_source_opener()
{
    std::lock_guard guard(g_openerMutex);
    // Returned by value, so the caller opens the device without holding the mutex, and a later
    // replacement does not affect a copy already taken.
    return g_opener ? g_opener : PcmOpener(&openAlsa);
}

void sound_source_set_opener(PcmOpener opener)
{
    std::lock_guard guard(g_openerMutex);
    g_opener = std::move(opener);
}
