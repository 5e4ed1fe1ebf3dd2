#pragma once

#include <QString>

#include <cstdint>

// One row of the call history, as the call screen and the call-event hub hand it on and as the history
// store reads it back.
struct CallRecord
{
    std::int64_t tick = 0;
    int seconds = 0;
    QString phone;
    // 6205 an outgoing free call, 6204 an incoming one, 5205 an outgoing cellular call.
    int callType = 0;
    QString name;
    int groupID = 0;
    QString messageId;
    // The IP-dial prefix a cellular call was dialled with; empty when none.
    QString ipDial;
    // The rows of the record's group; filled only by the history query.
    int groupCount = 0;
};
