#pragma once

#include <QString>

#include <functional>
#include <mutex>
#include <optional>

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
    // The "telprompt" form: the user confirms the number first, then it is dialled as above. The answer
    // comes later, so the result only says whether the question was put (false with no confirmer).
    bool dialWithPrompt(const QString &number);
    // Whether this desktop can place phone calls at all: false when VOXLIN_TELEPHONY is "none" or a
    // test says so.
    bool canDial() const;
    void setCanDialForTesting(std::optional<bool> canDial);
    // Asks whether to call `number` and reports the answer: the app installs its own alert; with none
    // installed dialWithPrompt() puts no question and places no call.
    using Confirmer = std::function<void(const QString &number, std::function<void(bool dial)> answer)>;
    void setPromptConfirmer(Confirmer confirmer);
    // The call centre's event handler; it runs on the thread that reports the event.
    void setCallEventHandler(Handler handler);
    bool hasCallEventHandler() const;
    void injectCallEvent(CallEvent event);

private:
    Telephony() = default;
    mutable std::mutex m_mutex;
    Handler m_handler;
    std::optional<bool> m_canDial;
    Confirmer m_confirmer;
};

} // namespace platform
