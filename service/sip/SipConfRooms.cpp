/*
 * Hosts audio conferences as a SIP endpoint: users call a room id or are called in from it, and
 * their streams meet in one mix per room. The router offers requests, responses and closed
 * connections here first. A member enters through handleInvite, or through callIn and then
 * onCallAnswered, and both ways pass startMedia. Leaving goes through removeMember, with the
 * observer told before the other members, and endRoomIfEmpty comes last because it may destroy the
 * room. Rooms, members and pending invitations have no lock of their own: setters and destructor
 * take the endpoint's lock, the accessors run on its worker.
 */
#include "service/sip/SipConfRooms.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <osipparser2/osip_parser.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "sip/confcodec/ConfCodec.h"
#include "sip/stack/pjlib/pj_log.h"
#include "sip/stack/pjmedia-codec/silk.h"
#include "sip/stack/pjmedia/media_endpt.h"
#include "sip/stack/pjmedia/media_library.h"
#include "sip/stack/pjmedia/sdp_neg.h"
#include "sip/stack/pjmedia/stream_ports.h"
#include "sip/stack/pjsip-ua/SipInvSession.h"
#include "sip/stack/pjsip/SipDigest.h"
#include "sip/stack/pjsip/SipMessageText.h"

namespace {

constexpr const char *kSipConfRoomsSender = "conf_rooms";
// Used both to open the streams and in the SDP the room sends, so the address a member is told is
// the one its stream listens on.
constexpr const char *kMediaAddr = "127.0.0.1";
// The mixing rate: the wideband "silk" mode; narrowband members are resampled by the conference.
constexpr int kMixRate = 16000;
// In milliseconds; handed to the stream at its start in startMedia, which then turns the adaptive
// compensation off.
constexpr int kJitterMs = 60;

// Codes the room reports under "join": the member is in, its invitation rings, or why it did not
// come in. The apps show 401 as no answer, 402 and 404 as busy and 403 as offline.
constexpr int kJoinEntered = 1;
constexpr int kJoinRinging = 183;
constexpr int kJoinNoAnswer = 401;
constexpr int kJoinDeclined = 402;
constexpr int kJoinUnreachable = 403;
constexpr int kJoinBusy = 404;

// Gives "" for a missing URI or one without a user part, so callers can compare or look up the
// result without a null check of their own.
std::string roomUserOf(const osip_uri_t *uri)
{
    return uri && uri->username ? std::string(uri->username) : std::string();
}

// Keeps an absent header (nullopt) apart from one that is there without a value (""). handleInvite
// relies on this: without Invite-Users nobody is called in, while an empty one still goes to the
// decoder. Only the first header of that name is read.
std::optional<std::string> headerValue(const osip_message_t *msg, const char *name)
{
    osip_header_t *header = nullptr;
    if (osip_message_header_get_byname(msg, name, 0, &header) >= 0 && header)
        return std::string(header->hvalue ? header->hvalue : "");
    return std::nullopt;
}

// Takes the first body part by its stored length rather than up to a zero byte. A message without
// a body gives "", which the SDP and command decoding then have to turn down.
std::string bodyOf(const osip_message_t *msg)
{
    osip_body_t *body = nullptr;
    if (osip_message_get_body(msg, 0, &body) >= 0 && body && body->body)
        return std::string(body->body, body->length);
    return {};
}

// A response carries no method, hence the null check before the comparison.
bool isMethod(const osip_message_t *msg, const char *method)
{
    return msg->sip_method && osip_strcasecmp(msg->sip_method, method) == 0;
}

// The one codec list for offers, answers and the choice in startMedia, so that what is negotiated
// is also what gets started. Wideband stands first because SDP reads the order of formats as
// preference.
std::vector<pjmedia_sdp_codec> roomCodecs()
{
    std::vector<pjmedia_sdp_codec> codecs;
    for (SilkModeId id : { kSilkWideband, kSilkNarrowband }) {
        const SilkMode mode = silk_mode(id);
        codecs.push_back({ kSilkEncodingName, mode.clockRate, mode.payloadType, {} });
    }
    return codecs;
}

// Session ids for the SDP the room writes: 1, 2, 3 and so on for the life of the process, shared
// by all rooms. The counter is not synchronised, so calls must not run in parallel.
std::uint64_t sessionNumber()
{
    static std::uint64_t next = 1;
    return next++;
}

// Status of a room invitation's final response as a join code. 0 is a transaction that died without
// an answer: nobody is there to take the call.
int joinCodeOf(int status)
{
    // SIP statuses and join codes share numbers with different meanings. A SIP 486 (busy) becomes
    // join code 404, while a SIP 404 is not listed and becomes 403, offline.
    switch (status) {
    case 486:
    case 600:
        return kJoinBusy;
    case 603:
    case 487:
        return kJoinDeclined;
    case 408:
    case 480:
        return kJoinNoAnswer;
    default:
        return kJoinUnreachable;
    }
}

QString qstr(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

// A member's audio: its stream and, once startMedia succeeded, its place in the mix. The stream
// belongs to this object, the conference to the room. An endpoint is set only after conf is, so
// the destructor may use conf whenever there is an endpoint.
struct SipConfRooms::Media
{
    AudioStream *stream = nullptr;
    unsigned port = 0;
    MSAudioConference *conf = nullptr;
    MSAudioEndpoint *endpoint = nullptr;

    ~Media()
    {
        // Taken apart in the reverse order of startMedia: out of the mix, then the endpoint off
        // the stream, then the stream. Stopping the stream first would leave the conference
        // holding an endpoint of a stream that is gone.
        if (endpoint) {
            media().ms_audio_conference_remove_member(conf, endpoint);
            media().ms_audio_endpoint_release_from_stream(endpoint);
        }
        if (stream)
            media().audio_stream_stop(stream);
    }
};

// A running conference. The members map holds those talking and those still being called; the
// joined flag tells them apart. The mix is created with the first member whose media starts, so
// conf is null until then.
struct SipConfRooms::Room
{
    std::string id;
    std::string groupId;
    std::string creator;
    MSAudioConference *conf = nullptr;
    std::map<std::string, std::unique_ptr<Member>> members;

    ~Room()
    {
        // Members leave the mix before it goes.
        members.clear();
        if (conf)
            media().ms_audio_conference_destroy(conf);
    }
    // Counts members whose call is up. endRoomIfEmpty goes by this number and not by the map's
    // size, since a room where phones merely ring has nobody in it.
    int joinedCount() const
    {
        return int(
            std::count_if(members.begin(), members.end(), [](const auto &m) { return m.second->joined; }));
    }
};

// The dialog headers, the target and the INVITE are clones owned by the member, so they are freed
// here. Those never set are null, which the osip free functions accept: a member still being
// called has no remote or target, and one that called in has no stored INVITE.
SipConfRooms::Member::~Member()
{
    media.reset();
    osip_from_free(local);
    osip_to_free(remote);
    osip_uri_free(target);
    osip_message_free(invite);
}

SipConfRooms::SipConfRooms(SipFrontServer &server, SipRegistrar &registrar, SipCallRouter &router)
    : m_server(server)
    , m_registrar(registrar)
    , m_router(router)
{
}

// The order matters. With the lock held the router is detached first, so no request reaches a
// half-destroyed object. Ring timers go next, because their callbacks hold this pointer. The rooms
// are cleared before the media endpoint is released, as their streams and mixes still need it.
// Members get no BYE and the observer hears nothing.
SipConfRooms::~SipConfRooms()
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_router.setRoomHandler(nullptr);
    for (auto &[id, room] : m_rooms)
        for (auto &[user, member] : room->members)
            if (member->ringTimer)
                m_server.endpoint().timers().cancel(member->ringTimer);
    m_rooms.clear();
    if (m_holdsMedia)
        pjmedia_endpt_destroy();
}

// May be called again: m_holdsMedia makes sure that the media endpoint is created once and
// released once, by the destructor.
void SipConfRooms::install()
{
    // The media libraries load with the first member's stream, not here.
    if (!m_holdsMedia) {
        pjmedia_endpt_create();
        m_holdsMedia = true;
    }
    m_router.setRoomHandler(this);
}

// Values below 1 count as 1. A lower limit puts nobody out: it is checked when someone enters or
// is invited, so a room above it merely takes nobody new.
void SipConfRooms::setMaxUserCount(int count)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_maxUserCount = std::max(1, count);
}

// Holds for invitations sent from now on; timers already running keep the time they were scheduled
// with.
void SipConfRooms::setRingTimeout(int ms)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_ringTimeoutMs = std::max(1, ms);
}

// An empty string switches the check off. The value has to be dotted digits such as "3.1": with
// anything else compareVersions has no result, and versionTooOld then counts every registered user
// as too old.
void SipConfRooms::setMinClientVersion(const std::string &version)
{
    std::lock_guard guard(m_server.endpoint().lock());
    m_minClientVersion = version;
}

// Besides the codec's own rule, only ASCII letters, digits, '_' and '-' pass. Room ids are pasted
// unescaped into SIP URIs, From headers and JSON texts below, so a quote, '@' or '>' in one would
// break those.
bool SipConfRooms::isRoomId(const std::string &id)
{
    if (id.size() > kMaxIdChars || !confcodec::isRoomId(qstr(id)))
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
            || c == '-';
    });
}

// Takes what follows the last slash: "App/3.1.4" gives "3.1.4". A text without a slash is tried
// whole. The result is "" unless it starts with a digit, holds nothing but digits and dots and has
// at most 32 characters.
std::string SipConfRooms::versionOfUserAgent(const std::string &userAgent)
{
    const auto slash = userAgent.rfind('/');
    const std::string version = slash == std::string::npos ? userAgent : userAgent.substr(slash + 1);
    const bool dotted = !version.empty() && version.size() <= 32
        && std::isdigit(static_cast<unsigned char>(version[0]))
        && std::all_of(version.begin(), version.end(),
            [](char c) { return c == '.' || std::isdigit(static_cast<unsigned char>(c)); });
    return dotted ? version : std::string();
}

// Compares number by number, not as text: "1.10" is newer than "1.9" because 10 > 9. The shorter
// list is filled up with zeros, so "8.2" equals "8.2.0". Gives -1, 0 or 1, or nullopt when either
// side is not a plain version.
std::optional<int> SipConfRooms::compareVersions(const std::string &a, const std::string &b)
{
    const auto parts = [](const std::string &v) {
        std::vector<long> out;
        std::size_t start = 0;
        // The test is <= so that a trailing dot still yields a part: for "1." the second round
        // starts at 2, the size, and adds a 0.
        while (start <= v.size()) {
            const auto dot = v.find('.', start);
            const std::string part
                = v.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            // At most nine digits are read, so the largest part is 999999999. That fits a 32-bit
            // long, and std::stol cannot throw for its range. An empty part, as in "1..2", counts
            // as 0.
            out.push_back(part.empty() ? 0 : std::stol(part.substr(0, 9)));
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return out;
    };
    // A plain version is one that versionOfUserAgent returns unchanged. The empty string would
    // pass that test too, so it is ruled out separately.
    if (versionOfUserAgent(a) != a || versionOfUserAgent(b) != b || a.empty() || b.empty())
        return std::nullopt;
    std::vector<long> x = parts(a);
    std::vector<long> y = parts(b);
    const std::size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    return x < y ? -1 : (x == y ? 0 : 1);
}

std::string SipConfRooms::hostPort() const
{
    return "127.0.0.1:" + std::to_string(m_server.port());
}

std::string SipConfRooms::contactOfRoom(const std::string &roomId) const
{
    return "<sip:" + roomId + "@" + hostPort() + ";transport=tcp>";
}

SipConfRooms::Room *SipConfRooms::findRoom(const std::string &id)
{
    auto it = m_rooms.find(id);
    return it == m_rooms.end() ? nullptr : it->second.get();
}

// Searches all rooms, because an in-dialog request is recognised by its Call-ID alone. *member is
// written only when a room is returned. An empty Call-ID finds nothing, even if a member's own
// were empty.
SipConfRooms::Room *SipConfRooms::roomOfCall(const std::string &callId, Member **member)
{
    if (callId.empty())
        return nullptr;
    for (auto &[id, room] : m_rooms) {
        for (auto &[user, m] : room->members) {
            if (m->callId == callId) {
                *member = m.get();
                return room.get();
            }
        }
    }
    return nullptr;
}

// Counts members still being called as well. Their places are taken from the moment they are
// invited, so a room cannot overfill when several of them answer at once.
int SipConfRooms::occupancy(const Room &room) const
{
    return int(room.members.size());
}

// True for a user who is not registered as well: that is a question of reach, not of version.
bool SipConfRooms::acceptsClientVersionOf(const std::string &user)
{
    std::lock_guard guard(m_server.endpoint().lock());
    return !versionTooOld(user);
}

bool SipConfRooms::versionTooOld(const std::string &user)
{
    if (m_minClientVersion.empty())
        return false;
    const auto binding = m_registrar.binding(user);
    if (!binding)
        return false; // not reachable at all: reported as such when called
    // A client that names no version cannot be shown to take part; it counts as too old.
    const auto order = compareVersions(versionOfUserAgent(binding->userAgent), m_minClientVersion);
    return !order || *order < 0;
}

// ---- requests ----

bool SipConfRooms::handleRequest(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    if (MSG_IS_ACK(request))
        return false;
    const bool hasToTag = !SipMessageText::tagOf(request->to).empty();
    Member *member = nullptr;
    if (hasToTag) {
        if (Room *room = roomOfCall(SipInvSession::callIdOf(request), &member)) {
            handleInDialog(*room, *member, connection, tr, request);
            return true;
        }
    }
    const std::string target = roomUserOf(request->req_uri);
    // A test for the prefix at position 0. Requests to ordinary users belong to the router, except
    // for one kind of MESSAGE that relayPeerStatus picks out.
    if (target.rfind(confcodec::kRoomPrefix, 0) != 0)
        return isMethod(request, "MESSAGE") && relayPeerStatus(connection, tr, request);
    if (isMethod(request, "CANCEL"))
        return false; // the room answers at once: nothing of its own is left to cancel
    if (!isRoomId(target)) {
        m_server.respond(tr, 404, "No Such Room");
        return true;
    }
    // The From header is just the sender's claim. It counts only if that user is registered on the
    // very connection the request came over; all later checks of caller or sender build on this.
    const std::string sender = request->from ? roomUserOf(request->from->url) : std::string();
    const auto binding = m_registrar.binding(sender);
    if (!binding || binding->connection != connection) {
        m_server.respond(tr, 403, "Not registered on this connection");
        return true;
    }
    // A To tag marks a request inside a dialog. Getting here with one means no room has that
    // dialog, hence 481 for methods other than MESSAGE; without a tag the method itself is not
    // supported and gets 405.
    if (MSG_IS_INVITE(request) && !hasToTag)
        handleInvite(connection, tr, request, target, sender);
    else if (isMethod(request, "MESSAGE"))
        handleCommandMessage(connection, tr, request, target, sender);
    else
        m_server.respond(tr, hasToTag ? 481 : 405);
    return true;
}

// Lets a caller into a room and opens the room if there is none. Checks come first and change
// nothing. From the point where the room exists, a failing media setup has to go through
// endRoomIfEmpty, or a room without members would stay in the map.
void SipConfRooms::handleInvite(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request,
    const std::string &roomId, const std::string &caller)
{
    pjmedia_sdp_session offer;
    if (!pjmedia_sdp_parse(bodyOf(request), &offer)) {
        m_server.respond(tr, 488);
        return;
    }
    const std::string groupId = headerValue(request, "Group-Id").value_or("");
    if (!groupId.empty() && !SipRegistrar::isValidUserId(groupId)) {
        m_server.respond(tr, 400, "Bad Group-Id");
        return;
    }
    std::vector<std::string> invitees;
    // The length is checked before decoding, so an oversized header costs no decoding work. It is
    // refused with the same 400 as one that does not decode.
    if (const auto header = headerValue(request, "Invite-Users")) {
        const auto ids = header->size() <= kMaxInviteHeader
            ? confcodec::decodeInviteUsers(QByteArray::fromStdString(*header))
            : std::nullopt;
        if (!ids) {
            m_server.respond(tr, 400, "Bad Invite-Users");
            return;
        }
        for (const QString &id : *ids)
            invitees.push_back(id.toStdString());
    }

    // For a running room its own group decides who may enter; the Group-Id the caller sent counts
    // only for opening a new one. Otherwise a caller could name a group it belongs to and get into
    // another group's room.
    Room *room = findRoom(roomId);
    // Checked before anything about the group's rooms is told: an outsider learns nothing of them.
    if (!admitsGroupMember(roomId, room ? room->groupId : groupId, caller)) {
        m_server.respond(tr, 403, "Not A Group Member");
        return;
    }
    // This room is left out of the count, so that someone already in it can call again at the
    // limit. Rooms where the user is still being called count too.
    const auto roomsOfCaller = std::count_if(m_rooms.begin(), m_rooms.end(),
        [&](const auto &r) { return r.first != roomId && r.second->members.count(caller); });
    if (roomsOfCaller >= kMaxRoomsPerUser) {
        m_server.respond(tr, 486, "In Too Many Rooms");
        return;
    }
    if (!room) {
        // Rooms without a group are exempt: they would otherwise all share the empty group id, and
        // one of them would block the rest.
        if (!groupId.empty()) {
            for (const auto &[id, other] : m_rooms) {
                if (other->groupId == groupId) {
                    // The group talks in its running room: the caller is told which one.
                    sendError(roomId, groupId, caller, 603, "{\"SessionID\":\"" + id + "\"}");
                    m_server.respond(tr, 486, "Group Already In Conference");
                    return;
                }
            }
        }
        if (m_rooms.size() >= kMaxRooms) {
            m_server.respond(tr, 503, "Too Many Rooms");
            return;
        }
        // The room goes into the map and is told as opened before the caller's media is set up. If
        // that fails, endRoomIfEmpty takes it out again and tells Ended, so the observer sees a
        // matching pair.
        auto created = std::make_unique<Room>();
        created->id = roomId;
        created->groupId = groupId;
        created->creator = caller;
        room = created.get();
        m_rooms[roomId] = std::move(created);
        pj_log(4, kSipConfRoomsSender, "Room %s opened by %s", roomId.c_str(), caller.c_str());
        tell(*room, RoomEvent::Opened, caller);
    } else {
        // A member calling again (a new connection, a lost call) replaces its earlier part.
        if (room->members.count(caller))
            removeMember(*room, caller, true);
        // Counted after the caller's earlier part has gone: with a limit of 5 and five members, a
        // member calling again is counted as 4 and gets in, while a sixth user sees 5 and is
        // refused.
        if (occupancy(*room) >= m_maxUserCount) {
            sendError(roomId, room->groupId, caller, 606, fullRoomDetail());
            m_server.respond(tr, 486, "Room Full");
            return;
        }
    }

    auto member = std::make_unique<Member>();
    member->user = caller;
    member->connection = connection;
    member->callId = SipInvSession::callIdOf(request);
    member->media = std::make_unique<Media>();
    // The stream comes before the answer because the answer has to name the port it was given.
    // Until the member is put into the room, a return drops it, and its destructors stop the
    // stream.
    member->media->stream
        = pjmedia_stream_new_on_free_pair(pjmedia_endpt_factory(), kMediaAddr, &member->media->port);
    const auto answer = member->media->stream ? pjmedia_sdp_create_answer(
                            offer, kMediaAddr, member->media->port, roomCodecs(), false, sessionNumber(), 1)
                                              : std::nullopt;
    const std::string tag = SipDigest::randomHex(6);
    osip_message_t *response
        = answer ? SipMessageText::makeResponse(request, 200, nullptr, tag.c_str()) : nullptr;
    if (!response) {
        // 503 when the room found no stream or port, 488 when there was one but no answer came of
        // the offer.
        m_server.respond(tr, member->media->stream ? 488 : 503);
        endRoomIfEmpty(roomId);
        return;
    }
    member->localSdp = pjmedia_sdp_print(*answer);
    // The room is the called side here, so its own dialog end is the To of the response, with the
    // tag just made, and the member's end is the From of the request. sendBye uses the two in
    // these roles.
    osip_from_clone(response->to, &member->local);
    osip_to_clone(request->from, &member->remote);
    osip_contact_t *contact = nullptr;
    osip_message_get_contact(request, 0, &contact);
    // Later requests go to the member's Contact; without one the From URI has to serve.
    osip_uri_clone(contact && contact->url ? contact->url : request->from->url, &member->target);
    // Taken before the move: moving the unique_ptr into the map leaves the Member where it is, so
    // the reference stays good until the member is erased.
    Member &m = *member;
    room->members[caller] = std::move(member);
    if (!startMedia(*room, m, bodyOf(request))) {
        // The response is freed here because it is not going to be sent; a plain 488 takes its
        // place.
        osip_message_free(response);
        room->members.erase(caller);
        m_server.respond(tr, 488);
        endRoomIfEmpty(roomId);
        return;
    }
    osip_message_set_contact(response, contactOfRoom(roomId).c_str());
    osip_message_set_content_type(response, "application/sdp");
    osip_message_set_body(response, m.localSdp.data(), m.localSdp.size());
    // Set before the reports below, since broadcasts go to joined members only and the newcomer is
    // to hear of its own entry.
    m.joined = true;
    m_server.respond(tr, response);
    pj_log(4, kSipConfRoomsSender, "%s joined room %s (port %u)", caller.c_str(), roomId.c_str(), m.media->port);
    tell(*room, RoomEvent::Joined, caller);
    // The invitees are in the call records before the entry makes anyone read them.
    if (!invitees.empty())
        inviteUsers(*room, caller, invitees);
    announceEntry(*room, caller);
}

// Handles requests in a member's own dialog: BYE to leave, a re-INVITE, and 501 for the rest. The
// Call-ID alone does not prove the sender, so a request over another connection than the member's
// gets 481.
void SipConfRooms::handleInDialog(
    Room &room, Member &member, ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    if (connection != member.connection) {
        m_server.respond(tr, 481);
        return;
    }
    if (isMethod(request, "BYE")) {
        m_server.respond(tr, 200);
        // Copies, not references: removeMember destroys the member, and endRoomIfEmpty may destroy
        // the room, while these values are still used in the log and the reports.
        const std::string roomId = room.id;
        const std::string user = member.user;
        const bool joined = member.joined;
        // No BYE back, as the member's own BYE has just ended the dialog.
        removeMember(room, user, false);
        pj_log(4, kSipConfRoomsSender, "%s left room %s", user.c_str(), roomId.c_str());
        tell(room, RoomEvent::Left, user);
        if (joined)
            broadcastStatus(room, { { user, { { "quit", 1 } } } });
        endRoomIfEmpty(roomId);
    } else if (MSG_IS_INVITE(request) && member.joined) {
        // Hold and resume: the room keeps sending and mixing; its description stays the same.
        osip_message_t *response = SipMessageText::makeResponse(request, 200, nullptr, nullptr);
        if (!response)
            return;
        osip_message_set_contact(response, contactOfRoom(room.id).c_str());
        osip_message_set_content_type(response, "application/sdp");
        osip_message_set_body(response, member.localSdp.data(), member.localSdp.size());
        m_server.respond(tr, response);
    } else {
        m_server.respond(tr, 501);
    }
}

// A command sent as a MESSAGE to the room. 403 answers both a sender who is not in the room and a
// command that runCommand turned down; 400 answers a body that is too large or does not decode.
void SipConfRooms::handleCommandMessage(ConnectionId connection, osip_transaction_t *tr,
    osip_message_t *request, const std::string &roomId, const std::string &sender)
{
    Room *room = findRoom(roomId);
    // Without a room this is an empty iterator that must not be compared or followed. The
    // condition below tests room first and stops there; the same pattern returns in the methods
    // further down.
    auto it = room ? room->members.find(sender) : decltype(room->members.end()) {};
    // Only the room's own members, on the connection they are in the room with, command it.
    if (!room || it == room->members.end() || !it->second->joined || it->second->connection != connection) {
        m_server.respond(tr, 403, "Not A Member");
        return;
    }
    const std::string body = bodyOf(request);
    confcodec::Command command;
    QString why;
    if (body.size() > kMaxCommandBody
        || confcodec::decode(QByteArray::fromStdString(body), &command, &why)
            != confcodec::Decoded::Command) {
        pj_log(2, kSipConfRoomsSender, "Room %s: command from %s dropped (%d bytes) %s", roomId.c_str(), sender.c_str(),
            int(body.size()), why.toStdString().c_str());
        m_server.respond(tr, 400, "Bad Command");
        return;
    }
    const bool taken = runCommand(*room, sender, command);
    m_server.respond(tr, taken ? 200 : 403);
    endRoomIfEmpty(roomId);
}

// Returns whether the sender may give this command, not whether it had an effect: an invitation
// that rings nobody still gives true, and its failures are reported one by one. Both callers have
// checked that the sender is a joined member, which the lookup for the microphone command relies
// on.
bool SipConfRooms::runCommand(Room &room, const std::string &sender, const confcodec::Command &command)
{
    // The command names its room itself; one written for another room is not run here.
    if (command.sessionId.toStdString() != room.id)
        return false;
    const std::string name = command.command.toStdString();
    std::vector<std::string> ids;
    for (const confcodec::Member &m : command.members)
        ids.push_back(m.userId.toStdString());
    if (name == confcodec::kInviteUser) {
        // One put out of the group meanwhile rings nobody in its name.
        if (!admitsGroupMember(room.id, room.groupId, sender))
            return false;
        inviteUsers(room, sender, ids);
        return true;
    }
    if (name == confcodec::kKickUser) {
        // Only whoever opened the room removes others from it.
        if (sender != room.creator)
            return false;
        for (const std::string &user : ids) {
            if (user == sender || !room.members.count(user))
                continue;
            // Reported before the removal, while the kicked user is still a joined member and so
            // gets the "kicked" status too. The BYE follows from removeMember.
            tell(room, RoomEvent::Kicked, user);
            broadcastStatus(room, { { user, { { "kicked", 1 } } } });
            removeMember(room, user, true);
            pj_log(4, kSipConfRoomsSender, "%s kicked from room %s by %s", user.c_str(), room.id.c_str(), sender.c_str());
        }
        return true;
    }
    if (name == confcodec::kChangeMic) {
        Member &self = *room.members.at(sender);
        // A member takes or gives back only its own microphone.
        const auto names = [&](const QList<confcodec::Member> &list) {
            return std::any_of(list.begin(), list.end(),
                [&](const confcodec::Member &m) { return m.userId.toStdString() == sender; });
        };
        // The sender has to stand in exactly one of the two lists. In both, the command
        // contradicts itself; in neither, it concerns somebody else's microphone.
        if (names(command.micOn) == names(command.micOff))
            return false;
        self.mic = names(command.micOn);
        tell(room, RoomEvent::Mic, sender, self.mic ? 1 : 0);
        broadcastStatus(room, { { sender, { { "flowmic", self.mic ? 1 : 0 } } } });
        return true;
    }
    // Reports are the room's to send, not its members'.
    return false;
}

// Passes on a user's refusal of a call, sent straight to the other user, in the name of the room
// it mentions. False means that the MESSAGE is something else and the router should relay it as
// usual; true means it has been answered here, also when refused. The room need not exist, its id
// must merely be well formed.
bool SipConfRooms::relayPeerStatus(ConnectionId connection, osip_transaction_t *tr, osip_message_t *request)
{
    const std::string body = bodyOf(request);
    if (body.empty() || body.size() > kMaxCommandBody)
        return false;
    confcodec::Command command;
    if (confcodec::decode(QByteArray::fromStdString(body), &command) != confcodec::Decoded::Command
        || command.command != QLatin1String(confcodec::kUserStatus))
        return false;
    const std::string sender = request->from ? roomUserOf(request->from->url) : std::string();
    const auto binding = m_registrar.binding(sender);
    const std::string roomId = command.sessionId.toStdString();
    // A user speaks only for itself, about a well-formed room, from where it is registered.
    const bool aboutSelf = !command.members.isEmpty()
        && std::all_of(command.members.begin(), command.members.end(),
            [&](const confcodec::Member &m) { return m.userId.toStdString() == sender; });
    if (!binding || binding->connection != connection || !isRoomId(roomId) || !aboutSelf) {
        m_server.respond(tr, 403, "Not Allowed");
        return true;
    }
    // The peer's two-party call has already ended, so the refusal reaches it from the room.
    const std::string peer = roomUserOf(request->req_uri);
    const bool sent
        = m_router.sendMessage(peer, body, "text/json", { { "Message-Type", "None" } }, {}, roomId);
    m_server.respond(tr, sent ? 200 : 480);
    if (sent)
        pj_log(4, kSipConfRoomsSender, "Refusal of %s to %s relayed from room %s", sender.c_str(), peer.c_str(),
            roomId.c_str());
    return true;
}

// ---- invitations ----

void SipConfRooms::inviteUsers(Room &room, const std::string &inviter, const std::vector<std::string> &users)
{
    QStringList tooOld;
    bool full = false;
    std::set<std::string> seen;
    for (const std::string &user : users) {
        if (!SipRegistrar::isValidUserId(user) || user == inviter || room.members.count(user)
            || !seen.insert(user).second)
            continue;
        // The filter is asked for group rooms only, and a user it turns down is passed over
        // without a report.
        if (m_ringFilter && !room.groupId.empty() && !m_ringFilter(room.groupId, user, inviter))
            continue;
        if (versionTooOld(user)) {
            tooOld.push_back(qstr(user));
            continue;
        }
        if (occupancy(room) >= m_maxUserCount) {
            full = true;
            continue;
        }
        const auto binding = m_registrar.binding(user);
        if (!binding || !callIn(room, user, inviter, binding->connection)) {
            tell(room, RoomEvent::NotJoined, user, kJoinUnreachable, true);
            broadcastStatus(room, { { user, { { "join", kJoinUnreachable } } } });
        }
    }
    if (!tooOld.isEmpty()) {
        // Builds a JSON array by hand: the users a1 and b2 give ["a1","b2"]. That works without
        // escaping because the ids passed isValidUserId above.
        QByteArray detail = "[";
        for (int i = 0; i < tooOld.size(); ++i)
            detail += (i ? ",\"" : "\"") + tooOld[i].toUtf8() + "\"";
        sendError(room.id, room.groupId, inviter, 602, detail.toStdString() + "]");
    }
    if (full)
        sendError(room.id, room.groupId, inviter, 606, fullRoomDetail());
}

// Sends the room's INVITE to a user and enters the user as a ringing member. The member joins the
// map only after the INVITE is on its way, so a false return leaves the room as it was, and
// dropping the member stops its stream.
bool SipConfRooms::callIn(
    Room &room, const std::string &user, const std::string &inviter, ConnectionId connection)
{
    const auto binding = m_registrar.binding(user);
    if (!binding || binding->contact.empty())
        return false;
    auto member = std::make_unique<Member>();
    member->user = user;
    member->connection = connection;
    member->media = std::make_unique<Media>();
    member->media->stream
        = pjmedia_stream_new_on_free_pair(pjmedia_endpt_factory(), kMediaAddr, &member->media->port);
    if (!member->media->stream)
        return false;
    member->localSdp = pjmedia_sdp_print(pjmedia_sdp_create_offer(
        kMediaAddr, member->media->port, roomCodecs(), PJMEDIA_DIR_ENCODING_DECODING, sessionNumber(), 1));
    member->callId = SipDigest::randomHex(12);

    osip_message_t *invite = nullptr;
    osip_uri_t *uri = nullptr;
    if (osip_message_init(&invite) != 0)
        return false;
    osip_message_set_method(invite, osip_strdup("INVITE"));
    osip_message_set_version(invite, osip_strdup("SIP/2.0"));
    if (osip_uri_init(&uri) != 0 || osip_uri_parse(uri, binding->contact.c_str()) != 0) {
        osip_uri_free(uri);
        osip_message_free(invite);
        return false;
    }
    // From here the message owns the URI, so the later error path frees just the message.
    osip_message_set_uri(invite, uri);
    // The invitee learns who invited it and for which group from the display name; both are checked
    // ids, so the quoted text holds no quote of its own.
    const std::string from = "\"" + inviter + "|" + room.groupId + "\" <sip:" + room.id + "@" + hostPort()
        + ">;tag=" + SipDigest::randomHex(6);
    const std::string to = "<sip:" + user + "@" + hostPort() + ">";
    const bool ok = osip_message_set_via(invite, m_router.newVia().c_str()) == 0
        && osip_message_set_from(invite, from.c_str()) == 0 && osip_message_set_to(invite, to.c_str()) == 0
        && osip_message_set_call_id(invite, member->callId.c_str()) == 0
        && osip_message_set_cseq(invite, "1 INVITE") == 0 && osip_message_set_max_forwards(invite, "70") == 0
        && osip_message_set_contact(invite, contactOfRoom(room.id).c_str()) == 0
        && osip_message_set_content_type(invite, "application/sdp") == 0
        && osip_message_set_body(invite, member->localSdp.data(), member->localSdp.size()) == 0;
    if (!ok) {
        osip_message_free(invite);
        return false;
    }
    // Both are copied before the INVITE is handed to sendRequest. The clone is needed later for a
    // CANCEL, for the ACK's Call-ID and as the target when the answer has no Contact. The remote
    // end stays unset until the answer brings its tag.
    osip_from_clone(invite->from, &member->local);
    osip_message_clone(invite, &member->invite);
    osip_transaction_t *tr = m_server.sendRequest(connection, invite);
    if (!tr)
        return false;
    m_invites[tr] = { room.id, user };
    member->inviteTr = tr;
    const std::string roomId = room.id;
    // The callback carries ids instead of pointers: room and member may be gone when it fires, and
    // onRingTimeout looks both up again.
    member->ringTimer = m_server.endpoint().timers().schedule(
        m_ringTimeoutMs, [this, roomId, user] { onRingTimeout(roomId, user); });
    room.members[user] = std::move(member);
    pj_log(4, kSipConfRoomsSender, "Room %s calls %s in (invited by %s)", room.id.c_str(), user.c_str(), inviter.c_str());
    tell(room, RoomEvent::Calling, user);
    return true;
}

// Takes responses to the INVITEs of callIn; false leaves other transactions to the router.
// Provisional ones keep the entry in m_invites, a final one removes it, so one invitation is
// settled once.
bool SipConfRooms::handleResponse(osip_transaction_t *tr, int status, osip_message_t *response)
{
    auto it = m_invites.find(tr);
    if (it == m_invites.end())
        return false;
    // Copied out of the map entry, which is erased below while the names are still in use.
    const auto [roomId, user] = it->second;
    Room *room = findRoom(roomId);
    auto m = room ? room->members.find(user) : decltype(room->members.end()) {};
    // The entry is stale when the room or member has gone, or the user was invited again and now
    // has another transaction. The response is still the rooms' own, so it is consumed without
    // touching the present member.
    if (!room || m == room->members.end() || m->second->inviteTr != tr) {
        m_invites.erase(it);
        return true;
    }
    Member &member = *m->second;
    // A 100 Trying is provisional too (user agents send it before ringing); only 180/183 ring.
    if (status >= 100 && status < 200) {
        // Reported at the first ringing response only: a 180 followed by a 183 gives one report.
        if (status > 100 && !member.rang) {
            member.rang = true;
            tell(*room, RoomEvent::Ringing, user);
            broadcastStatus(*room, { { user, { { "join", kJoinRinging } } } });
        }
        return true;
    }
    m_invites.erase(it);
    // Cleared so that removeMember does not take the invitation for pending and send a CANCEL
    // after its final response.
    member.inviteTr = nullptr;
    if (member.ringTimer) {
        m_server.endpoint().timers().cancel(member.ringTimer);
        member.ringTimer = 0;
    }
    if (status >= 200 && status < 300 && response) {
        onCallAnswered(*room, member, response);
        return true;
    }
    pj_log(4, kSipConfRoomsSender, "%s did not join room %s (%d)", user.c_str(), roomId.c_str(), status);
    removeMember(*room, user, false);
    tell(*room, RoomEvent::NotJoined, user, joinCodeOf(status), status == 0);
    broadcastStatus(*room, { { user, { { "join", joinCodeOf(status) } } } });
    endRoomIfEmpty(roomId);
    return true;
}

// Completes a call that callIn started, once its 2xx is there. The ACK goes out before the media
// is tried, because a 2xx has to be acknowledged even if its SDP is of no use; the call is then
// ended by a BYE.
void SipConfRooms::onCallAnswered(Room &room, Member &member, osip_message_t *response)
{
    const std::string user = member.user;
    // The To of the response carries the callee's tag, which the ACK and later requests of this
    // dialog need.
    osip_to_clone(response->to, &member.remote);
    osip_contact_t *contact = nullptr;
    osip_message_get_contact(response, 0, &contact);
    osip_uri_clone(contact && contact->url ? contact->url : member.invite->req_uri, &member.target);
    // A 2xx is acknowledged by the dialog, not by the transaction.
    if (osip_message_t *ack = SipMessageText::makeInDialogRequest("ACK", member.target, member.local,
            member.remote, member.invite->call_id, 1, m_router.newVia())) {
        m_server.sendText(member.connection, SipMessageText::toText(ack));
        osip_message_free(ack);
    }
    if (!startMedia(room, member, bodyOf(response))) {
        pj_log(2, kSipConfRoomsSender, "%s answered room %s without usable audio", user.c_str(), room.id.c_str());
        member.joined = true; // so the BYE goes out
        removeMember(room, user, true);
        tell(room, RoomEvent::NotJoined, user, kJoinUnreachable);
        broadcastStatus(room, { { user, { { "join", kJoinUnreachable } } } });
        endRoomIfEmpty(room.id);
        return;
    }
    member.joined = true;
    pj_log(4, kSipConfRoomsSender, "%s joined room %s (port %u)", user.c_str(), room.id.c_str(), member.media->port);
    tell(room, RoomEvent::Joined, user);
    announceEntry(room, user);
}

// Gives up on an invitation nobody answered. It does nothing if the room or member has gone or the
// member has joined by now.
void SipConfRooms::onRingTimeout(const std::string &roomId, const std::string &user)
{
    Room *room = findRoom(roomId);
    auto it = room ? room->members.find(user) : decltype(room->members.end()) {};
    if (!room || it == room->members.end() || it->second->joined)
        return;
    // This timer has just fired; with the id cleared, removeMember does not try to cancel it.
    it->second->ringTimer = 0;
    removeMember(*room, user, true);
    tell(*room, RoomEvent::NotJoined, user, kJoinNoAnswer, true);
    broadcastStatus(*room, { { user, { { "join", kJoinNoAnswer } } } });
    endRoomIfEmpty(roomId);
}

// Reports an invitation whose transaction ended without a final response as status 0. After a
// final response the entry is already gone, so nothing is reported twice.
void SipConfRooms::transactionKilled(osip_transaction_t *tr)
{
    if (m_invites.count(tr))
        handleResponse(tr, 0, nullptr);
}

// Takes out the members of all rooms that used this connection: a joined one is reported as having
// quit, one still being called as unreachable. No BYE or CANCEL is sent, as there is nothing left
// to send it over.
void SipConfRooms::connectionClosed(ConnectionId connection)
{
    // The ids are copied first because endRoomIfEmpty erases from m_rooms during the loop. The
    // members to remove are collected for the same reason.
    std::vector<std::string> roomIds;
    for (const auto &[id, room] : m_rooms)
        roomIds.push_back(id);
    for (const std::string &roomId : roomIds) {
        Room *room = findRoom(roomId);
        std::vector<std::pair<std::string, bool>> gone;
        for (const auto &[user, member] : room->members)
            if (member->connection == connection)
                gone.emplace_back(user, member->joined);
        for (const auto &[user, joined] : gone) {
            removeMember(*room, user, false);
            if (joined)
                tell(*room, RoomEvent::Left, user);
            else
                tell(*room, RoomEvent::NotJoined, user, kJoinUnreachable);
            broadcastStatus(*room,
                { { user,
                    { joined ? std::pair<std::string, int> { "quit", 1 }
                             : std::pair<std::string, int> { "join", kJoinUnreachable } } } });
        }
        endRoomIfEmpty(roomId);
    }
}

// Removes joined members whose registration has ended or moved to another connection. Members
// still being called are left alone: their ring timer or the response settles them.
void SipConfRooms::sweep()
{
    std::vector<std::string> roomIds;
    for (const auto &[id, room] : m_rooms)
        roomIds.push_back(id);
    for (const std::string &roomId : roomIds) {
        Room *room = findRoom(roomId);
        std::vector<std::string> gone;
        for (const auto &[user, member] : room->members) {
            const auto binding = m_registrar.binding(user);
            if (member->joined && (!binding || binding->connection != member->connection))
                gone.push_back(user);
        }
        for (const std::string &user : gone) {
            // Told on the connection it was in the room with, if that is still open.
            removeMember(*room, user, true);
            tell(*room, RoomEvent::Left, user);
            broadcastStatus(*room, { { user, { { "quit", 1 } } } });
        }
        endRoomIfEmpty(roomId);
    }
}

// ---- members and media ----

bool SipConfRooms::startMedia(Room &room, Member &member, const std::string &remoteSdp)
{
    pjmedia_sdp_session remote;
    if (!pjmedia_sdp_parse(remoteSdp, &remote) || remote.media.empty())
        return false;
    const pjmedia_sdp_media &audio = remote.media.front();
    const auto common = pjmedia_sdp_common_codecs(audio, roomCodecs());
    // An address given for the audio line goes before the one given for the whole session.
    const std::string addr = !audio.conn_addr.empty() ? audio.conn_addr : remote.conn_addr;
    // The upper limit is 65534 because RTCP uses the next port: 65534 + 1 is 65535, the last there
    // is. Port 0 means that the other side declined the audio.
    if (common.empty() || addr.empty() || audio.port == 0 || audio.port > 65534)
        return false;
    AudioStream *stream = member.media->stream;
    // No sound card here: the stream's audio comes from and goes to the mix only.
    if (media().audio_stream_start_full(stream, pjmedia_endpt_profile(), addr.c_str(), int(audio.port),
            addr.c_str(), int(audio.port) + 1, common.front().pt, kJitterMs, nullptr, nullptr, nullptr,
            nullptr, FALSE)
        != 0)
        return false;
    // The silk playout absorbs late packets itself (as in the user agent's calls).
    media().rtp_session_enable_adaptive_jitter_compensation(stream->ms.sessions.rtp_session, FALSE);
    // One mix per room, made for the first member whose stream started and kept until the room
    // goes.
    if (!room.conf) {
        MSAudioConferenceParams params {};
        params.samplerate = kMixRate;
        room.conf = media().ms_audio_conference_new(&params, pjmedia_endpt_factory());
        if (!room.conf)
            return false;
    }
    // Set together with the endpoint, since the destructor of Media needs both to take the member
    // out of the mix.
    member.media->conf = room.conf;
    member.media->endpoint = media().ms_audio_endpoint_get_from_stream(stream, TRUE);
    media().ms_audio_conference_add_member(room.conf, member.media->endpoint);
    return true;
}

void SipConfRooms::sendBye(Member &member)
{
    // The remote end and target are known only after the call was answered; without them there is
    // no dialog to end.
    if (!member.local || !member.remote || !member.target || member.callId.empty())
        return;
    // Parsed from the stored text because a member that called in has no INVITE of the room's to
    // borrow the header from.
    osip_call_id_t *callId = nullptr;
    if (osip_call_id_init(&callId) != 0 || osip_call_id_parse(callId, member.callId.c_str()) != 0) {
        osip_call_id_free(callId);
        return;
    }
    // Requests in one direction of a dialog need rising CSeq numbers, hence the increment before
    // use.
    if (osip_message_t *bye = SipMessageText::makeInDialogRequest(
            "BYE", member.target, member.local, member.remote, callId, ++member.localCSeq, m_router.newVia()))
        m_server.sendRequest(member.connection, bye);
    osip_call_id_free(callId);
}

// Ends a member's part and destroys it. With sayBye an invitation still pending gets a CANCEL and
// a joined member a BYE; without it nothing is sent. Observer, members and the end of the room are
// the caller's business. References to the member are dead afterwards. An unknown user is ignored.
void SipConfRooms::removeMember(Room &room, const std::string &user, bool sayBye)
{
    auto it = room.members.find(user);
    if (it == room.members.end())
        return;
    Member &member = *it->second;
    if (member.ringTimer)
        m_server.endpoint().timers().cancel(member.ringTimer);
    if (member.inviteTr) {
        // Forgotten first, so that what the old transaction still brings is not taken for a
        // response to a live invitation.
        m_invites.erase(member.inviteTr);
        if (sayBye && member.invite)
            if (osip_message_t *cancel = SipMessageText::makeCancel(member.invite))
                m_server.sendRequest(member.connection, cancel);
    } else if (sayBye && member.joined) {
        sendBye(member);
    }
    if (member.mic)
        member.mic = false;
    room.members.erase(it);
}

// To be called last after members left: if nobody is joined, the room is destroyed and a Room
// reference held by the caller is dead. Rooms with a joined member, and unknown ids, are left as
// they are.
void SipConfRooms::endRoomIfEmpty(const std::string &roomId)
{
    Room *room = findRoom(roomId);
    if (!room || room->joinedCount() > 0)
        return;
    // Nobody is left to be called in for: the invitations still ringing are cancelled.
    std::vector<std::string> ringing;
    // With no joined member left, whoever is still in the map is being called. The names are
    // copied because removeMember erases from the map.
    for (const auto &[user, member] : room->members)
        ringing.push_back(user);
    for (const std::string &user : ringing) {
        removeMember(*room, user, true);
        tell(*room, RoomEvent::NotJoined, user, kJoinUnreachable, true);
    }
    tell(*room, RoomEvent::Ended, std::string());
    m_rooms.erase(roomId);
    pj_log(4, kSipConfRoomsSender, "Room %s ended", roomId.c_str());
}

// ---- reports ----

// Every change is told here before the members hear of it, so that the call records an app reads on a
// report are never older than the report.
void SipConfRooms::tell(
    const Room &room, RoomEvent::Kind kind, const std::string &user, int code, bool missed)
{
    if (m_observer)
        m_observer({ kind, room.id, room.groupId, room.creator, user, code, missed });
}

// Withdraws an invitation from outside the worker. False when there is nothing to withdraw: no
// such room or user, or the user has joined by now. The lambda writes to a local variable, so it
// relies on runOnWorker returning after it has run.
bool SipConfRooms::cancelInvitation(const std::string &roomId, const std::string &user)
{
    bool cancelled = false;
    m_server.endpoint().runOnWorker([&] {
        Room *room = findRoom(roomId);
        auto it = room ? room->members.find(user) : decltype(room->members.end()) {};
        if (!room || it == room->members.end() || it->second->joined)
            return;
        removeMember(*room, user, true);
        tell(*room, RoomEvent::NotJoined, user, kJoinUnreachable);
        broadcastStatus(*room, { { user, { { "join", kJoinUnreachable } } } });
        cancelled = true;
        endRoomIfEmpty(roomId);
    });
    return cancelled;
}

// One MESSAGE can report on several users at once. The recipient's id is part of the body, so it
// is encoded anew for each recipient instead of being shared.
void SipConfRooms::sendStatus(
    Room &room, const std::string &to, const std::vector<std::pair<std::string, Status>> &statuses)
{
    QList<confcodec::Member> members;
    for (const auto &[user, status] : statuses) {
        confcodec::Member m;
        m.userId = qstr(user);
        for (const auto &[key, value] : status)
            m.status.push_back({ qstr(key), value });
        members.push_back(m);
    }
    const QByteArray body
        = confcodec::encode(confcodec::userStatus(qstr(room.id), qstr(to), qstr(room.groupId), members));
    m_router.sendMessage(to, body.toStdString(), "text/json", { { "Message-Type", "None" } }, {}, room.id);
}

// Reaches joined members only; those still being called get the state from sendRoster once they
// are in.
void SipConfRooms::broadcastStatus(
    Room &room, const std::vector<std::pair<std::string, Status>> &statuses, const std::string &except)
{
    for (const auto &[user, member] : room.members)
        if (member->joined && user != except)
            sendStatus(room, user, statuses);
}

void SipConfRooms::announceEntry(Room &room, const std::string &user)
{
    // The newcomer learns who is there first; then everyone, the newcomer too, hears of the entry:
    // "join" 1 is what makes the apps read the call again, tip the entry and start the newcomer's clock.
    sendRoster(room, user);
    broadcastStatus(room, { { user, { { "join", kJoinEntered }, { "online", 1 } } } });
}

// Lists joined members with their microphone state and those whose phone rings. An invitation that
// has not rung yet is left out, and its ringing is broadcast when it starts. The recipient has
// joined by then and finds itself in the list.
void SipConfRooms::sendRoster(Room &room, const std::string &to)
{
    std::vector<std::pair<std::string, Status>> statuses;
    for (const auto &[user, member] : room.members) {
        if (member->joined)
            statuses.push_back({ user, { { "online", 1 }, { "flowmic", member->mic ? 1 : 0 } } });
        else if (member->rang)
            statuses.push_back({ user, { { "join", kJoinRinging } } });
    }
    sendStatus(room, to, statuses);
}

// JSON with a text for the user; a limit of 9 gives {"Content":"会议人数已满，最多9人"}.
std::string SipConfRooms::fullRoomDetail() const
{
    return "{\"Content\":\"会议人数已满，最多" + std::to_string(m_maxUserCount) + "人\"}";
}

// Admits everyone when the room has no group or no member check is set. A refusal also sends the
// user the error message, so callers just have to answer the request.
bool SipConfRooms::admitsGroupMember(const std::string &roomId, const std::string &groupId, const std::string &user)
{
    if (groupId.empty() || !m_memberCheck || m_memberCheck(groupId, user))
        return true;
    sendError(roomId, groupId, user, confcodec::kErrorNotGroupMember, "{\"Content\":\"您不是该群成员\"}");
    pj_log(3, kSipConfRoomsSender, "Room %s: %s is not a member of group %s", roomId.c_str(), user.c_str(),
        groupId.c_str());
    return false;
}

// detailJson is passed on as JSON, so callers must hand over a complete object or array. The room
// need not exist: a caller refused before a room was opened is told in the name of the id it
// called.
void SipConfRooms::sendError(const std::string &roomId, const std::string &groupId, const std::string &to,
    int code, const std::string &detailJson)
{
    const QByteArray body = confcodec::encode(
        confcodec::onError(qstr(roomId), qstr(to), qstr(groupId), code, QByteArray::fromStdString(detailJson)));
    m_router.sendMessage(to, body.toStdString(), "text/json", { { "Message-Type", "None" } }, {}, roomId);
    pj_log(4, kSipConfRoomsSender, "Room %s: error %d to %s %s", roomId.c_str(), code, to.c_str(), detailJson.c_str());
}

// ---- accessors and controls ----

std::vector<SipConfRooms::RoomInfo> SipConfRooms::rooms()
{
    std::vector<RoomInfo> out;
    m_server.endpoint().runOnWorker([&] {
        for (const auto &[id, room] : m_rooms) {
            RoomInfo info { id, room->groupId, room->creator, {} };
            for (const auto &[user, member] : room->members)
                info.members.push_back(
                    { user, member->joined, member->mic, member->media ? member->media->port : 0 });
            out.push_back(std::move(info));
        }
    });
    return out;
}

std::optional<SipConfRooms::RoomInfo> SipConfRooms::room(const std::string &id)
{
    for (RoomInfo &info : rooms())
        if (info.id == id)
            return info;
    return std::nullopt;
}

// Packets received and sent on a member's stream; nullopt when room, user or stream is missing.
// The numbers are copied on the worker, because the statistics belong to a stream that may be
// stopped right after.
std::optional<SipConfRooms::MediaCounts> SipConfRooms::mediaCounts(
    const std::string &roomId, const std::string &user)
{
    std::optional<MediaCounts> out;
    m_server.endpoint().runOnWorker([&] {
        Room *room = findRoom(roomId);
        auto it = room ? room->members.find(user) : decltype(room->members.end()) {};
        if (!room || it == room->members.end() || !it->second->media || !it->second->media->stream)
            return;
        const rtp_stats_t *stats
            = media().rtp_session_get_stats(it->second->media->stream->ms.sessions.rtp_session);
        out = MediaCounts { stats->packet_recv, stats->packet_sent };
    });
    return out;
}

// Runs a command as if the member had sent it, under the same rules of runCommand but without the
// check of the connection.
bool SipConfRooms::injectCommand(
    const std::string &roomId, const std::string &fromUser, const std::string &json)
{
    if (json.size() > kMaxCommandBody)
        return false;
    bool taken = false;
    m_server.endpoint().runOnWorker([&] {
        Room *room = findRoom(roomId);
        auto it = room ? room->members.find(fromUser) : decltype(room->members.end()) {};
        confcodec::Command command;
        if (!room || it == room->members.end() || !it->second->joined
            || confcodec::decode(QByteArray::fromStdString(json).toBase64(), &command)
                != confcodec::Decoded::Command)
            return;
        taken = runCommand(*room, fromUser, command);
        endRoomIfEmpty(roomId);
    });
    return taken;
}
