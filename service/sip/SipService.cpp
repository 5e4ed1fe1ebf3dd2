/*
 * Joins a SIP front server, registrar, call router and conference rooms into one service on top of
 * the database. The registrar asks it for passwords, and the same database read fills
 * m_callerNumbers, from which the router later names a caller. Callbacks from the router and the
 * registrar become missed-call and kick-off commands, sent as Base64 JSON in SIP messages. HTTP
 * control routes expose the rooms, the bindings, the wire log and the command push.
 */
#include "service/sip/SipService.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <QRegularExpression>

#include <httplib.h>

#include "core/CommonHelpers.h"
#include "core/DeploymentConfig.h"
#include "service/ServiceDatabase.h"
#include "sip/stack/pjsip/SipWireLog.h"

// Members are built in the order the class declares them, which matters here: the registrar takes
// the server, the router takes both, and the rooms take all three. Reordering the declarations
// would hand out references to members not yet built.
SipService::SipService(ServiceDatabase &db)
    : m_db(db)
    , m_registrar(m_server,
          [this](const std::string &userId) -> std::optional<std::string> {
              // The SIP password is the user's current web login token: a new web login
              // makes the earlier one stop working here as well.
              const auto user = m_db.userById(QString::fromStdString(userId));
              // An empty token is treated like an unknown user. Passed on, it would be an empty
              // password, for which any client could compute a matching digest.
              if (!user || user->token.isEmpty())
                  return std::nullopt;
              // Runs before the registrar has verified the digest, so the number is remembered
              // even if the login then fails. It comes from the database record, not from the
              // request.
              rememberCallerNumber(userId, *user);
              return user->token.toStdString();
          })
    , m_router(m_server, m_registrar, DeploymentConfig::serviceSipUser().toStdString())
    , m_rooms(m_server, m_registrar, m_router)
{
    m_registrar.install();
    m_router.install();
    m_rooms.install();
    m_router.setCallerNumberLookup([this](const std::string &userId) -> std::string {
        // Read at the caller's registration: the INVITE's hop reads no database.
        if (const auto known = m_callerNumbers.find(userId); known != m_callerNumbers.end())
            return known->second;
        // Reached when the user is not in the map, for instance after it was emptied; the number
        // is then read and remembered again. An unknown user gives an empty string.
        const auto user = m_db.userById(QString::fromStdString(userId));
        return user ? rememberCallerNumber(userId, *user) : std::string();
    });
    m_router.setMissedCallHandler([this](const std::string &caller, const std::string &callee,
                                      const std::string &callId) { pushMissedCall(caller, callee, callId); });
    m_registrar.setBindingTakenOverHandler([this](const SipRegistrar::Binding &older) { pushKickOff(older); });
}

namespace {

QString localTimeText()
{
    // The service machine's local time, without any zone mark.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Base64 keeps the message body plain ASCII even when the command holds Chinese text.
std::string pushBody(const QJsonObject &command)
{
    return base64_encode_string(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)))
        .toStdString();
}

} // namespace

std::string SipService::rememberCallerNumber(const std::string &userId, const ServiceDatabase::User &user)
{
    const QString number = user.country + user.mobile;
    // Only digits go into the header: the record came from a registration form.
    static const QRegularExpression digits(QStringLiteral("^\\+?[0-9]{1,32}$"));
    // Country "+1" with mobile "5550100" is kept as "+15550100", while a mobile of "555-0100"
    // leaves an empty string. The empty result is stored too, so the router's lookup finds an
    // entry and does not read the database again.
    std::string kept = digits.match(number).hasMatch() ? number.toStdString() : std::string();
    // A user's number never changes once the account exists; the bound only keeps a long run's
    // map from growing with every account that ever registered.
    if (m_callerNumbers.size() >= kMaxCallerNumbers)
        m_callerNumbers.clear();
    // Stored after the clearing above, so this user's entry survives it. Others come back when
    // they next register or call.
    m_callerNumbers[userId] = kept;
    return kept;
}

bool SipService::pushCommand(const QString &user, const QJsonObject &command)
{
    return m_router.sendMessage(user.toStdString(), pushBody(command));
}

bool SipService::groupCapable(const QString &user)
{
    return m_rooms.acceptsClientVersionOf(user.toStdString());
}

bool SipService::roomHolds(const QString &user, const QString &roomId)
{
    const auto room = m_rooms.room(roomId.toStdString());
    if (!room)
        return false;
    const std::string who = user.toStdString();
    // Compares names only and ignores the joined flag, which is why a member who is still being
    // rung counts as held.
    return std::any_of(room->members.begin(), room->members.end(),
        [&who](const SipConfRooms::MemberInfo &m) { return m.user == who; });
}

void SipService::pushMissedCall(const std::string &caller, const std::string &callee, const std::string &callId)
{
    const auto user = m_db.userById(QString::fromStdString(caller));
    // Without the caller's record there is no number to show, so nothing is sent.
    if (!user)
        return;
    // The call's own id: a callee that wrote a row for the call (a refusal) finds it and adds none.
    const QJsonObject command { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("missed_call") },
        { QStringLiteral("content"), QStringLiteral("#username#给您打过电话") },
        { QStringLiteral("id"), QString::fromStdString(callId) },
        { QStringLiteral("data"),
            QJsonObject { { QStringLiteral("callerTel"), user->country + user->mobile },
                { QStringLiteral("time"), localTimeText() } } } };
    // The result is not used: a callee without a live registration simply gets no message, and
    // nothing is queued for later.
    m_router.sendMessage(callee, pushBody(command));
}

void SipService::pushKickOff(const SipRegistrar::Binding &older)
{
    const QJsonObject command { { QStringLiteral("errno"), 0 }, { QStringLiteral("cmd"), QStringLiteral("kickoff") },
        { QStringLiteral("content"), QStringLiteral("") },
        { QStringLiteral("data"), QJsonObject { { QStringLiteral("time"), localTimeText() } } } };
    // Addressed to the old connection and contact directly. The registrar has already stored the
    // new binding, so a send by user name would go to the device that has just signed in.
    m_router.sendMessageOn(older.connection, older.user, older.contact, pushBody(command));
}

SipService::~SipService()
{
    // Closes the server while the registrar, router and rooms still exist. They are destroyed
    // before m_server, and its request handler points into the registrar.
    stop();
}

std::uint16_t SipService::start(std::uint16_t port)
{
    return m_server.listen(port);
}

std::uint16_t SipService::listen(std::uint16_t port)
{
    // Bound to loopback, with accepting put off until serve() is called.
    return m_server.listen(port, "127.0.0.1", false);
}

void SipService::serve()
{
    m_server.acceptConnections();
}

void SipService::stop()
{
    m_server.close();
}

// Most handlers capture this, so the HTTP server must stop serving before this object goes away.
// The two sip-wire routes capture nothing, because the recorder belongs to the process and not to
// one service.
void SipService::installControlRoutes(httplib::Server &server)
{
    server.Get("/control/rooms", [this](const httplib::Request &, httplib::Response &res) {
        QJsonArray list;
        for (const SipConfRooms::RoomInfo &room : m_rooms.rooms()) {
            QJsonArray members;
            for (const SipConfRooms::MemberInfo &m : room.members)
                members.append(QJsonObject { { QStringLiteral("user"), QString::fromStdString(m.user) },
                    { QStringLiteral("joined"), m.joined }, { QStringLiteral("mic"), m.mic } });
            list.append(QJsonObject { { QStringLiteral("id"), QString::fromStdString(room.id) },
                { QStringLiteral("group"), QString::fromStdString(room.groupId) },
                { QStringLiteral("creator"), QString::fromStdString(room.creator) },
                { QStringLiteral("members"), members } });
        }
        res.set_content(QJsonDocument(QJsonObject { { QStringLiteral("rooms"), list } })
                            .toJson(QJsonDocument::Compact)
                            .toStdString(),
            "application/json");
    });
    server.Post("/control/room-command", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QJsonObject command = o.value(QStringLiteral("command")).toObject();
        // A body that is not valid JSON parses to an empty object, so the command is empty and the
        // answer is 400 without the rooms being called.
        const bool taken = !command.isEmpty()
            && m_rooms.injectCommand(o.value(QStringLiteral("room")).toString().toStdString(),
                o.value(QStringLiteral("from")).toString().toStdString(),
                QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString());
        res.status = taken ? 200 : 400;
        res.set_content(taken ? "{\"taken\":true}" : "{\"taken\":false}", "application/json");
    });
    // When each SIP message crossed the service's connections (steady clock, ns), for measurements
    // across processes: POST {"on":true|false} starts afresh or stops, GET lists what was recorded.
    server.Post("/control/sip-wire", [](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        // A missing or non-boolean "on" reads as false and stops the recording.
        sipwire::record(o.value(QStringLiteral("on")).toBool());
        res.set_content("{\"recording\":" + std::string(sipwire::recording() ? "true" : "false") + "}",
            "application/json");
    });
    server.Get("/control/sip-wire", [](const httplib::Request &, httplib::Response &res) {
        QJsonArray list;
        // The nanoseconds go out as a string because many JSON readers hold numbers as doubles,
        // which are exact only up to 2^53.
        for (const sipwire::Record &r : sipwire::records())
            list.append(QJsonObject { { QStringLiteral("ns"), QString::number(r.steadyNs) },
                { QStringLiteral("out"), r.out }, { QStringLiteral("connection"), qint64(r.route) },
                { QStringLiteral("line"), QString::fromStdString(r.startLine) },
                { QStringLiteral("callid"), QString::fromStdString(r.callId) } });
        res.set_content(QJsonDocument(QJsonObject { { QStringLiteral("records"), list } })
                            .toJson(QJsonDocument::Compact)
                            .toStdString(),
            "application/json");
    });
    // GET /control/binding?user=…: whether the registrar holds a live registration of the user.
    server.Get("/control/binding", [this](const httplib::Request &req, httplib::Response &res) {
        // Asking has a side effect: the registrar drops the binding if it has expired or its
        // connection is closed. Without a user parameter the id is empty, which can never be
        // bound.
        const bool bound = hasLiveBinding(QString::fromStdString(req.get_param_value("user")));
        res.set_content(bound ? "{\"bound\":true}" : "{\"bound\":false}", "application/json");
    });
    server.Post("/control/push", [this](const httplib::Request &req, httplib::Response &res) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const QJsonObject command = o.value(QStringLiteral("command")).toObject();
        // The 400 covers both an empty command and a user who could not be reached.
        const bool sent = !command.isEmpty() && pushCommand(o.value(QStringLiteral("user")).toString(), command);
        res.status = sent ? 200 : 400;
        res.set_content(sent ? "{\"sent\":true}" : "{\"sent\":false}", "application/json");
    });
}
