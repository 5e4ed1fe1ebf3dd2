/*
 * Turns the call states 0 to 14 into their constant names by table lookup.
 */
#include "sip/CallState.h"

const char *call_state_name(int state)
{
    // Indexed by the state itself, so the order must follow CallState: 9 gives "CALL_STATE_BUILT".
    // CALL_STATE_INCOMING, at 50, lies outside.
    static const char *const names[] = {
        "CALL_STATE_IDLE",
        "CALL_STATE_START",
        "CALL_STATE_SERVER_BUSY",
        "CALL_STATE_CALLEE_OFF_LINE",
        "CALL_STATE_CALLEE_CANNOT_CONNECT",
        "CALL_STATE_CALLEE_BUSY",
        "CALL_STATE_CALLEE_REFUSED",
        "CALL_STATE_RINGING",
        "CALL_STATE_CALLEE_NO_RESPONSE",
        "CALL_STATE_BUILT",
        "CALL_STATE_END",
        "CALL_STATE_FAILED_WITH_OTHER_ERR",
        "CALL_STATE_REFUSED_BY_CLIENT_CONF",
        "CALL_STATE_ALL_MEMBER_LOWER_VERSION",
        "CALL_STATE_CONFERENCE_EXISTED",
    };
    return state >= 0 && state <= CALL_STATE_CONFERENCE_EXISTED ? names[state] : "";
}
