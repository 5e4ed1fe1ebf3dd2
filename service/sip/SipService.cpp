#include "service/sip/SipService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include "core/DeploymentConfig.h"
#include "service/ServiceDatabase.h"

SipService::SipService(ServiceDatabase &db)
    : m_db(db)
    , m_registrar(m_server,
          [this](const std::string &userId) -> std::optional<std::string> {
              // The SIP password is the user's current web login token: a new web login
              // makes the earlier one stop working here as well.
              const auto user = m_db.userById(QString::fromStdString(userId));
              if (!user || user->token.isEmpty())
                  return std::nullopt;
              return user->token.toStdString();
          })
    , m_router(m_server, m_registrar, DeploymentConfig::serviceSipUser().toStdString())
    , m_rooms(m_server, m_registrar, m_router)
{
    m_registrar.install();
    m_router.install();
    m_rooms.install();
}

SipService::~SipService()
{
    stop();
}

std::uint16_t SipService::start(std::uint16_t port)
{
    return m_server.listen(port);
}

void SipService::stop()
{
    m_server.close();
}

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
        const bool taken = !command.isEmpty()
            && m_rooms.injectCommand(o.value(QStringLiteral("room")).toString().toStdString(),
                o.value(QStringLiteral("from")).toString().toStdString(),
                QJsonDocument(command).toJson(QJsonDocument::Compact).toStdString());
        res.status = taken ? 200 : 400;
        res.set_content(taken ? "{\"taken\":true}" : "{\"taken\":false}", "application/json");
    });
}
