#pragma once

// The stack's sound device: one capture-and-playback device whose streams (one per direction a
// filter opens) ask the audio session, through the hooks, for the category, activation, latencies,
// routes and volume. It keeps the list of its streams so an interruption can stop the running ones
// and restart exactly those when it ends. Sound itself moves in the sound card's filters, which ask
// their stream whether it runs.
#include <atomic>
#include <mutex>
#include <vector>

enum class SoundDir { Capture = 1, Playback = 2 };
enum class SoundRoute { Default, Loudspeaker, Earpiece, Bluetooth };

class SoundDeviceStream;

class SoundDevice
{
public:
    static SoundDevice &instance();

    // Device factory start-up: installs the interruption listener and becomes the current instance.
    void factoryInit();
    // The device is gone; interruptions find no instance until the next factoryInit.
    void factoryDeinit();
    bool isCurrent() const { return m_current; }

    // 1 at the beginning of an interruption, 0 at its end; also called around the app's own
    // audio changes.
    static void interruptionListener(void *userData, unsigned state);

    std::size_t streamCount();
    std::size_t runningCount();

private:
    friend class SoundDeviceStream;
    SoundDevice() = default;
    void add(SoundDeviceStream *stream);
    void remove(SoundDeviceStream *stream);
    void handleInterruption(bool begins);

    std::recursive_mutex m_mutex;
    std::vector<SoundDeviceStream *> m_streams;
    std::atomic<bool> m_current { false };
};

class SoundDeviceStream
{
public:
    // Audio unit creation: the play-and-record category is asked for first.
    explicit SoundDeviceStream(SoundDir dir);
    // Leaves the device and asks for the ambient category.
    ~SoundDeviceStream();
    SoundDeviceStream(const SoundDeviceStream &) = delete;
    SoundDeviceStream &operator=(const SoundDeviceStream &) = delete;

    SoundDir dir() const { return m_dir; }
    // Activates the session and starts; 0.
    int start();
    // Stops; the session is deactivated when no other stream of the device still runs. 0.
    int stop();
    bool isRunning() const { return m_running; }
    bool isInterrupted() const { return m_interrupted; }

    // Latencies in ms; the setters fail (-1) for the other direction or when the session refuses.
    int setLatency(unsigned ms);
    int latency();
    // Output volume 0..100 (playback only, else -1).
    int outputVolume();
    int setRoute(SoundRoute route);
    SoundRoute route();

private:
    friend class SoundDevice;
    int startLocked();
    int stopLocked();

    const SoundDir m_dir;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_interrupted { false };
    unsigned m_latencyMs = 0;
    SoundRoute m_route = SoundRoute::Default;
};
