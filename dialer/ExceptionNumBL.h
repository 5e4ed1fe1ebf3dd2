// The numbers never dialled with an IP-dial prefix (table NOTUSEIPPHONENUM).
#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "core/BaseDB.h"

// One exception as the exception-list screen shows and edits it.
struct ConfigNotUsePhoneNum
{
    QString name;
    QString phoneNum;
};
using ConfigNotUsePhoneNumPtr = std::shared_ptr<ConfigNotUsePhoneNum>;

class ExceptionNumDB : public BaseDB
{
public:
    // Nothing for an absent model; no unique constraint, so a number added twice is stored twice.
    void addConfigNotUsePhoneNum(const ConfigNotUsePhoneNumPtr &item) const;
    void getAllNotUseIpPhoneNum(std::vector<ConfigNotUsePhoneNumPtr> &out) const;
    void deleteNotUseIpPhoneNum(const QString &number) const;
    int getConfigNotUsePhoneNumCount() const;
    // The call-history counts the settings screens show beside the list.
    int getNotUseIpPhoneNumCount() const;
    int getNotUseIpPhoneNumCountIn7Day() const;
};

class ExceptionNumBL
{
public:
    void addConfigNotUsePhoneNum(const ConfigNotUsePhoneNumPtr &item) const
    {
        m_db.addConfigNotUsePhoneNum(item);
    }
    void getAllNotUseIpPhoneNum(std::vector<ConfigNotUsePhoneNumPtr> &out) const
    {
        m_db.getAllNotUseIpPhoneNum(out);
    }
    void deleteNotUseIpPhoneNum(const QString &number) const { m_db.deleteNotUseIpPhoneNum(number); }
    int getConfigNotUsePhoneNumCount() const { return m_db.getConfigNotUsePhoneNumCount(); }

private:
    ExceptionNumDB m_db;
};
