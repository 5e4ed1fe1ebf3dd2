#include "sip/stack/pjmedia-audiodev/SoundSource.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "sip/stack/pjmedia-audiodev/AlsaPcm.h"

namespace {

std::mutex g_openerMutex;
PcmOpener g_opener;

bool deviceSwitchedOff()
{
    const char *value = std::getenv("VOXLIN_SOUND_DEVICE");
    return value && std::strcmp(value, "none") == 0;
}

} // namespace

SoundSource sound_source_planned(bool fileSet)
{
    if (fileSet)
        return SoundSource::File;
    return deviceSwitchedOff() ? SoundSource::Silence : SoundSource::Device;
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
    if (!choice.device)
        choice.source = SoundSource::Silence;
    return choice;
}

PcmOpener sound_source_opener()
{
    std::lock_guard guard(g_openerMutex);
    return g_opener ? g_opener : PcmOpener(&AlsaPcm::open);
}

void sound_source_set_opener(PcmOpener opener)
{
    std::lock_guard guard(g_openerMutex);
    g_opener = std::move(opener);
}
