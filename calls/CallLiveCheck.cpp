/*
 * Asks the web service about one call and repeats the question until it gets a usable answer or
 * runs out of attempts. ask() stores the question, attempt() sends it from a worker, verdictOf()
 * reads the reply, and the GUI thread then logs, retries or tells the owner. The number behind
 * m_question joins these steps: ask() and cancel() raise it, and an answer carrying an older
 * number is dropped.
 */
#include "calls/CallLiveCheck.h"

#include "core/WebApi.h"
#include "platform/Dispatch.h"
#include "platform/GuiThread.h"

namespace {

constexpr int kRequestSeconds = 5;
constexpr qsizetype kMaxReplyChars = 4096;

} // namespace

// Returns 1, 0 or -1; everything doubtful ends as -1, so that only a clear "false" can end a call.
int CallLiveCheck::verdictOf(const QString &replyText)
{
    if (replyText.size() > kMaxReplyChars || !isApiResponseValid(replyText))
        return -1;
    const std::optional<QVariantMap> reply = parseApiReply(replyText);
    bool numeric = false;
    // A missing errno also converts to 0, so the numeric flag is what tells it from a real 0.
    if (!reply || reply->value(QStringLiteral("errno")).toInt(&numeric) != 0 || !numeric)
        return -1;
    const QString exist = reply->value(QStringLiteral("exist")).toString();
    if (exist == QLatin1String("true"))
        return 1;
    if (exist == QLatin1String("false"))
        return 0;
    return -1;
}

void CallLiveCheck::ask(
    Kind kind, const QString &id, std::function<void()> gone, std::function<void(const QString &)> logLine)
{
    VOXLIN_ASSERT_GUI_THREAD();
    // Runs before the empty-id test, so asking with an empty id just cancels.
    cancel();
    if (id.isEmpty())
        return;
    m_kind = kind;
    m_id = id;
    m_gone = std::move(gone);
    m_log = std::move(logLine);
    attempt(0);
}

void CallLiveCheck::cancel()
{
    m_retry.cancel();
    // An answer still on its way belongs to a question nobody asks any more.
    ++*m_question;
}

void CallLiveCheck::attempt(int n)
{
    const QString url = webBaseUrl() + QStringLiteral("/cluster/check_call.php?")
        + (m_kind == Kind::TwoParty ? QStringLiteral("callid=") : QStringLiteral("meetcallid="))
        + percent_encode_value(m_id);
    // The worker uses only its copies; the GUI thread touches the object after the weak pointer
    // proves it still exists.
    const std::weak_ptr<int> question = m_question;
    const int asked = *m_question;
    platform::dispatch_global_async([this, url, question, asked, n] {
        const int verdict = verdictOf(apiGetWithFallbackHost(url, kRequestSeconds));
        platform::dispatch_main_async([this, question, asked, n, verdict] {
            const auto live = question.lock();
            if (!live || *live != asked)
                return;
            if (verdict == 1) {
                if (m_log)
                    m_log(QStringLiteral("The service still holds the call %1 after the registration")
                              .arg(m_id));
                return;
            }
            if (verdict < 0) {
                if (m_log)
                    m_log(
                        QStringLiteral("Whether the service holds the call %1 could not be read (attempt %2)")
                            .arg(m_id)
                            .arg(n + 1));
                // n counts from 0: with 10 attempts, n = 9 is the last, and the question then
                // lapses without calling gone.
                if (n + 1 < kAttempts)
                    m_retry.start(kRetryMs, [this, n] { attempt(n + 1); });
                return;
            }
            if (m_log)
                m_log(QStringLiteral("The service holds no call %1 after the registration: the call is lost")
                          .arg(m_id));
            // The callback may end the owner of this check: nothing of it is touched after.
            const auto gone = std::move(m_gone);
            m_gone = nullptr;
            if (gone)
                gone();
        });
    });
}
