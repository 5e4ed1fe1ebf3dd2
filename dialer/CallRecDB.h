// The call history store: the only code that reads or writes the CALLREC table.
#pragma once

class CallRecDB
{
public:
    CallRecDB();
};
