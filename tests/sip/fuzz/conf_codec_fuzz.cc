// libFuzzer target for the receiving side of the conference codec: command bodies, header lists and
// "Invite-Users" values from a peer must be refused or decoded, never crash or overrun.
#include <cstddef>
#include <cstdint>

#include "sip/confcodec/ConfCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QByteArray &body : { raw, raw.toBase64() }) {
        confcodec::Command command;
        if (confcodec::decode(body, &command) == confcodec::Decoded::Command) {
            (void)confcodec::userStatuses(command);
            (void)confcodec::encode(command);
        }
    }
    QList<confcodec::Header> headers;
    std::optional<int> scode;
    (void)confcodec::parseHeaderList(raw, &headers, &scode);
    (void)confcodec::decodeInviteUsers(raw);
    (void)confcodec::decodeInviteUsers(raw.toBase64());
    (void)confcodec::isRoomId(QString::fromUtf8(raw));
    (void)confcodec::splitInviterDisplay(QString::fromUtf8(raw));
    return 0;
}
