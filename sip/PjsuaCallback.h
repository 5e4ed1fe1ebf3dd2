#pragma once

// The SIP wrapper's one delegate. Every method is invoked on the user-interface thread (except the
// remote hold and resume states 51 and 52, reported on the stack's thread); the int results are
// ignored.
#include <string>

class PjsuaCallback
{
public:
    virtual ~PjsuaCallback() = default;

    virtual int onIncomingCallNotify(
        const std::string &callerUserId, const std::string &callerDisplayName, const std::string &sipCallId)
        = 0;
    virtual int onCallStateNotify(int state) = 0;
    // The SIP status of a registration response.
    virtual int onRegisterStateNotify(int code) = 0;
    virtual int onMessageRecieved(const std::string &body) = 0;
    // The same with the user part of the MESSAGE's From, for delegates that decide by the sender.
    virtual int onMessageRecievedFrom(const std::string &fromUser, const std::string &body)
    {
        return onMessageRecieved(body);
    }
    virtual int onMessageStatus(
        const std::string &callId, const std::string &uri, const std::string &body, int status, int tag)
        = 0;
    // Quality level 0 to 5, once a second during a call.
    virtual int onNetStateReportDuringCall(int level) = 0;
    virtual int onLog(int level, const std::string &text) = 0;
};
