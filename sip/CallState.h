#pragma once

// The call-state numbers the calls engine acts on, as reported by onCallStateNotify.
enum CallState : int {
    CALL_STATE_IDLE = 0,
    CALL_STATE_START = 1,
    CALL_STATE_SERVER_BUSY = 2,
    CALL_STATE_CALLEE_OFF_LINE = 3,
    CALL_STATE_CALLEE_CANNOT_CONNECT = 4,
    CALL_STATE_CALLEE_BUSY = 5,
    CALL_STATE_CALLEE_REFUSED = 6,
    CALL_STATE_RINGING = 7,
    CALL_STATE_CALLEE_NO_RESPONSE = 8,
    CALL_STATE_BUILT = 9,
    CALL_STATE_END = 10,
    CALL_STATE_FAILED_WITH_OTHER_ERR = 11,
    CALL_STATE_REFUSED_BY_CLIENT_CONF = 12,
    CALL_STATE_ALL_MEMBER_LOWER_VERSION = 13,
    CALL_STATE_CONFERENCE_EXISTED = 14,
    CALL_STATE_INCOMING = 50,
    CALL_STATE_REMOTE_SENDONLY = 51,
    CALL_STATE_REMOTE_SENDRECV = 52,
};

// The state's name for 0..14, the empty text for any other number.
const char *call_state_name(int state);
