/*
 * Holds audio session settings as plain values behind one mutex, with no call to a sound system.
 * Setters store a value or refuse it with false, getters return copies, and two refusal flags make
 * the category and activation requests fail on demand. Interruptions pass through a private helper
 * that updates the active state and then calls the installed handler.
 */
#include "platform/AudioSession.h"

#include <algorithm>

namespace platform {

namespace {
// What a desktop sound server typically adds on each side, in seconds.
constexpr double kDeviceLatency = 0.005;
} // namespace

AudioSession *AudioSession::sharedInstance()
{
    static AudioSession session;
    return &session;
}

bool AudioSession::setCategory(Category category, unsigned options)
{
    std::lock_guard guard(m_mutex);
    // A refusal leaves both the category and the options as they were. The flag is not used up by
    // it: requests keep failing until setRefuseCategory(false) or reset.
    if (m_refuseCategory)
        return false;
    m_category = category;
    m_options = options;
    return true;
}

AudioSession::Category AudioSession::category() const
{
    std::lock_guard guard(m_mutex);
    return m_category;
}

unsigned AudioSession::categoryOptions() const
{
    std::lock_guard guard(m_mutex);
    return m_options;
}

bool AudioSession::setActive(bool active)
{
    std::lock_guard guard(m_mutex);
    // Tested before looking at the argument, so deactivation is refused too.
    if (m_refuseActivation)
        return false;
    m_active = active;
    return true;
}

bool AudioSession::isActive() const
{
    std::lock_guard guard(m_mutex);
    return m_active;
}

bool AudioSession::setPreferredIOBufferDuration(double seconds)
{
    std::lock_guard guard(m_mutex);
    // Written as a negation so that NaN, for which every comparison is false, is refused along
    // with zero and negatives. 1.0 is accepted, 1.01 is not, and a refused value leaves the
    // earlier one in place.
    if (!(seconds > 0.0) || seconds > 1.0)
        return false;
    m_preferredBuffer = seconds;
    return true;
}

double AudioSession::preferredIOBufferDuration() const
{
    std::lock_guard guard(m_mutex);
    return m_preferredBuffer;
}

bool AudioSession::overrideOutputAudioPort(PortOverride port)
{
    std::lock_guard guard(m_mutex);
    m_override = port;
    return true;
}

AudioSession::PortOverride AudioSession::outputPortOverride() const
{
    std::lock_guard guard(m_mutex);
    return m_override;
}

double AudioSession::inputLatency() const
{
    return kDeviceLatency;
}

double AudioSession::outputLatency() const
{
    return kDeviceLatency;
}

double AudioSession::ioBufferDuration() const
{
    // No lock is taken here because the called getter takes it, and std::mutex must not be locked
    // twice by one thread.
    return preferredIOBufferDuration();
}

double AudioSession::outputVolume() const
{
    std::lock_guard guard(m_mutex);
    return m_outputVolume;
}

std::vector<std::string> AudioSession::currentRouteOutputs() const
{
    std::lock_guard guard(m_mutex);
    // The override hides the stored route without changing it, so going back to None shows the
    // former outputs again.
    if (m_override == PortOverride::Speaker)
        return { kPortSpeaker };
    return m_routeOutputs;
}

void AudioSession::setInterruptionHandler(InterruptionHandler handler)
{
    std::lock_guard guard(m_mutex);
    m_interruptionHandler = std::move(handler);
}

void AudioSession::setRouteOutputs(std::vector<std::string> outputs)
{
    std::lock_guard guard(m_mutex);
    m_routeOutputs = std::move(outputs);
}

void AudioSession::setOutputVolume(double volume)
{
    std::lock_guard guard(m_mutex);
    // Kept within 0 to 1: 1.4 is stored as 1.0 and -0.2 as 0.0.
    m_outputVolume = std::clamp(volume, 0.0, 1.0);
}

void AudioSession::setRefuseActivation(bool refuse)
{
    std::lock_guard guard(m_mutex);
    m_refuseActivation = refuse;
}

void AudioSession::setRefuseCategory(bool refuse)
{
    std::lock_guard guard(m_mutex);
    m_refuseCategory = refuse;
}

void AudioSession::beginInterruption()
{
    interrupt(true);
}

void AudioSession::endInterruption()
{
    interrupt(false);
}

void AudioSession::interrupt(bool begins)
{
    InterruptionHandler handler;
    {
        std::lock_guard guard(m_mutex);
        // Only the beginning changes the state. The end does not reactivate the session; that
        // takes a setActive(true) call.
        if (begins)
            m_active = false;
        // A copy, so the handler may be replaced or cleared while the call below is running.
        handler = m_interruptionHandler;
    }
    // Called without the lock: the handler restarts streams, which talk to the session again.
    if (handler)
        handler(begins);
}

void AudioSession::reset()
{
    std::lock_guard guard(m_mutex);
    // These values repeat the member initialisers in the header; change both together, or a reset
    // session differs from a new one.
    m_category = Category::SoloAmbient;
    m_options = 0;
    m_active = false;
    m_preferredBuffer = 0.02;
    m_override = PortOverride::None;
    m_routeOutputs = { kPortReceiver };
    m_outputVolume = 0.5;
    m_refuseActivation = m_refuseCategory = false;
    m_interruptionHandler = nullptr;
}

} // namespace platform
