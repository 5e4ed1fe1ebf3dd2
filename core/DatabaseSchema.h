#pragma once

#include <QString>

// The schema every per-user database carries. Each statement is safe to run on every open: tables
// are created only when missing, and the one ALTER fails harmlessly where the column exists.
namespace DatabaseSchema {

extern const QString kCallRec; // CALLREC
extern const QString kCallRecMessageId; // adds MESSAGEID to an older CALLREC
extern const QString kNotUseIpPhoneNum; // NOTUSEIPPHONENUM
extern const QString kCallAlert; // CALLALERT
extern const QString kUserBaseInfo; // UserBaseInfo
extern const QString kTalkMsg; // TalkMsg
extern const QString kNewFriendInfo; // NewFriendInfo
extern const QString kStrangerCallNumList; // STRANGERCALLNUMLIST
extern const QString kAbRecord; // ABRECORD
extern const QString kGroupChatInfo2; // GroupChatInfo2
extern const QString kGroupChatListTop; // GroupChatListTop
extern const QString kGroupChatInfoExtra; // GroupChatInfoExtra
extern const QString kGroupRelationInfo2; // GroupRelationInfo2
extern const QString kGroupSessionInfo; // GroupSessionInfo
extern const QString kFriendOfFriend; // friendoffriend

// The group tables of an older schema, replaced by the "2" tables.
extern const QString kDropOldGroupChatInfo;
extern const QString kDropOldGroupMemberInfo;
extern const QString kDropOldGroupRelationInfo;

} // namespace DatabaseSchema
