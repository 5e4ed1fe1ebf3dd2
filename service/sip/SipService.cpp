#include "service/sip/SipService.h"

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
{
    m_registrar.install();
    m_router.install();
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
