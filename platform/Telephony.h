#pragma once

#include <QString>

#include <functional>
#include <mutex>

namespace platform {

// The cellular phone of the device. The desktop has none: dialling hands a "tel:" URL to whatever the
// desktop uses for such links, and call-state events come only from tests (injectCallEvent).
class Telephony
{
public:
    enum class CallEvent { Dialing, Incoming, Connected, Disconnected };
    using Handler = std::function<void(CallEvent)>;

    static Telephony *instance();

    // Hands "tel:<number>" to the desktop; false for an empty number or when nothing took it.
    bool dial(const QString &number);
    // The call centre's event handler; it runs on the thread that reports the event.
    void setCallEventHandler(Handler handler);
    bool hasCallEventHandler() const;
    void injectCallEvent(CallEvent event);

private:
    Telephony() = default;
    mutable std::mutex m_mutex;
    Handler m_handler;
};

} // namespace platform
