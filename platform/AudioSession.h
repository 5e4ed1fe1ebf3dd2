#pragma once

// The app's audio session: which category and options the app asked for, whether it is active,
// the preferred buffer duration, the output-port override, the current route and interruptions.
// A desktop has no system-wide session to negotiate with, so the state is kept in-process; the
// route, the refusals and interruptions are driven by tests (and could be by a device monitor).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class AudioSession
{
public:
    enum class Category { SoloAmbient, Ambient, Playback, Record, PlayAndRecord, AudioProcessing };
    // Category options, with the values the session has always used.
    static constexpr unsigned kOptionAllowBluetooth = 4;
    enum class PortOverride { None, Speaker };
    // Output port types of the current route.
    static constexpr const char *kPortHeadphones = "Headphones";
    static constexpr const char *kPortReceiver = "Receiver";
    static constexpr const char *kPortSpeaker = "Speaker";

    // Receives the beginning (true) and end (false) of interruptions.
    using InterruptionHandler = std::function<void(bool begins)>;

    static AudioSession *sharedInstance();

    bool setCategory(Category category, unsigned options = 0);
    Category category() const;
    unsigned categoryOptions() const;
    bool setActive(bool active);
    bool isActive() const;
    bool setPreferredIOBufferDuration(double seconds);
    double preferredIOBufferDuration() const;
    bool overrideOutputAudioPort(PortOverride port);
    PortOverride outputPortOverride() const;

    double inputLatency() const;
    double outputLatency() const;
    double ioBufferDuration() const;
    double outputVolume() const;
    // Port types of the current route's outputs; the speaker while the override is on.
    std::vector<std::string> currentRouteOutputs() const;

    void setInterruptionHandler(InterruptionHandler handler);

    // Tests and device monitors.
    void setRouteOutputs(std::vector<std::string> outputs);
    void setOutputVolume(double volume);
    // The next requests of the kind are refused (the system said no).
    void setRefuseActivation(bool refuse);
    void setRefuseCategory(bool refuse);
    void beginInterruption();
    void endInterruption();
    // Back to the state of a fresh process.
    void reset();

private:
    AudioSession() = default;
    void interrupt(bool begins);

    mutable std::mutex m_mutex;
    Category m_category = Category::SoloAmbient;
    unsigned m_options = 0;
    bool m_active = false;
    double m_preferredBuffer = 0.02;
    PortOverride m_override = PortOverride::None;
    std::vector<std::string> m_routeOutputs { kPortReceiver };
    double m_outputVolume = 0.5;
    bool m_refuseActivation = false;
    bool m_refuseCategory = false;
    InterruptionHandler m_interruptionHandler;
};

} // namespace platform
