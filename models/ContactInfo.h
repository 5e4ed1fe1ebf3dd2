#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>

#include "models/LockedRecord.h"

struct ContactInfoFields
{
    qint32 rcdId = -1;
    qint32 dialCount = 0;
    qint32 selected = 0;
    QString name;
    QString remark;
    QString company;
    QImage image;
    // The card's picture as the book stores it, shared with the book's own copy (no bytes are copied);
    // decoded only for the rows that show it.
    QByteArray photoData;
    // numList, numCity, numKey and numHome are parallel once a detail read has filled them; a basic read
    // rebuilds numList alone, so the other three may be shorter or longer than it.
    QStringList numList;
    QStringList numCity;
    QStringList numKey;
    QStringList numHome;
    QDateTime createDate;
    QStringList groupDateArray;
    QStringList otherDateArray;
    bool isFriend = false;
    bool userHaveSetUserName = false;
    QString jobtitle;
    QString department;
    QString birthday; // "yyyy-MM-dd"
    QStringList emailsDateArray;
    QStringList instantMessageDateArray;
    QStringList urlDateArray;
    QStringList addressDateArray;
    QString mobileNum;
    QString voxlinId;
};

// One address-book person as every subsystem sees it, keyed by its record id. Shared between the
// in-memory address book, the number cache and the screens.
class ContactInfo : public LockedRecord<ContactInfoFields>
{
public:
    using Fields = ContactInfoFields;

    qint32 rcdId() const { return get(&Fields::rcdId); }
    void setRcdId(qint32 v) { set(&Fields::rcdId, v); }
    qint32 dialCount() const { return get(&Fields::dialCount); }
    void setDialCount(qint32 v) { set(&Fields::dialCount, v); }
    qint32 selected() const { return get(&Fields::selected); }
    void setSelected(qint32 v) { set(&Fields::selected, v); }
    QString name() const { return get(&Fields::name); }
    void setName(const QString &v) { set(&Fields::name, v); }
    QString remark() const { return get(&Fields::remark); }
    void setRemark(const QString &v) { set(&Fields::remark, v); }
    QString company() const { return get(&Fields::company); }
    void setCompany(const QString &v) { set(&Fields::company, v); }
    QImage image() const { return get(&Fields::image); }
    void setImage(const QImage &v) { set(&Fields::image, v); }
    QByteArray photoData() const { return get(&Fields::photoData); }
    void setPhotoData(const QByteArray &v) { set(&Fields::photoData, v); }
    QStringList numList() const { return get(&Fields::numList); }
    void setNumList(const QStringList &v) { set(&Fields::numList, v); }
    QStringList numCity() const { return get(&Fields::numCity); }
    void setNumCity(const QStringList &v) { set(&Fields::numCity, v); }
    QStringList numKey() const { return get(&Fields::numKey); }
    void setNumKey(const QStringList &v) { set(&Fields::numKey, v); }
    QStringList numHome() const { return get(&Fields::numHome); }
    void setNumHome(const QStringList &v) { set(&Fields::numHome, v); }
    QDateTime createDate() const { return get(&Fields::createDate); }
    void setCreateDate(const QDateTime &v) { set(&Fields::createDate, v); }
    QStringList groupDateArray() const { return get(&Fields::groupDateArray); }
    void setGroupDateArray(const QStringList &v) { set(&Fields::groupDateArray, v); }
    QStringList otherDateArray() const { return get(&Fields::otherDateArray); }
    void setOtherDateArray(const QStringList &v) { set(&Fields::otherDateArray, v); }
    bool isFriend() const { return get(&Fields::isFriend); }
    void setIsFriend(bool v) { set(&Fields::isFriend, v); }
    bool userHaveSetUserName() const { return get(&Fields::userHaveSetUserName); }
    void setUserHaveSetUserName(bool v) { set(&Fields::userHaveSetUserName, v); }
    QString jobtitle() const { return get(&Fields::jobtitle); }
    void setJobtitle(const QString &v) { set(&Fields::jobtitle, v); }
    QString department() const { return get(&Fields::department); }
    void setDepartment(const QString &v) { set(&Fields::department, v); }
    QString birthday() const { return get(&Fields::birthday); }
    void setBirthday(const QString &v) { set(&Fields::birthday, v); }
    QStringList emailsDateArray() const { return get(&Fields::emailsDateArray); }
    void setEmailsDateArray(const QStringList &v) { set(&Fields::emailsDateArray, v); }
    QStringList instantMessageDateArray() const { return get(&Fields::instantMessageDateArray); }
    void setInstantMessageDateArray(const QStringList &v) { set(&Fields::instantMessageDateArray, v); }
    QStringList urlDateArray() const { return get(&Fields::urlDateArray); }
    void setUrlDateArray(const QStringList &v) { set(&Fields::urlDateArray, v); }
    QStringList addressDateArray() const { return get(&Fields::addressDateArray); }
    void setAddressDateArray(const QStringList &v) { set(&Fields::addressDateArray, v); }
    QString mobileNum() const { return get(&Fields::mobileNum); }
    void setMobileNum(const QString &v) { set(&Fields::mobileNum, v); }
    QString voxlinId() const { return get(&Fields::voxlinId); }
    void setVoxlinId(const QString &v) { set(&Fields::voxlinId, v); }

    // The home location of the number at `index` of numList, or "" when numHome does not reach that far
    // (numHome may be stale after a basic read).
    QString numHomeAt(qsizetype index) const;
    QString numCityAt(qsizetype index) const;
    QString numKeyAt(qsizetype index) const;
};

using ContactInfoPtr = std::shared_ptr<ContactInfo>;

// One address-book group.
struct GroupInfo
{
    qint32 groupID = 0;
    qint32 contactCount = 0;
    QString groupName;
    bool selected = false;
};

// One city bucket of the contacts tab's city filter.
struct CityInfo
{
    qint32 cityCount = 0;
    QString cityName;
};

// One pending change of group membership made in the picker.
struct ModificationInfo
{
    enum Type : qint32 { LeaveGroup = 1, JoinGroup = 2 };
    qint32 rcdId = 0;
    qint32 groupId = 0;
    qint32 modificationType = 0;
};

// Persons travel as notification objects ("nfEditContact").
Q_DECLARE_METATYPE(ContactInfoPtr)
