#pragma once

#include <QString>

// The account data of one SIP login, as read from the settings store when the login started.
struct LoginSipObject
{
    QString currentServer; // "host:port", as the server list hands it out; follows every retry
    QString userID; // the web user id, also the SIP user name
    QString password; // the stored login password (digest); only tested for presence
    QString userMobile;
    QString token; // the web login token, which is the SIP digest password
    QString countryCode;
};
