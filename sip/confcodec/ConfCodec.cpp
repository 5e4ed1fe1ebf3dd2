/*
 * Converts conference commands, header lists and invite lists between C++ values and JSON text,
 * with Base64 around the commands and invite lists. Outgoing, a builder such as inviteUsers fills
 * a Command and encode writes it as a cJSON tree, prints that and wraps it. Incoming, decode
 * unwraps the body, recognises the command name, then lets Reader check the fields one by one into
 * a local Command that reaches the caller only when all of them pass. userStatuses is a further
 * step for a decoded status message. The functions share no mutable state; each call owns its
 * tree.
 */
#include "sip/confcodec/ConfCodec.h"

#include <cJSON.h>

#include <cstring>
#include <memory>

namespace confcodec {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Owns the root of a tree, so that every early return frees it. Items attached to a tree must not
// be wrapped as well, since deleting the root deletes them too.
JsonPtr json(cJSON *item)
{
    return JsonPtr(item, &cJSON_Delete);
}

// A null result from cJSON becomes an empty array.
QByteArray printed(const cJSON *item, bool formatted)
{
    char *text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
    QByteArray out(text ? text : "");
    // cJSON allocated the text, so cJSON has to free it, and only after out holds its own copy.
    cJSON_free(text);
    return out;
}

void addText(cJSON *object, const char *key, const QString &value)
{
    // cJSON copies both the string and the key, so the temporary UTF-8 buffers may die at the end
    // of the statement.
    cJSON_AddItemToObject(object, key, cJSON_CreateString(value.toUtf8().constData()));
}

// The returned array has no owner until the caller attaches it to a tree. An empty list gives [],
// not null.
cJSON *memberArray(const QList<Member> &members)
{
    cJSON *array = cJSON_CreateArray();
    for (const Member &m : members) {
        cJSON *item = cJSON_CreateObject();
        addText(item, "UserID", m.userId);
        // Optional parts are left out when empty, so a plain invited member is just
        // {"UserID":"x"}.
        if (!m.micType.isEmpty())
            addText(item, "MicType", m.micType);
        if (!m.status.isEmpty()) {
            cJSON *status = cJSON_CreateObject();
            // List order becomes the order in the JSON: { "join", 402 } is written as
            // "join":"402".
            for (const StatusValue &s : m.status) {
                // "lowver" is the one key whose value is a JSON number.
                if (s.key == u"lowver")
                    cJSON_AddItemToObject(status, "lowver", cJSON_CreateNumber(s.value));
                else
                    addText(status, s.key.toUtf8().constData(), QString::number(s.value));
            }
            cJSON_AddItemToObject(item, "Status", status);
        }
        cJSON_AddItemToArray(array, item);
    }
    return array;
}

// For these commands encode writes "Member" even when the list is empty.
bool carriesMembers(const QString &command)
{
    return command == QLatin1String(kInviteUser) || command == QLatin1String(kKickUser)
        || command == QLatin1String(kUserStatus);
}

// The match is exact and case-sensitive. It decides whether decode goes on to check fields or
// answers NotCommand.
bool isKnownCommand(const QString &command)
{
    return carriesMembers(command) || command == QLatin1String(kChangeMic)
        || command == QLatin1String(kOnError);
}

// Reads the decimal number a text holds; false for anything else.
bool decimal(const QString &text, int *value)
{
    bool ok = false;
    // Surrounding spaces are accepted, so " 602 " reads as 602. An empty text, "12a", "0x10" and a
    // number too large for int all fail and leave *value as it was.
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        *value = v;
    return ok;
}

// Reading a received object: a missing key reads as empty, a key of the wrong type fails.
class Reader
{
public:
    // The reason for the failure; decode hands it on with Malformed.
    QString why;

    // A missing key returns true without touching *out, so the caller's initial value stands.
    bool text(const cJSON *object, const char *key, QString *out)
    {
        const cJSON *item = cJSON_GetObjectItemCaseSensitive(object, key);
        if (!item)
            return true;
        if (!cJSON_IsString(item) || !item->valuestring)
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        *out = QString::fromUtf8(item->valuestring);
        // Counts UTF-16 units: 256 pass, 257 fail. By then *out already holds the long text, so a
        // caller must discard it on false.
        if (out->size() > kMaxIdChars)
            return fail(QStringLiteral("\"%1\" is too long").arg(QLatin1String(key)));
        return true;
    }

    bool status(const cJSON *object, QList<StatusValue> *out)
    {
        const cJSON *entry = nullptr;
        // The macro walks the linked children, which works for an object as well as an array.
        // Repeated keys are all kept, in message order.
        cJSON_ArrayForEach(entry, object)
        {
            const QString key = QString::fromUtf8(entry->string ? entry->string : "");
            int value = 0;
            if (key == u"lowver") {
                if (!cJSON_IsNumber(entry))
                    return fail(QStringLiteral("\"lowver\" is not a number"));
                // valueint is the number cut to an int: a fraction is dropped and a value outside
                // the int range is held at the nearest limit.
                value = entry->valueint;
            } else if (!cJSON_IsString(entry) || !decimal(QString::fromUtf8(entry->valuestring), &value)) {
                // The key comes from the peer, so only its first 32 characters go into the reason.
                return fail(
                    QStringLiteral("\"Status\" value \"%1\" is not a decimal text").arg(key.left(32)));
            }
            out->append({ key, value });
        }
        return true;
    }

    // Members without "UserID" (or, where asked, without "Status") are skipped.
    bool members(const cJSON *object, const char *key, bool needStatus, QList<Member> *out)
    {
        const cJSON *array = cJSON_GetObjectItemCaseSensitive(object, key);
        if (!array)
            return true;
        if (!cJSON_IsArray(array))
            return fail(QStringLiteral("\"%1\" is not an array").arg(QLatin1String(key)));
        // Checked before any member is read, so members that would be skipped below count too. The
        // bound applies to each array separately.
        if (cJSON_GetArraySize(array) > kMaxMembers)
            return fail(QStringLiteral("more than %1 members").arg(kMaxMembers));
        const cJSON *item = nullptr;
        cJSON_ArrayForEach(item, array)
        {
            if (!cJSON_IsObject(item))
                return fail(QStringLiteral("a member is not an object"));
            const cJSON *status = cJSON_GetObjectItemCaseSensitive(item, "Status");
            // Only the presence of the keys matters here. A "UserID" that exists with the wrong
            // type is not skipped; text() below fails on it.
            if (!cJSON_GetObjectItemCaseSensitive(item, "UserID") || (needStatus && !status))
                continue;
            Member m;
            if (!text(item, "UserID", &m.userId) || !text(item, "MicType", &m.micType))
                return false;
            if (status) {
                if (!cJSON_IsObject(status))
                    return fail(QStringLiteral("\"Status\" is not an object"));
                // The local variable hides the method of the same name, hence this->.
                if (!this->status(status, &m.status))
                    return false;
            }
            out->append(m);
        }
        return true;
    }

private:
    // Returns false in every case, so a check can record its reason and leave in one statement.
    bool fail(const QString &reason)
    {
        why = reason;
        return false;
    }
};

// The order decides which key wins where several set one field: "kick" over "kicked", "flowmic"
// over "fixmic" over "mic", and "lowver" over "join". Moving an entry can change the resulting
// state.
constexpr const char *kStatusOrder[]
    = { "join", "quit", "kicked", "mic", "online", "kick", "fixmic", "flowmic", "lowver" };

} // namespace

bool isRoomId(const QString &id)
{
    // "meet_a_b" splits into three parts and passes, "meet_a" into two and fails. Empty parts
    // count as parts.
    return id.startsWith(QLatin1String(kRoomPrefix)) && id.split(u'_').size() >= 3;
}

InviterDisplay splitInviterDisplay(const QString &displayName)
{
    const QStringList parts = displayName.split(u'|');
    if (parts.size() < 2)
        return {};
    // Anything after a second "|" is dropped: "a|b|c" gives a and b.
    return { parts.at(0), parts.at(1) };
}

QByteArray encode(const Command &command)
{
    // The four fields that follow are written even when empty; the later ones depend on the
    // command or on having content.
    JsonPtr root = json(cJSON_CreateObject());
    addText(root.get(), "Command", command.command);
    addText(root.get(), "ID", command.id);
    addText(root.get(), "SessionID", command.sessionId);
    addText(root.get(), "UserID", command.userId);
    if (!command.groupId.isEmpty())
        addText(root.get(), "GroupID", command.groupId);
    if (carriesMembers(command.command) || !command.members.isEmpty())
        cJSON_AddItemToObject(root.get(), "Member", memberArray(command.members));
    if (!command.micOn.isEmpty())
        cJSON_AddItemToObject(root.get(), "On", memberArray(command.micOn));
    if (!command.micOff.isEmpty())
        cJSON_AddItemToObject(root.get(), "Off", memberArray(command.micOff));
    if (command.command == QLatin1String(kOnError)) {
        addText(root.get(), "Error", command.error);
        if (!command.detail.isEmpty()) {
            // The detail is parsed so that it nests as JSON instead of becoming a quoted string.
            // Text that does not parse yields null and adds no key; a parsed tree passes to root,
            // which frees it.
            if (cJSON *detail = cJSON_ParseWithLength(command.detail.constData(), command.detail.size()))
                cJSON_AddItemToObject(root.get(), "Detail", detail);
        }
    }
    return printed(root.get(), true).toBase64();
}

// The checks run from the outside in: until the command name is recognised, a body that does not
// fit is NotCommand, and only after that can a bad field make it Malformed. *out changes only on
// Command.
Decoded decode(const QByteArray &body, Command *out, QString *why)
{
    // Measured on the body as received, before any decoding work; surrounding whitespace counts.
    if (body.size() > qsizetype(kMaxBodyBytes)) {
        if (why)
            *why = QStringLiteral("body of %1 bytes is over the bound").arg(body.size());
        return Decoded::Oversized;
    }
    // Strict decoding rejects every character outside the Base64 alphabet, so a trailing line
    // break would fail without the trim.
    const auto bytes
        = QByteArray::fromBase64Encoding(body.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty())
        return Decoded::NotCommand;
    JsonPtr root = json(cJSON_ParseWithLength(bytes.decoded.constData(), bytes.decoded.size()));
    // A failed parse leaves root null, which cJSON_IsObject also answers with false.
    if (!cJSON_IsObject(root.get()))
        return Decoded::NotCommand;
    const cJSON *name = cJSON_GetObjectItemCaseSensitive(root.get(), "Command");
    if (!cJSON_IsString(name) || !isKnownCommand(QString::fromUtf8(name->valuestring)))
        return Decoded::NotCommand;

    Command c;
    c.command = QString::fromUtf8(name->valuestring);
    // A new Command starts with the client's default id. Clearing it makes a message without "ID"
    // read as empty instead of as that default.
    c.id.clear();
    Reader r;
    const bool isStatus = c.command == QLatin1String(kUserStatus);
    // The chain stops at the first failure, so r.why names the first bad field. "On" and "Off" are
    // read for every command, and only a status message skips members that lack "Status".
    bool ok = r.text(root.get(), "ID", &c.id) && r.text(root.get(), "SessionID", &c.sessionId)
        && r.text(root.get(), "UserID", &c.userId) && r.text(root.get(), "GroupID", &c.groupId)
        && r.members(root.get(), "Member", isStatus, &c.members)
        && r.members(root.get(), "On", false, &c.micOn) && r.members(root.get(), "Off", false, &c.micOff);
    if (ok && c.command == QLatin1String(kOnError)) {
        int code = 0;
        ok = r.text(root.get(), "Error", &c.error);
        // A missing or empty "Error" is accepted. The parsed code is only a check; c.error keeps
        // the text as it came.
        if (ok && !c.error.isEmpty() && !decimal(c.error, &code)) {
            ok = false;
            r.why = QStringLiteral("\"Error\" is not a decimal text");
        }
        if (const cJSON *detail = cJSON_GetObjectItemCaseSensitive(root.get(), "Detail"))
            c.detail = printed(detail, true);
    }
    if (!ok) {
        if (why)
            *why = r.why;
        return Decoded::Malformed;
    }
    *out = std::move(c);
    return Decoded::Command;
}

QMap<QString, UserStatus> userStatuses(const Command &command)
{
    QMap<QString, UserStatus> out;
    for (const Member &m : command.members) {
        UserStatus state;
        // Walking the fixed order outside and the member's keys inside makes the order in the
        // message irrelevant between different keys: with "flowmic" 1 sent before "mic" 0, "mic"
        // is still applied first and the result is kMicFree. A key repeated in one member takes
        // its last value.
        for (const char *key : kStatusOrder) {
            for (const StatusValue &s : m.status) {
                if (s.key == QLatin1String(key))
                    state.applyStatusKey(s.key, s.value);
            }
        }
        // If a user appears twice, the later member replaces the earlier state entirely; the two
        // are not merged.
        out.insert(m.userId, state);
    }
    return out;
}

namespace {

// The id keeps its default and the group stays empty, so encode writes no "GroupID".
Command withMembers(const char *name, const QString &sessionId, const QString &ownId, const QStringList &ids)
{
    Command c;
    c.command = QLatin1String(name);
    c.sessionId = sessionId;
    c.userId = ownId;
    for (const QString &id : ids)
        c.members.append({ id, {}, {} });
    return c;
}

} // namespace

Command inviteUsers(const QString &sessionId, const QString &ownId, const QStringList &userIds)
{
    return withMembers(kInviteUser, sessionId, ownId, userIds);
}

Command kickUsers(const QString &sessionId, const QString &ownId, const QStringList &userIds)
{
    return withMembers(kKickUser, sessionId, ownId, userIds);
}

Command changeMic(const QString &sessionId, const QString &ownId, bool take)
{
    Command c;
    c.command = QLatin1String(kChangeMic);
    c.sessionId = sessionId;
    c.userId = ownId;
    // Taking gives "On":[{"UserID":ownId,"MicType":"flow"}] and no "Off"; giving back is the
    // reverse.
    const Member me { ownId, {}, QLatin1String(kMicTypeFlow) };
    (take ? c.micOn : c.micOff).append(me);
    return c;
}

Command refuseSwitch(const QString &sessionId, const QString &peerId, const QString &ownId)
{
    // On the wire the refuser's entry reads "Status":{"join":"402"}; the receiver's userStatuses
    // turns it into join() == 402 under ownId.
    return userStatus(sessionId, peerId, {}, { Member { ownId, { { QStringLiteral("join"), 402 } }, {} } });
}

Command userStatus(
    const QString &sessionId, const QString &userId, const QString &groupId, const QList<Member> &members)
{
    Command c;
    c.command = QLatin1String(kUserStatus);
    c.sessionId = sessionId;
    c.userId = userId;
    c.groupId = groupId;
    // Each member needs at least one status value: encode omits an empty "Status", and decode then
    // skips that member.
    c.members = members;
    return c;
}

Command onError(const QString &sessionId, const QString &userId, const QString &groupId, int code,
    const QByteArray &detailJson)
{
    Command c;
    c.command = QLatin1String(kOnError);
    c.sessionId = sessionId;
    c.userId = userId;
    c.groupId = groupId;
    c.error = QString::number(code);
    // Kept unparsed here; encode decides whether it is JSON.
    c.detail = detailJson;
    return c;
}

QByteArray headerListJson(const QList<Header> &headers, std::optional<int> scode)
{
    JsonPtr root = json(cJSON_CreateObject());
    // Borrowed pointer: root owns the array. It is added even for no headers, giving
    // "hdr_list":[], which parseHeaderList accepts.
    cJSON *list = cJSON_AddArrayToObject(root.get(), "hdr_list");
    for (const Header &h : headers) {
        cJSON *item = cJSON_CreateObject();
        addText(item, "Key", h.key);
        addText(item, "Value", h.value);
        cJSON_AddItemToArray(list, item);
    }
    if (scode)
        cJSON_AddNumberToObject(root.get(), "scode", *scode);
    return printed(root.get(), false);
}

// Stricter than decode: one entry without a text "Key" and "Value" rejects the whole list. Both
// outputs are written after the last check, so a failure leaves them untouched.
bool parseHeaderList(const QByteArray &text, QList<Header> *headers, std::optional<int> *scode)
{
    constexpr qsizetype kMaxHeaderJson = 8192;
    constexpr int kMaxHeaders = 32;
    if (text.size() > kMaxHeaderJson)
        return false;
    JsonPtr root = json(cJSON_ParseWithLength(text.constData(), text.size()));
    // root may still be null here; the lookup then gives null and the next test rejects both
    // cases.
    const cJSON *list = cJSON_GetObjectItemCaseSensitive(root.get(), "hdr_list");
    if (!cJSON_IsObject(root.get()) || !cJSON_IsArray(list) || cJSON_GetArraySize(list) > kMaxHeaders)
        return false;
    QList<Header> out;
    const cJSON *item = nullptr;
    cJSON_ArrayForEach(item, list)
    {
        const cJSON *key = cJSON_GetObjectItemCaseSensitive(item, "Key");
        const cJSON *value = cJSON_GetObjectItemCaseSensitive(item, "Value");
        if (!cJSON_IsString(key) || !cJSON_IsString(value))
            return false;
        out.append({ QString::fromUtf8(key->valuestring), QString::fromUtf8(value->valuestring) });
    }
    const cJSON *code = cJSON_GetObjectItemCaseSensitive(root.get(), "scode");
    if (code && !cJSON_IsNumber(code))
        return false;
    if (code && scode)
        *scode = code->valueint;
    *headers = out;
    return true;
}

QList<Header> roomCallHeaders(const QString &groupId, const QStringList &userIds)
{
    QList<Header> headers { { QStringLiteral("Message-Type"), QStringLiteral("Web") } };
    if (!groupId.isEmpty())
        headers.append({ QStringLiteral("Group-Id"), groupId });
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    if (!userIds.isEmpty())
        headers.append({ QStringLiteral("Invite-Users"), QString::fromLatin1(encodeInviteUsers(userIds)) });
    return headers;
}

QByteArray messageHeaderJson(const char *messageType, int tag)
{
    // The tag travels as "scode"; a JSON number held as a double carries any 32-bit int exactly.
    return headerListJson({ { QStringLiteral("Message-Type"), QLatin1String(messageType) } }, tag);
}

QByteArray encodeInviteUsers(const QStringList &userIds)
{
    JsonPtr array = json(cJSON_CreateArray());
    for (const QString &id : userIds)
        cJSON_AddItemToArray(array.get(), cJSON_CreateString(id.toUtf8().constData()));
    // Printed compactly and encoded without line breaks, so the value stays on one line. An empty
    // list gives "W10=", the Base64 of [].
    return printed(array.get(), false).toBase64();
}

std::optional<QStringList> decodeInviteUsers(const QByteArray &value)
{
    if (value.size() > qsizetype(kMaxBodyBytes))
        return std::nullopt;
    const auto bytes
        = QByteArray::fromBase64Encoding(value.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    JsonPtr array = json(cJSON_ParseWithLength(bytes.decoded.constData(), bytes.decoded.size()));
    // Empty input decodes to nothing, parses to null and is rejected here.
    if (!cJSON_IsArray(array.get()) || cJSON_GetArraySize(array.get()) > kMaxMembers)
        return std::nullopt;
    QStringList ids;
    const cJSON *item = nullptr;
    cJSON_ArrayForEach(item, array.get())
    {
        // The length is counted in UTF-8 bytes. One wrong or overlong id rejects the whole list.
        if (!cJSON_IsString(item) || std::strlen(item->valuestring) > std::size_t(kMaxIdChars))
            return std::nullopt;
        ids.append(QString::fromUtf8(item->valuestring));
    }
    return ids;
}

} // namespace confcodec
