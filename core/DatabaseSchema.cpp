/*
 * Holds the SQL text that creates and upgrades the tables of a user's database; nothing here
 * executes it. IF NOT EXISTS leaves an existing table exactly as it is, so a column added to a
 * CREATE text reaches new files only, and older files need an ALTER of their own.
 */
#include "core/DatabaseSchema.h"

namespace DatabaseSchema {

const QString kCallRec = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS CALLREC (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT, IPDIAL TEXT, TICK "
    "INTEGER, SECONDS INTEGER, CALLTYPE INTEGER, NAME TEXT, GROUPID INTEGER,MESSAGEID TEXT);");
// Must run after kCallRec, because ALTER fails when the table is missing. On a new file the column
// is already there and SQLite reports a duplicate column, so a false result from this statement is
// expected and must not stop the setup.
const QString kCallRecMessageId = QStringLiteral("ALTER TABLE CALLREC ADD COLUMN MESSAGEID;");
const QString kNotUseIpPhoneNum = QStringLiteral("CREATE TABLE IF NOT EXISTS NOTUSEIPPHONENUM (ID INTEGER "
                                                 "PRIMARY KEY AUTOINCREMENT, PHONE TEXT, NAME TEXT);");
const QString kCallAlert = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS CALLALERT (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT,TEXTMARK1 "
    "TEXT,INTEGERMARK1 INTEGER);");
const QString kUserBaseInfo = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS UserBaseInfo (voxlinId TEXT PRIMARY KEY,phoneNum TEXT,voxlinName "
    "TEXT,nickname "
    "TEXT,signature TEXT,faceUrl TEXT,large TEXT, friendSex int,country TEXT,birthday TEXT,email TEXT,qq "
    "TEXT,province TEXT,city TEXT);");
const QString kTalkMsg = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS TalkMsg (ID INTEGER PRIMARY KEY  NOT NULL DEFAULT (1) ,FromUser TEXT , "
    "ToUser "
    "TEXT, MsgID TEXT, Tick INTEGER, Status INTEGER, Type INTEGER, Message TEXT, Des BOOL);");
const QString kNewFriendInfo = QStringLiteral("CREATE TABLE IF NOT EXISTS NewFriendInfo (voxlinId TEXT "
                                              "PRIMARY KEY,formatPhoneNum1 TEXT,formatPhoneNum2 "
                                              "TEXT,isNew int,remark TEXT);");
const QString kStrangerCallNumList = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS STRANGERCALLNUMLIST (ID INTEGER PRIMARY KEY AUTOINCREMENT, VOXLINID TEXT, "
    "PHONENUM TEXT);");
// Without AUTOINCREMENT an insert that gives no RCDID may get the number of a deleted last row
// again; the AUTOINCREMENT tables here do not reuse numbers.
const QString kAbRecord = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ABRECORD (RCDID INTEGER PRIMARY KEY, NAME TEXT, NUMLIST TEXT, RESERVED1 "
    "INTEGER, RESERVED2 TEXT);");
const QString kGroupChatInfo2 = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS GroupChatInfo2 (vxGroupId TEXT PRIMARY KEY, vxGroupName TEXT, vxGroupImage "
    "TEXT, vxGroupCreateID TEXT, vxGroupMaxUserCount INTEGER, vxGroupCreateTime TEXT, vxGroupCallCount "
    "INTEGER, "
    "vxGroupCallingUsers INTEGER, vxGroupAcceptMessage INTEGER, vxLastMeetCallTime TEXT, vxIsGroupName "
    "BOOL);");
// One row per group: a plain second INSERT for the same vxGroupId fails on the primary key, so a
// writer has to replace or update the row.
const QString kGroupChatListTop = QStringLiteral("CREATE TABLE IF NOT EXISTS GroupChatListTop (vxGroupId "
                                                 "TEXT PRIMARY KEY, vxGroupOperateTime TEXT, vxIsTop "
                                                 "BOOL)");
const QString kGroupChatInfoExtra = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS GroupChatInfoExtra (vxGroupId text PRIMARY KEY,tipContent text)");
// Only ID is unique, so inserting the same group and member twice stores two rows; the writer has
// to clear or check first. GroupSessionInfo works the same way.
const QString kGroupRelationInfo2 = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS GroupRelationInfo2 (ID INTEGER PRIMARY KEY AUTOINCREMENT, vxGroupId TEXT, "
    "vxMemberUserID TEXT, vxMemberNickName TEXT);");
const QString kGroupSessionInfo = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS GroupSessionInfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, vxGroupId TEXT, "
    "vxMemberUserID TEXT);");
const QString kFriendOfFriend = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS friendoffriend (voxLinId text PRIMARY KEY,faceUrl text,nickName text);");

// These drops discard the rows of the old tables and copy nothing into the new ones. They name
// only the tables without the "2", so running them on every open leaves the current tables alone.
const QString kDropOldGroupChatInfo = QStringLiteral("drop table if exists GroupChatInfo");
const QString kDropOldGroupMemberInfo = QStringLiteral("drop table if exists GroupMemberInfo");
const QString kDropOldGroupRelationInfo = QStringLiteral("drop table if exists GroupRelationInfo");

} // namespace DatabaseSchema
