// Fuzzes the receiving side of SIP above the framing: the splitter (packages and plain streams), the
// answer rules, the parser and the endpoint's transaction matching, on two connections. Whatever
// arrives must never crash or leak, and every answer the endpoint writes must itself be a readable
// response.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sip/stack/pjsip/SipEndpoint.h"
#include "sip/stack/pjsip/SipMessageRules.h"
#include "sip/stack/pjsip/SipMessageText.h"
#include "sip/stack/pjsip/SipStreamSplitter.h"

namespace {

SipEndpoint &endpoint()
{
    static SipEndpoint *e = [] {
        auto *ep = new SipEndpoint(SipEndpoint::Options { "fuzz", nullptr, nullptr, {} });
        ep->setTextSender([](SipEndpoint::Route, const std::string &text) {
            SipMessageRules::Message m;
            if (!SipMessageRules::read(text, &m) || m.isRequest || m.status < 100 || m.status > 699)
                std::abort();
            return true;
        });
        ep->setSender([](SipEndpoint::Route, osip_transaction_t *, osip_message_t *) { return 0; });
        // Every request is answered at once, so that transactions end instead of piling up.
        ep->setMessageHandler([ep](int, osip_transaction_t *tr, osip_message_t *msg) {
            if ((tr->ctx_type == IST || tr->ctx_type == NIST) && msg && MSG_IS_REQUEST(msg)
                && !MSG_IS_ACK(msg) && tr->state != IST_COMPLETED && tr->state != NIST_COMPLETED)
                if (osip_message_t *r = SipMessageText::makeResponse(msg, 200))
                    ep->sendResponse(tr, r);
        });
        ep->start();
        return ep;
    }();
    return *e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks packages or a plain stream and the connection, the second where a plain
    // stream is cut into reads.
    const bool packages = data[0] & 1;
    const SipEndpoint::Route route = 1 + ((data[0] >> 1) & 1);
    const std::size_t cut = 1 + data[1] * 8;
    const char *text = reinterpret_cast<const char *>(data + 2);
    size -= 2;

    SipStreamSplitter splitter;
    std::string message;
    for (std::size_t at = 0; at < size; at += cut) {
        const std::size_t n = size - at < cut ? size - at : cut;
        if (packages)
            splitter.feedPackage(text + at, n);
        else
            splitter.feed(text + at, n);
        while (splitter.next(message))
            endpoint().receive(message.data(), message.size(), route);
        while (splitter.nextOverLimit(message))
            endpoint().answerStateless(route, message, 513);
        if (splitter.buffered() > SipStreamSplitter::kMaxQueued + SipStreamSplitter::kMaxMessage)
            std::abort();
    }
    return 0;
}
