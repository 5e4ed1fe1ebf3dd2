// The wrapper's instant messages: "text/json" MESSAGE requests with an optional header list and
// tag, and the received ones that may reach the delegate.
#include <cJSON.h>

#include <cstring>

#include "core/DeploymentConfig.h"
#include "sip/CPjsua.h"
#include "sip/stack/pjlib/sip_limits.h"
#include "sip/stack/pjsua-lib/pjsua.h"

namespace {

constexpr const char *kCPjsuaMessageSender = "CPjsua";
constexpr const char *kMessageType = "text/json";
constexpr const char *kRoomPrefix = "meet_";

const std::string &serviceUser()
{
    // Read from the configuration on the first call and kept for the rest of the process.
    static const std::string user = DeploymentConfig::serviceSipUser().toStdString();
    return user;
}

} // namespace

// Adds to the message's header list and never clears it. A bad entry is skipped and the rest go
// on; a null message or a list that is not an array adds nothing.
void CPjsua::translate_msg_hdr(pjsua_msg_data *msgData, const cJSON *hdrList)
{
    if (!msgData || !cJSON_IsArray(hdrList))
        return;
    int index = 0;
    const cJSON *entry = nullptr;
    cJSON_ArrayForEach(entry, hdrList)
    {
        // Counts every entry looked at, including those skipped. The index has already moved on
        // when the log lines below run, hence their index - 1.
        if (index++ >= kMaxHeaderEntries) {
            pj_log(2, kCPjsuaMessageSender, "Header list longer than %d entries cut", kMaxHeaderEntries);
            return;
        }
        const cJSON *key = cJSON_GetObjectItemCaseSensitive(entry, "Key");
        const cJSON *value = cJSON_GetObjectItemCaseSensitive(entry, "Value");
        if (!cJSON_IsString(key) || !cJSON_IsString(value)) {
            pj_log(2, kCPjsuaMessageSender, "Header list entry %d without Key and Value texts left out", index - 1);
            continue;
        }
        // A name or value with a line break would write a header of the sender's choosing. One over
        // the size limits stays in the list: the stack refuses the request that would carry it, so
        // that it fails with a reason instead of going out without it.
        const bool fits = siplimits::headerFits(std::strlen(key->valuestring), std::strlen(value->valuestring));
        if (fits && !pjsip_hdr_is_safe(key->valuestring, value->valuestring)) {
            pj_log(2, kCPjsuaMessageSender, "Header list entry %d refused: not a safe header", index - 1);
            continue;
        }
        msgData->hdr_list.emplace_back(key->valuestring, value->valuestring);
    }
}

int CPjsua::sendMessage(const char *body, const char *to)
{
    return sendImMessage(body, to, nullptr, false);
}

int CPjsua::sendMessageEx(const char *body, const char *to, const char *headers)
{
    return sendImMessage(body, to, headers, true);
}

// Shared by both send calls; extended turns on the header JSON and changes the default tag. Checks
// run in the order registration, JSON, recipient, so an unregistered account hides a bad
// recipient.
int CPjsua::sendImMessage(const char *body, const char *to, const char *headers, bool extended)
{
    threadCheck();
    PjsuaLockGuard guard;
    if (accState.accId < 0 || accState.registered == 0)
        return SUA_NOT_REGISTERED_OR_REFUSED;
    cJSON *json = nullptr;
    if (extended && headers) {
        // Looks at one byte more than allowed, so a text of exactly kMaxHeaderJson bytes passes
        // and a longer one is refused without scanning it all.
        const std::size_t len = strnlen(headers, kMaxHeaderJson + 1);
        json = len <= kMaxHeaderJson ? cJSON_ParseWithLength(headers, len) : nullptr;
        if (!json)
            return SUA_NOT_REGISTERED_OR_REFUSED;
    }
    std::string uri;
    // A null recipient or one over 255 bytes never reaches buildUserUri, and the log line then
    // shows an empty address.
    const bool valid = to && std::strlen(to) <= 255 && buildUserUri(to, &uri);
    pj_log(5, kCPjsuaMessageSender, "Sending message to %s.\r", uri.c_str());
    if (!valid) {
        cJSON_Delete(json);
        return SUA_MISSING_ARGUMENT;
    }
    pjsua_msg_data msgData;
    // Default tag: -1 for an extended message, 0 for a plain one. A numeric "scode" replaces it,
    // so {"scode": 7} sends tag 7.
    int tag = extended ? -1 : 0;
    if (json) {
        translate_msg_hdr(&msgData, cJSON_GetObjectItemCaseSensitive(json, "hdr_list"));
        const cJSON *scode = cJSON_GetObjectItemCaseSensitive(json, "scode");
        if (cJSON_IsNumber(scode))
            tag = scode->valueint;
        // Freed only now because scode and the header list point into this tree.
        cJSON_Delete(json);
    }
    const pj_status_t status
        = pjsua_im_send(accState.accId, uri, kMessageType, body ? body : "", &msgData, std::intptr_t(tag));
    // A refusal by the stack gives the same code as a missing registration, so callers cannot tell
    // the two apart.
    return status == PJ_SUCCESS ? SUA_SUCCESS : SUA_NOT_REGISTERED_OR_REFUSED;
}

bool CPjsua::onPager(const std::string &from, const char *body, std::size_t len)
{
    const std::string user = pjsip_uri_user(from);
    // rfind with position 0 matches only at the start: "meet_12" passes, "my_meet_12" does not.
    bool allowed = !user.empty() && (user == serviceUser() || user.rfind(kRoomPrefix, 0) == 0);
    if (!allowed && !user.empty()) {
        // The call's peer is compared under the lock, and only while a call is being processed.
        PjsuaLockGuard guard;
        allowed = accState.processingCallId != -1 && user == m_callPeerUser;
    }
    if (!allowed) {
        pj_log(3, kCPjsuaMessageSender, "MESSAGE from %.64s dropped: not the service, a room or the call's peer",
            user.c_str());
        // A dropped message returns true just like a delivered one.
        return true;
    }
    // Built with an explicit length, so the body needs no terminating zero; a null body becomes an
    // empty text whatever len says.
    std::string text(body ? body : "", body ? len : 0);
    notifyDelegate([user, text = std::move(text)](
                       PjsuaCallback &delegate) { delegate.onMessageRecievedFrom(user, text); });
    return true;
}

bool CPjsua::onPagerStatus(int callId, const std::string &uri, const std::string &body, int status, int tag)
{
    // The delegate takes the call id as decimal text, so 12 arrives as "12".
    const std::string id = std::to_string(callId);
    notifyDelegate([id, uri, body, status, tag](
                       PjsuaCallback &delegate) { delegate.onMessageStatus(id, uri, body, status, tag); });
    return true;
}
