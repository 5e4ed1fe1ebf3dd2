#pragma once

#include <memory>

#include "models/FriendInfo.h"
#include "models/LockedRecord.h"

class ContactInfo;

struct PhoneNumber2FriendInfoContactInfoFields
{
    std::shared_ptr<ContactInfo> contact;
    FriendInfoPtr friendInfo;
};

// What one phone number leads to: the address-book person holding it and the friend whose number it is.
class PhoneNumber2FriendInfoContactInfo : public LockedRecord<PhoneNumber2FriendInfoContactInfoFields>
{
public:
    using Fields = PhoneNumber2FriendInfoContactInfoFields;

    std::shared_ptr<ContactInfo> contact() const { return get(&Fields::contact); }
    void setContact(const std::shared_ptr<ContactInfo> &v) { set(&Fields::contact, v); }
    FriendInfoPtr friendInfo() const { return get(&Fields::friendInfo); }
    void setFriendInfo(const FriendInfoPtr &v) { set(&Fields::friendInfo, v); }
};

using PhoneNumber2FriendInfoContactInfoPtr = std::shared_ptr<PhoneNumber2FriendInfoContactInfo>;
