/*
 * Shows local notifications as labels laid over one of the app's windows. Presenting and
 * cancelling both hand their work to the main thread, where the widgets are touched. A timer, a
 * click and a cancel all end a banner through dismiss(), and the map's guarded pointers turn null
 * once a banner is deleted.
 */
#include "platform/gui/BannerNotifier.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/TimerSource.h"

namespace platform {

namespace {

// Falls back to the first visible top-level window when none is active. With no visible window the
// answer is null, and the notification is dropped without a banner.
QWidget *hostWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

class Banner : public QLabel
{
public:
    Banner(QWidget *parent, const QString &text, std::function<void()> opened)
        : QLabel(text, parent)
        , m_opened(std::move(opened))
    {
        // A pushed text is shown as it came, never as markup.
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(8);
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setStyleSheet(QStringLiteral("background: rgba(30,30,30,230); color: white; font-size: 14px;"));
        // Applies the style sheet's font now, so that fitTo measures the text at the size it will
        // be drawn.
        ensurePolished();
        fitTo(parent->width());
        parent->installEventFilter(this);
        m_timer.start(BannerNotifier::kShowMs, [this] { dismiss(); });
    }

    // As tall as its wrapped text (at least the usual banner height), but never more than half the
    // window.
    void fitTo(int width)
    {
        const int needed = std::max(kMinHeight, heightForWidth(width));
        // In a window 600 high the limit is 300: a text needing 40 gets 60, one needing 400 gets
        // 300. In a window 100 high the minimum of 60 wins over the half.
        const int limit = parentWidget() ? std::max(kMinHeight, parentWidget()->height() / 2) : needed;
        setGeometry(0, 0, width, std::min(needed, limit));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            fitTo(parentWidget()->width());
        return QLabel::eventFilter(watched, event);
    }

    void mouseReleaseEvent(QMouseEvent *) override
    {
        // The copy stays valid even if opened() destroys the host window and this banner with it.
        auto opened = m_opened;
        dismiss();
        if (opened)
            opened();
    }

public:
    // Off the screen at once; the object goes when the event loop gets to it.
    void dismiss()
    {
        hide();
        deleteLater();
    }

private:
    static constexpr int kMinHeight = 60;
    std::function<void()> m_opened;
    CancellableTimer m_timer;
};

} // namespace

void BannerNotifier::presentLocalNotificationNow(const LocalNotification &notification)
{
    // Counted before the hand-over, so the notification is pending as soon as this call returns;
    // the task lowers the count even when it finds no window.
    ++m_pending;
    dispatch_main_async([this, notification] {
        --m_pending;
        QWidget *host = hostWindow();
        if (!host)
            return;
        auto *banner
            = new Banner(host, notification.alertBody, [this, notification] { reportOpened(notification); });
        banner->show();
        banner->raise();
        if (!notification.identifier.isEmpty())
            m_banners.insert(notification.identifier, banner);
    });
}

void BannerNotifier::cancelLocalNotification(const QString &identifier)
{
    dispatch_main_async([this, identifier] {
        // The entry goes even if the banner has already been deleted; its pointer is then null and
        // nothing more happens. The cast holds because only Banner objects are inserted.
        if (auto *banner = static_cast<Banner *>(m_banners.take(identifier).data()))
            banner->dismiss();
    });
}

void BannerNotifier::setApplicationIconBadgeNumber(int number)
{
    m_badge = number;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setProperty("badgeNumber", number);
}

} // namespace platform
