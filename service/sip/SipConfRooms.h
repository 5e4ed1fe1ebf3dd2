#pragma once

// The service's conference rooms "meet_…": an INVITE to a room id opens the room or joins it; the
// room calls the users its members invite (from the room id, display "inviter|group"), takes its
// members' commands (MESSAGE to the room id: INVITE_USER, KICK_USER, CHANGE_MIC), tells its members
// what happens to each other (USER_STATUS) and reports refusals (ON_ERROR). Every member is an audio
// stream of the "silk" codec, scrambled on the wire, in one mix-minus conference per room: a member
// hears the others, never itself. A room ends when its last member has left.
//
// Everything here runs on the front server's worker (the router calls in there); the public
// accessors and controls take the worker's turn themselves.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/sip/SipCallRouter.h"
#include "service/sip/SipFrontServer.h"
#include "service/sip/SipRegistrar.h"

namespace confcodec {
struct Command;
}

class SipConfRooms : public SipCallRouter::RoomHandler
{
public:
    using ConnectionId = SipFrontServer::ConnectionId;

    // How many members one room holds. The room's own capacity, not tied to the configuration's
    // "maxusercount" (the group size the apps cap invitations with): a call in a bigger group rings
    // up to this many, and the room's "full" answer covers the rest.
    static constexpr int kDefaultMaxUserCount = 20;
    static constexpr std::size_t kMaxRooms = 64;
    // Rooms one user may be in at once, so that one user cannot take every room.
    static constexpr int kMaxRoomsPerUser = 4;
    static constexpr std::size_t kMaxIdChars = 64;
    // The longest "Invite-Users" header value and command body taken.
    static constexpr std::size_t kMaxInviteHeader = siplimits::kMaxHeaderValue;
    static constexpr std::size_t kMaxCommandBody = 4096;
    // A room's invitation that rings this long without an answer is cancelled (the default of
    // setRingTimeout).
    static constexpr int kRingTimeoutMs = 60000;

    struct MemberInfo
    {
        std::string user;
        bool joined = false; // false: the room's call to the user still rings
        bool mic = false; // holds the free microphone
        unsigned rtpPort = 0; // the room's port for this member
    };
    struct RoomInfo
    {
        std::string id;
        std::string groupId;
        std::string creator;
        std::vector<MemberInfo> members;
    };
    // What one member's stream took in and sent out.
    struct MediaCounts
    {
        std::uint64_t packetsReceived = 0;
        std::uint64_t packetsSent = 0;
    };

    // What happens in a room, for whoever keeps the group's running call (on the worker).
    struct RoomEvent
    {
        enum Kind {
            Opened, // user opened the room
            Calling, // the room calls user in
            Ringing, // user's client rings
            Joined, // user is in the room
            NotJoined, // user's invitation ended without him: code 401 busy, 402 declined, 403 not reached
            Left, // user left, or was lost
            Kicked, // user was removed by the room's creator
            Mic, // user took (code 1) or gave back (code 0) the free microphone
            Ended, // the last member left
        };
        Kind kind;
        std::string roomId;
        std::string groupId;
        std::string creator;
        std::string user;
        int code = 0;
        bool missed = false; // NotJoined: it rang until the room gave up on it
    };
    using RoomObserver = std::function<void(const RoomEvent &event)>;
    // Whether a group's member is called in when invited (false: he is left out quietly).
    using RingFilter = std::function<bool(
        const std::string &groupId, const std::string &user, const std::string &inviter)>;
    // Whether the user is a member of the group now. Only members open, join or invite into a group's
    // room; anyone else is refused with ON_ERROR confcodec::kErrorNotGroupMember.
    using MemberCheck = std::function<bool(const std::string &groupId, const std::string &user)>;

    SipConfRooms(SipFrontServer &server, SipRegistrar &registrar, SipCallRouter &router);
    ~SipConfRooms() override;
    SipConfRooms(const SipConfRooms &) = delete;
    SipConfRooms &operator=(const SipConfRooms &) = delete;

    // Becomes the router's room handler.
    void install();
    void setMaxUserCount(int count);
    // How long an invitation rings before the room gives up on it (no answer); invitations already
    // ringing keep the time they started with.
    void setRingTimeout(int ms);
    // Invitees whose client reports an older version (dotted numbers at the end of the User-Agent of
    // their registration) are not called in; empty: every version is welcome.
    void setMinClientVersion(const std::string &version);
    // Whether the user's registered client is new enough to be called into a room.
    bool acceptsClientVersionOf(const std::string &user);

    // A valid room id: "meet_" and at least two more "_"-separated parts, letters, digits, "_" and
    // "-" only, at most kMaxIdChars.
    static bool isRoomId(const std::string &id);
    // -1, 0, 1 as the dotted version a is below, equal to or above b (missing parts count as 0);
    // nothing when either holds no version.
    static std::optional<int> compareVersions(const std::string &a, const std::string &b);
    // The version at the end of a User-Agent ("Name/1.2.3"); empty when there is none.
    static std::string versionOfUserAgent(const std::string &userAgent);

    std::vector<RoomInfo> rooms();
    std::optional<RoomInfo> room(const std::string &id);
    std::optional<MediaCounts> mediaCounts(const std::string &roomId, const std::string &user);
    // Runs a command as if the member sent it (a test control); false when there is no such room or
    // member or the command is not one the room takes. The JSON object is the command's as it would
    // be carried, before Base64.
    bool injectCommand(const std::string &roomId, const std::string &fromUser, const std::string &json);
    // Set before start.
    void setRoomObserver(RoomObserver observer) { m_observer = std::move(observer); }
    void setRingFilter(RingFilter filter) { m_ringFilter = std::move(filter); }
    void setMemberCheck(MemberCheck check) { m_memberCheck = std::move(check); }
    // Stops calling the user into the room (he was taken off the call's list); false when the room is
    // not calling him.
    bool cancelInvitation(const std::string &roomId, const std::string &user);

    // SipCallRouter::RoomHandler
    bool handleRequest(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request) override;
    bool handleResponse(osip_transaction_t *tr, int status, osip_message_t *response) override;
    void transactionKilled(osip_transaction_t *tr) override;
    void connectionClosed(ConnectionId connection) override;
    void sweep() override;

private:
    struct Media;
    struct Room;
    void tell(
        const Room &room, RoomEvent::Kind kind, const std::string &user, int code = 0, bool missed = false);
    struct Member
    {
        std::string user;
        ConnectionId connection = 0;
        std::string callId;
        bool joined = false;
        bool mic = false;
        bool rang = false;
        std::unique_ptr<Media> media;
        // The dialog, from the room's side: its own party (with its tag), the member's party and where
        // requests to the member go.
        osip_from_t *local = nullptr;
        osip_to_t *remote = nullptr;
        osip_uri_t *target = nullptr;
        unsigned long localCSeq = 1;
        std::string localSdp;
        // While the room's call rings: its INVITE (for CANCEL) and client transaction.
        osip_message_t *invite = nullptr;
        osip_transaction_t *inviteTr = nullptr;
        std::uint64_t ringTimer = 0;

        Member() = default;
        ~Member();
        Member(const Member &) = delete;
        Member &operator=(const Member &) = delete;
    };
    struct Room;

    Room *findRoom(const std::string &id);
    Room *roomOfCall(const std::string &callId, Member **member);
    void handleInvite(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request,
        const std::string &roomId, const std::string &caller);
    void handleInDialog(
        Room &room, Member &member, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    void handleCommandMessage(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request,
        const std::string &roomId, const std::string &sender);
    // A USER_STATUS a user sends a peer about a room goes on from the room id. True when handled.
    bool relayPeerStatus(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request);
    bool runCommand(Room &room, const std::string &sender, const confcodec::Command &command);

    void inviteUsers(Room &room, const std::string &inviter, const std::vector<std::string> &users);
    bool callIn(Room &room, const std::string &user, const std::string &inviter, ConnectionId connection);
    void onCallAnswered(Room &room, Member &member, osip_message_t *response);
    void onRingTimeout(const std::string &roomId, const std::string &user);
    // Ends the member's part: BYE once joined, CANCEL while ringing, nothing when sayBye is false.
    void removeMember(Room &room, const std::string &user, bool sayBye);
    void endRoomIfEmpty(const std::string &roomId);
    void sendBye(Member &member);
    bool startMedia(Room &room, Member &member, const std::string &remoteSdp);

    // Sends one USER_STATUS from the room to each joined member: statuses of users, each a list of
    // ("key", value) pairs.
    using Status = std::vector<std::pair<std::string, int>>;
    void broadcastStatus(Room &room, const std::vector<std::pair<std::string, Status>> &statuses,
        const std::string &except = {});
    void sendStatus(
        Room &room, const std::string &to, const std::vector<std::pair<std::string, Status>> &statuses);
    // The full roster as the joining member first sees it.
    void sendRoster(Room &room, const std::string &to);
    void announceEntry(Room &room, const std::string &user);
    std::string fullRoomDetail() const;
    // False, and the user told so, when the room is a group's and he is not its member now.
    bool admitsGroupMember(const std::string &roomId, const std::string &groupId, const std::string &user);
    void sendError(const std::string &roomId, const std::string &groupId, const std::string &to, int code,
        const std::string &detailJson);
    int occupancy(const Room &room) const;
    bool versionTooOld(const std::string &user);
    std::string contactOfRoom(const std::string &roomId) const;
    std::string hostPort() const;

    SipFrontServer &m_server;
    SipRegistrar &m_registrar;
    SipCallRouter &m_router;
    int m_maxUserCount = kDefaultMaxUserCount;
    int m_ringTimeoutMs = kRingTimeoutMs;
    bool m_holdsMedia = false;
    std::string m_minClientVersion;
    std::map<std::string, std::unique_ptr<Room>> m_rooms;
    // The room's own client transactions: INVITEs (by room and user), and BYEs/CANCELs (no entry needed).
    std::map<osip_transaction_t *, std::pair<std::string, std::string>> m_invites;
    RoomObserver m_observer;
    RingFilter m_ringFilter;
    MemberCheck m_memberCheck;
};
