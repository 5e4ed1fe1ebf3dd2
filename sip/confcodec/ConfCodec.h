#pragma once

// What travels between a client and a conference room, and between two clients while their call
// turns into a conference: room identifiers, the extra headers of room calls, and the command
// messages (Base64 of a JSON object) carried in SIP MESSAGE bodies. Pure and bounded: both the
// app's conference engine and the service's rooms encode and decode through it.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>

#include "sip/confcodec/UserStatus.h"

namespace confcodec {

inline constexpr const char *kRoomPrefix = "meet_";
inline constexpr const char *kInviteUser = "INVITE_USER";
inline constexpr const char *kKickUser = "KICK_USER";
inline constexpr const char *kChangeMic = "CHANGE_MIC";
inline constexpr const char *kUserStatus = "USER_STATUS";
inline constexpr const char *kOnError = "ON_ERROR";
inline constexpr const char *kClientMessageId = "00000000";
inline constexpr const char *kMicTypeFlow = "flow";

// Tags handed to the wrapper with each command message and returned with its final status.
inline constexpr int kTagRoomCommand = 2130706433;
inline constexpr int kTagSwitchRequest = 2130706434;

// The ON_ERROR code a room answers a user who is not a member of its group at that moment, when he
// opens, joins or invites: the group service's own errno for "not in group".
inline constexpr int kErrorNotGroupMember = 105;

// Bounds on what a peer controls: the Base64 body, the members of one command, one id.
inline constexpr std::size_t kMaxBodyBytes = 32 * 1024;
inline constexpr int kMaxMembers = 256;
inline constexpr int kMaxIdChars = 256;

// "meet_" followed by at least two more "_"-separated parts.
bool isRoomId(const QString &id);
// A room call's display name "inviter|group"; both empty without a "|".
struct InviterDisplay
{
    QString inviter;
    QString groupId;
};
InviterDisplay splitInviterDisplay(const QString &displayName);

// One "Status" value: the keys hold decimal numbers in strings, "lowver" a JSON number.
struct StatusValue
{
    QString key;
    int value = 0;
};

struct Member
{
    QString userId;
    // USER_STATUS only: the "Status" keys in the order they are written.
    QList<StatusValue> status;
    // CHANGE_MIC only: the "MicType".
    QString micType;
};

struct Command
{
    QString command;
    QString id = QString::fromLatin1(kClientMessageId);
    QString sessionId;
    QString userId;
    QString groupId; // written only when not empty
    QList<Member> members; // "Member"
    // CHANGE_MIC: "On" when taking the microphone, "Off" when giving it back.
    QList<Member> micOn;
    QList<Member> micOff;
    QString error; // ON_ERROR: decimal code as text
    QByteArray detail; // ON_ERROR: "Detail" as printed JSON, empty when absent
};

// The base64 body of a command (indented JSON, as the client prints it).
QByteArray encode(const Command &command);

enum class Decoded {
    Command, // a conference command; *out holds it
    NotCommand, // not Base64, not a JSON object, no "Command" text, or an unknown command
    Malformed, // a conference command with a wrongly typed field, or too many members
    Oversized, // the body is longer than kMaxBodyBytes
};
// why: a short reason for the log when the result is Malformed or Oversized.
Decoded decode(const QByteArray &body, Command *out, QString *why = nullptr);

// The members of a decoded USER_STATUS as states, keys applied in the fixed order so that a later
// key overrides an earlier one.
QMap<QString, UserStatus> userStatuses(const Command &command);

// Builders of the commands each side sends.
Command inviteUsers(const QString &sessionId, const QString &ownId, const QStringList &userIds);
Command kickUsers(const QString &sessionId, const QString &ownId, const QStringList &userIds);
Command changeMic(const QString &sessionId, const QString &ownId, bool take);
// The refusal of a switch request: "UserID" is the peer (the receiver), the member is the refuser.
Command refuseSwitch(const QString &sessionId, const QString &peerId, const QString &ownId);
Command userStatus(
    const QString &sessionId, const QString &userId, const QString &groupId, const QList<Member> &members);
// detailJson: any JSON text, or empty for no "Detail"; text that is not JSON is left out.
Command onError(const QString &sessionId, const QString &userId, const QString &groupId, int code,
    const QByteArray &detailJson);

// Header lists handed to the wrapper: {"hdr_list":[{"Key":…,"Value":…}…]} plus "scode" for messages.
struct Header
{
    QString key;
    QString value;
    bool operator==(const Header &) const = default;
};
QByteArray headerListJson(const QList<Header> &headers, std::optional<int> scode = std::nullopt);
// False for text that is not such an object or breaks a bound; *scode is left alone without one.
bool parseHeaderList(const QByteArray &json, QList<Header> *headers, std::optional<int> *scode = nullptr);
// A room call's headers: "Message-Type" "Web", then "Group-Id" and "Invite-Users" when present.
QList<Header> roomCallHeaders(const QString &groupId, const QStringList &userIds);
// A command message's header and tag; messageType "Web" or "None".
QByteArray messageHeaderJson(const char *messageType, int tag);

// "Invite-Users": Base64 of a JSON array of ids.
QByteArray encodeInviteUsers(const QStringList &userIds);
// nullopt when the value is not Base64 of a JSON array of texts within the bounds.
std::optional<QStringList> decodeInviteUsers(const QByteArray &value);

} // namespace confcodec
