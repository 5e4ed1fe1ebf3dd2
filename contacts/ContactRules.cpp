/*
 * Turns raw address-book fields into display text and decides whether the current network permits
 * a free call. The functions share no changing state and do not call one another, so callers may
 * use them in any order. Inside each one the order of the tests matters, because an earlier match
 * hides the later ones.
 */
#include "contacts/ContactRules.h"

#include <QSet>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/gui/AddressBookStore.h"

const QString kUnnamedContactName = QStringLiteral("未命名");

ContactDisplayName contact_display_name(const QString &firstName, const QString &lastName,
    const QString &organization, const QString &note, const QStringList &cleanedNumbers)
{
    if (!lastName.isEmpty())
        return { lastName + u' ' + firstName, true };
    if (!firstName.isEmpty())
        return { firstName, true };
    // The fallbacks apply only while the person is still unnamed; the numbers each replace the one
    // before, so the last non-empty number stays.
    QString name = kUnnamedContactName;
    // The placeholder doubles as the "still unnamed" mark, so an organization that itself reads
    // "未命名" still lets the note and the numbers have their turn.
    if (name == kUnnamedContactName && !organization.isEmpty())
        name = organization;
    if (name == kUnnamedContactName && !note.isEmpty())
        name = note;
    if (name == kUnnamedContactName) {
        for (const QString &number : cleanedNumbers) {
            if (!number.isEmpty())
                name = number;
        }
    }
    return { name, false };
}

QString contact_number_label(const QString &label)
{
    static const QString kPhone = QStringLiteral("电话");
    if (label.isEmpty())
        return kPhone;
    if (has_three_byte_utf8_char(label))
        return label;
    // The built-in phone labels, shown as the book's screens show them.
    static const QSet<QString> phoneLabels {
        QStringLiteral("_$!<Mobile>!$_"),
        QStringLiteral("_$!<Home>!$_"),
        QStringLiteral("_$!<Work>!$_"),
        QStringLiteral("_$!<Main>!$_"),
        QStringLiteral("_$!<HomeFAX>!$_"),
        QStringLiteral("_$!<WorkFAX>!$_"),
        QStringLiteral("_$!<OtherFAX>!$_"),
        QStringLiteral("_$!<Pager>!$_"),
    };
    if (phoneLabels.contains(label))
        return platform::AddressBookStore::localizedLabel(label);
    if (label == QLatin1String("iPhone"))
        return label;
    // A prefix test, so text may follow the marker. "_$!<OtherFAX>!$_" does not match here, and
    // the set above has already answered it.
    if (label.startsWith(QLatin1String("_$!<Other>!$_")))
        return QStringLiteral("其他");
    return kPhone;
}

QString numHomeToCity(const QString &home)
{
    if (home.isEmpty())
        return QString(QLatin1String(""));
    QString text = home;
    // Only the first dash counts: "广东-深圳移动" becomes "深圳移动" here and "深圳" after the carrier is cut.
    const qsizetype dash = text.indexOf(u'-');
    if (dash >= 0)
        text = text.mid(dash + 1);
    // Carriers are tried in this order, not by their position in the text. A text that starts with
    // the carrier gives an empty city.
    for (const QString &carrier :
        { QStringLiteral("移动"), QStringLiteral("联通"), QStringLiteral("电信") }) {
        const qsizetype at = text.indexOf(carrier);
        if (at >= 0)
            return text.left(at);
    }
    return QString(QLatin1String(""));
}

QString separated_phone_number(const QString &number)
{
    // The slices cover exactly 11 characters (0-2, 3-6, 7-10), so a longer number would lose its
    // tail without the length test.
    if (number.size() == 11 && is_china_mobile_number(number))
        return QStringLiteral("%1-%2-%3").arg(number.left(3), number.mid(3, 4), number.mid(7, 4));
    return number;
}

bool network_allows_free_call()
{
    const QString type = network_type_name();
    if (type == QLatin1String("2g") || type.isEmpty())
        return false;
    // The user's setting is read only on "3g"; any other name that gets this far passes.
    return type != QLatin1String("3g") || UserInfoManager::sharedInstance()->getCallOf3GStatusSetting();
}
