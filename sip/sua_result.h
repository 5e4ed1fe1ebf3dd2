#pragma once

// The integer results of the SIP wrapper's operations: 0 on success, negative on failure.
enum sua_result : int {
    SUA_SUCCESS = 0,
    SUA_NOT_REGISTERED_OR_REFUSED = -1, // not registered, or the stack refused a MESSAGE, hold or resume
    SUA_MISSING_ARGUMENT = -2, // or a SIP URI built from the arguments is not valid
    SUA_ACCOUNT_EXISTS = -10, // or another login is running
    SUA_NO_ACCOUNT = -11,
    SUA_ACCOUNT_ADD_FAILED = -12,
    SUA_ACCOUNT_DEL_FAILED = -13,
    SUA_ACCOUNT_NOT_REGISTERED = -14,
    SUA_LINE_BUSY = -15,
    SUA_MAKE_CALL_RUNNING = -30,
    SUA_MAKE_CALL_FAILED = -31,
    SUA_NO_CALL = -32,
    SUA_CALL_NOT_ANSWERABLE = -33,
    SUA_ANSWER_FAILED = -34,
    SUA_HANGUP_TIMEOUT = -35, // retried
    SUA_HANGUP_FAILED = -36,
};
