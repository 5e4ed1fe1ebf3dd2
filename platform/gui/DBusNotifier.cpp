/*
 * Sends notifications to the desktop's server over D-Bus and turns the server's signals back into
 * opened reports. Each request goes out asynchronously; its reply brings the server's id, under
 * which the notification is filed in m_shown, and later action and close signals are matched by
 * that id. A cancel that finds no id while a request is in flight is kept in m_cancelledEarly and
 * carried out when the reply arrives.
 */
#include "platform/gui/DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QSet>
#include <QStringList>
#include <QVariantMap>

#include "platform/gui/BannerNotifier.h"
#include "platform/SoundPlayer.h"

namespace platform {

namespace {

constexpr const char *kInterface = "org.freedesktop.Notifications";
constexpr const char *kAppName = "Voxlin";
// Notifications that ask for an answer stay until the server's own timeout for urgent ones.
constexpr int kDefaultTimeout = -1;

} // namespace

DBusNotifier::DBusNotifier(const QDBusConnection &bus)
    : m_bus(bus)
{
    // QtDBus binds these string-named slots at run time by argument types, so a changed slot
    // parameter would stop the signal from arriving without a compile error.
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
        QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
        QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

DBusNotifier::~DBusNotifier() = default;

bool DBusNotifier::serverAvailable(const QDBusConnection &bus)
{
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString service = QLatin1String(kService);
    if (bus.interface()->isServiceRegistered(service))
        return true;
    // The bus starts an activatable service when a message is first sent to it, so a server that
    // is not running yet still counts.
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(service);
}

void DBusNotifier::presentLocalNotificationNow(const LocalNotification &notification)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface), QStringLiteral("Notify"));
    // The notice itself opens with the main action; with further answers, each answer is a button of
    // its own, keyed by its word.
    QStringList actions { QStringLiteral("default"), notification.alertAction };
    // The list alternates key and label. With "接听" as the main action and "拒绝" as the other, it
    // becomes default, 接听, 接听, 接听, 拒绝, 拒绝.
    if (!notification.otherActions.isEmpty()) {
        for (const QString &action : QStringList { notification.alertAction } + notification.otherActions)
            actions << action << action;
    }
    QVariantMap hints;
    // A call or an invitation asks for an answer: the server keeps it up and may ring.
    const bool rings = !notification.soundName.isEmpty();
    // The urgency hint has to travel as a D-Bus byte, hence the uchar; 2 is critical and 1 is
    // normal.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(rings ? 2 : 1));
    hints.insert(QStringLiteral("category"), rings ? QStringLiteral("im") : QStringLiteral("im.received"));
    // The sound name is split at its first dot: "ring.wav" is looked up as "ring" and "wav",
    // "a.b.wav" as "a" and "b.wav".
    if (rings) {
        // The server plays the app's own ring when it plays sounds at all.
        const QString path = soundResourcePath(
            notification.soundName.section(u'.', 0, 0), notification.soundName.section(u'.', 1));
        if (!path.isEmpty())
            hints.insert(QStringLiteral("sound-file"), path);
    }
    // Order and types follow the Notify signature; uint(0) means that no earlier notification is
    // replaced, and the empty string is the icon.
    call << QString::fromLatin1(kAppName) << uint(0) << QString() << QString::fromLatin1(kAppName)
         << notification.alertBody << actions << hints << kDefaultTimeout;

    ++m_pending;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The connection ends with the notifier, so an answer that comes after it is not taken.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, watcher, notification](QDBusPendingCallWatcher *) {
            watcher->deleteLater();
            // Counted down before the error check, so a failed request does not stay pending.
            --m_pending;
            const QDBusPendingReply<uint> reply = *watcher;
            if (reply.isError())
                return;
            const uint id = reply.value();
            // Only now is there an id to close. remove() also clears the mark, so a later
            // notification with the same identifier is shown.
            if (m_cancelledEarly.remove(notification.identifier)) {
                m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                    QLatin1String(kInterface), QStringLiteral("CloseNotification"))
                    << id);
                return;
            }
            if (!notification.identifier.isEmpty())
                m_ids.insert(notification.identifier, id);
            // Filed even without an identifier: such a notification cannot be cancelled, but its
            // actions are still reported.
            m_shown.insert(id, notification);
        });
}

void DBusNotifier::cancelLocalNotification(const QString &identifier)
{
    if (identifier.isEmpty())
        return;
    if (!m_ids.contains(identifier)) {
        // With no request in flight there is nothing to wait for, and a mark left behind would
        // close a later notification of the same identifier.
        if (m_pending > 0)
            m_cancelledEarly.insert(identifier);
        return;
    }
    // Both entries go before the close request, so the NotificationClosed signal that follows
    // finds nothing to do.
    const uint id = m_ids.take(identifier);
    m_shown.remove(id);
    m_bus.asyncCall(QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                        QLatin1String(kInterface), QStringLiteral("CloseNotification"))
        << id);
}

void DBusNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return;
    // A copy, because the opened handler may cancel this notification and so erase the entry.
    const LocalNotification notification = *it;
    // reportOpened takes an empty action as the main one. The entry stays until it is closed or
    // cancelled.
    reportOpened(notification, actionKey == u"default" ? QString() : actionKey);
}

void DBusNotifier::onNotificationClosed(uint id, uint)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return;
    // The identifier is read through the iterator before erase() invalidates it.
    m_ids.remove(it->identifier);
    m_shown.erase(it);
}

std::unique_ptr<Notifier> makeDesktopNotifier(const QDBusConnection &bus)
{
    if (DBusNotifier::serverAvailable(bus))
        return std::make_unique<DBusNotifier>(bus);
    return std::make_unique<BannerNotifier>();
}

} // namespace platform
