#pragma once

// The service's SIP side in one piece: the framed SIP front on loopback, its registrar checking each
// user's current web login token, the call router between registered users and the conference
// rooms.
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>

#include <QString>

#include "service/ServiceDatabase.h"
#include "service/sip/SipCallRouter.h"
#include "service/sip/SipConfRooms.h"
#include "service/sip/SipFrontServer.h"
#include "service/sip/SipRegistrar.h"

class ServiceDatabase;
namespace httplib {
class Server;
}

class SipService
{
public:
    explicit SipService(ServiceDatabase &db);
    ~SipService();
    SipService(const SipService &) = delete;
    SipService &operator=(const SipService &) = delete;

    // Listens on port (0: an ephemeral one) and serves; the bound port, 0 on failure.
    std::uint16_t start(std::uint16_t port = 0);
    // The port only, for a service whose other parts still start: clients that connect wait, unread,
    // until serve(). The bound port, 0 on failure.
    std::uint16_t listen(std::uint16_t port = 0);
    void serve();
    void stop();
    std::uint16_t port() const { return m_server.port(); }

    // The user has a live registration: the friend lists' "online".
    bool hasLiveBinding(const QString &userId)
    {
        return m_registrar.binding(userId.toStdString()).has_value();
    }

    SipFrontServer &server() { return m_server; }
    SipRegistrar &registrar() { return m_registrar; }
    SipCallRouter &router() { return m_router; }
    SipConfRooms &rooms() { return m_rooms; }

    // Pushes a command to a signed-in user: a MESSAGE from the service identity whose body is the
    // command's JSON object in Base64. False when the user has no live registration.
    bool pushCommand(const QString &user, const QJsonObject &command);
    // Whether the user's registered client can take part in group calls (its version is not below the
    // rooms' lowest); a user not registered counts as able.
    bool groupCapable(const QString &user);
    // Whether the room is open and holds the user, in it or still ringing him.
    bool roomHolds(const QString &user, const QString &roomId);

    // The test controls on the service's control listener:
    //   GET  /control/rooms          the open rooms with their members
    //   POST /control/room-command   {"room":…, "from": member, "command": {the command's JSON object}}
    //   POST /control/push           {"user":…, "command": {the push command's JSON object}}
    //   POST /control/sip-wire       {"on":true|false}: records when each SIP message crossed (or stops)
    //   GET  /control/sip-wire       those records
    void installControlRoutes(httplib::Server &server);

private:
    static constexpr std::size_t kMaxCallerNumbers = 100000;

    // The number a routed INVITE names its caller by, kept from the record read at registration;
    // runs on the SIP worker, as both its readers do.
    std::string rememberCallerNumber(const std::string &userId, const ServiceDatabase::User &user);
    void pushMissedCall(const std::string &caller, const std::string &callee, const std::string &callId);
    void pushKickOff(const SipRegistrar::Binding &older);

    ServiceDatabase &m_db;
    SipFrontServer m_server;
    SipRegistrar m_registrar;
    SipCallRouter m_router;
    SipConfRooms m_rooms;
    std::unordered_map<std::string, std::string> m_callerNumbers;
};
