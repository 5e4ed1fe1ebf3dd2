#pragma once

// The size limits of the SIP path, one set for every end: the app and the service build their
// messages, frame them, deframe, split and parse them against these same numbers. A sender refuses
// what a receiver would refuse, with an error its caller reports, so that nothing over a limit is
// written to the wire and lost there.
#include <cstddef>

namespace siplimits {

// One whole SIP message as plain text. The receiving side inflates a package into an area one byte
// larger, so that a message that fills it is seen as too long; the peer controls this size.
inline constexpr std::size_t kMaxMessage = 8191;

// A header value. The longest the app builds is the invitee list of a group call: the Base64 of a
// JSON array of the other members' ids, which for a full group (100 members) of ids up to 28
// characters stays within this, and leaves the INVITE that carries it within kMaxMessage.
inline constexpr std::size_t kMaxHeaderValue = 4096;

// The body of an instant message (MESSAGE). The message around it must still fit kMaxMessage,
// which its send checks.
inline constexpr std::size_t kMaxMessageBody = 8000;

// Whether a message of len plain bytes may be sent: what every receiver accepts.
constexpr bool messageFits(std::size_t len)
{
    return len > 0 && len <= kMaxMessage;
}

// Whether a header of this name and value length is within what every receiver accepts. A name has
// no bound of its own: any name that fits the message is valid SIP, and what a long one costs the
// message bound already limits.
constexpr bool headerFits(std::size_t nameLen, std::size_t valueLen)
{
    return nameLen < kMaxMessage && valueLen <= kMaxHeaderValue;
}

} // namespace siplimits
