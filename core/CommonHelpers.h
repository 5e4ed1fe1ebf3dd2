#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

// Plain helpers shared by every layer. Text functions take UTF-16 characters unless they say bytes.

char pinyin_first_letter(char16_t c);
char pinyin_first_letter_or_hash(char16_t c);

QString strip_number_punctuation(const QString &text);
QString clean_phone_number(const QString &text);
// The number without a leading "0086" or "+86".
QString without_china_prefix(const QString &number);
bool has_special_characters(const QString &text);
QString md5_hex(const QString &text);
QString mac_address_string();
QString user_agent_string();
bool is_valid_number_for_country(const QString &number);
bool is_china_mobile_number(const QString &number);
bool is_short_or_local_number(const QString &number);

int days_between_dates(const QDateTime &from, const QDateTime &to);
int days_between(qint64 fromSecs, qint64 toSecs);
QString relative_day_label(qint64 secs);
// The same label counted from `nowSecs` (a screen on the application's clock).
QString relative_day_label(qint64 secs, qint64 nowSecs);
QString relative_day_word(qint64 secs);
QString relative_day_word(qint64 secs, qint64 nowSecs);
QString now_datetime_string();
QString datetime_string(const QDateTime &date);
QDateTime parse_datetime_string(const QString &text);

QString percent_unescape_twice(const QString &text);
bool has_three_byte_utf8_char(const QString &text);
bool is_dial_string(const QString &text);
bool is_wifi_up();

QString caches_dir();
// A name safe to use as one folder or file name: itself when it holds only letters, digits, "_", "+",
// "-" and ".", with no leading "."; otherwise its MD5 text, so no name can leave the caches folder.
QString safe_path_component(const QString &name);
QString user_caches_dir();
// Caches/<name> for a given account name.
QString user_caches_dir_for(const QString &name);
QString user_db_path();

QString base64_encode_string(const QString &text);
QString base64_encode_data(const QByteArray &bytes);
QString base64_decode_string(const QString &base64);
QString url_query_value(const QString &text, const QString &name);
QString unicode_escape_string(const QString &text);

// One address-book person as the contact upload sees it.
struct UploadContact
{
    QString name;
    QStringList numbers;
};
// A person's name as the contact upload sends it: number punctuation removed, "" when anything but Han
// characters, ASCII letters and digits is left, the Han characters as "\u" escapes.
QString contacts_upload_name(const QString &name);
// Whether the contact upload may send this cleaned number (clean_phone_number): digits, with one
// leading "+" at most. What else is left after the cleaning (the letters of "1-800-FLOWERS", the
// ";ext=12" of a tel: address) cannot be matched with any user, so the number stays home.
bool is_upload_number(const QString &cleanedNumber);
// The upload map over a given address book (record ids in display order and their persons).
QVariantMap contacts_upload_dictionary(const QStringList &keyList, QHash<QString, UploadContact> &contacts);
// The upload map over the live address book; the contacts subsystem installs the source.
QVariantMap contacts_upload_dictionary();
using ContactsUploadSource = std::function<QVariantMap()>;
void set_contacts_upload_source(ContactsUploadSource source);

QString network_type_name();
int network_flag_status();
QString star_sign_name(int month, int day);
bool request_microphone_permission();

// The digest kept and sent in place of the login password: md5 of the password with the cipher key
// appended. A value that is already such a digest (as the settings store keeps it) passes through.
QString login_password_digest(const QString &passwordOrDigest);
// Marks a stored login digest so it is never hashed twice.
QString stored_password_form(const QString &password);
