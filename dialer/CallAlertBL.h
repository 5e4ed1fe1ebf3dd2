// The numbers an after-call prompt was already shown for (table CALLALERT): each is prompted once.
#pragma once

#include <QString>

#include "core/BaseDB.h"

class CallAlertDB : public BaseDB
{
public:
    // Nothing for an absent number.
    void addCallAlert(const QString &number) const;
    bool getCallAlertExistsByNum(const QString &number) const;
};

class CallAlertBL
{
public:
    void addCallAlert(const QString &number) const { m_db.addCallAlert(number); }
    bool getCallAlertExistsByNum(const QString &number) const { return m_db.getCallAlertExistsByNum(number); }

private:
    CallAlertDB m_db;
};
