// The phone's own call log. The desktop keeps none, so every operation does nothing: the counts are 0,
// the deletes fail and the lists stay empty. It still takes its slot, so screens find it.
#pragma once

#include <QObject>
#include <QString>

#include <vector>

#include "models/CallRecord.h"

class SystemCallLog : public QObject
{
    Q_OBJECT
public:
    SystemCallLog();
    ~SystemCallLog() override;

    void readCallLogs() { }
    void mergeDataToVoxlCallRecords(std::vector<CallRecord> &) { }
    void getDetailListByGroupID(int, std::vector<CallRecord> &) { }
    int getNotUseIpPhoneNumCount() const { return 0; }
    int getNotUseIpPhoneNumCountIn7Day() const { return 0; }
    bool deleteCallLogs() { return false; }
    bool deleteOneCallLog(int) { return false; }

    static SystemCallLog *current();
};
