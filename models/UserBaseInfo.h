/*
 * Holds a user's profile as one plain struct behind the lock inherited from LockedRecord. Getters
 * return copies and setters replace one field, so a text already read does not follow later
 * changes. Holders of the shared pointer see the same record, and a change made through one is
 * visible to the others.
 */
#pragma once

#include <QString>

#include <memory>

#include "models/LockedRecord.h"

struct UserBaseInfoFields
{
    QString voxlinId;
    QString voxlinUserName;
    // Stored exactly as given, so the caller must pass the plain form.
    QString phoneNum; // plain text, never the enciphered form
    QString nickname;
    QString signature;
    QString faceUrl;
    QString large;
    // Starts at 0, so an unset value cannot be told from a stored 0.
    qint32 friendSex = 0;
    QString country;
    QString birthday; // "yyyy-MM-dd"
    QString email;
    QString qq;
    QString province;
    QString city;
};

// One user's profile. Texts are null until set.
class UserBaseInfo : public LockedRecord<UserBaseInfoFields>
{
public:
    using Fields = UserBaseInfoFields;

    QString voxlinId() const { return get(&Fields::voxlinId); }
    // Each setter locks on its own; to change several fields without readers seeing a half-changed
    // profile, use update().
    void setVoxlinId(const QString &v) { set(&Fields::voxlinId, v); }
    QString voxlinUserName() const { return get(&Fields::voxlinUserName); }
    void setVoxlinUserName(const QString &v) { set(&Fields::voxlinUserName, v); }
    QString phoneNum() const { return get(&Fields::phoneNum); }
    void setPhoneNum(const QString &v) { set(&Fields::phoneNum, v); }
    QString nickname() const { return get(&Fields::nickname); }
    void setNickname(const QString &v) { set(&Fields::nickname, v); }
    QString signature() const { return get(&Fields::signature); }
    void setSignature(const QString &v) { set(&Fields::signature, v); }
    QString faceUrl() const { return get(&Fields::faceUrl); }
    void setFaceUrl(const QString &v) { set(&Fields::faceUrl, v); }
    QString large() const { return get(&Fields::large); }
    void setLarge(const QString &v) { set(&Fields::large, v); }
    qint32 friendSex() const { return get(&Fields::friendSex); }
    void setFriendSex(qint32 v) { set(&Fields::friendSex, v); }
    QString country() const { return get(&Fields::country); }
    void setCountry(const QString &v) { set(&Fields::country, v); }
    QString birthday() const { return get(&Fields::birthday); }
    void setBirthday(const QString &v) { set(&Fields::birthday, v); }
    QString email() const { return get(&Fields::email); }
    void setEmail(const QString &v) { set(&Fields::email, v); }
    QString qq() const { return get(&Fields::qq); }
    void setQq(const QString &v) { set(&Fields::qq, v); }
    QString province() const { return get(&Fields::province); }
    void setProvince(const QString &v) { set(&Fields::province, v); }
    // Reading province and city in two calls can mix old and new values; snapshot() gives a
    // matching pair.
    QString city() const { return get(&Fields::city); }
    void setCity(const QString &v) { set(&Fields::city, v); }
};

using UserBaseInfoPtr = std::shared_ptr<UserBaseInfo>;
