#pragma once

// The service's framed SIP front with its registrar and call router on an ephemeral loopback port,
// and a password table the tests can change while the user agent runs.
#include <map>
#include <mutex>
#include <string>

#include "service/sip/SipCallRouter.h"
#include "service/sip/SipFrontServer.h"
#include "service/sip/SipRegistrar.h"
#include "support/TestUtil.h"

class TestRegistrar
{
public:
    // clock: the service's time source (nullptr: the monotonic clock).
    explicit TestRegistrar(StackClock *clock = nullptr)
        : server(clock)
    {
        for (const char *user : { "1001", "1002", "1003", "meet_77" })
            setPassword(user, std::string("tok-") + user);
        registrar.install();
        router.install();
        port = server.listen(0);
    }
    ~TestRegistrar() { server.close(); }

    void setPassword(const std::string &user, const std::string &password)
    {
        std::lock_guard guard(m_mutex);
        m_passwords[user] = password;
    }
    std::size_t registers() { return registrar.seen().size(); }
    SipRegistrar::Seen lastRegister() { return registrar.seen().back(); }
    bool waitForRegisters(std::size_t count)
    {
        return testutil::waitUntil([&] { return registers() >= count; });
    }
    bool waitForBinding(const std::string &user, bool present)
    {
        return testutil::waitUntil([&] { return registrar.binding(user).has_value() == present; });
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port); }

    SipFrontServer server;
    SipRegistrar registrar { server, [this](const std::string &user) -> std::optional<std::string> {
                                std::lock_guard guard(m_mutex);
                                auto it = m_passwords.find(user);
                                return it == m_passwords.end() ? std::nullopt : std::optional(it->second);
                            } };
    SipCallRouter router { server, registrar, "voxlin" };
    std::uint16_t port = 0;

private:
    std::mutex m_mutex;
    std::map<std::string, std::string> m_passwords;
};
