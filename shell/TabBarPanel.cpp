/*
 * Draws the tab strip and turns mouse presses into tab changes. A press is mapped to a slot by
 * geometry, checked against the dial screen's typed-number guard, then passed to SetCurSel, which
 * tells the delegate when the selection changed and may hand a press on slot 0 to the keypad
 * logic. Painting reads only members and cached pictures, so the dot setters, the dot refresh and
 * the theme observer each ask for a repaint.
 */
#include "shell/TabBarPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/ShellScreens.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "ui/Image.h"

using CurrentInstanceSlots::Slot;

namespace {

constexpr qint64 kSecondTapGapMs = 500;
constexpr int kSlotPicture = 49;
constexpr int kDot = 14;

DialScreen *dialScreen()
{
    // Null when no dial screen is registered or the registered object is not a DialScreen; callers
    // test for it.
    return dynamic_cast<DialScreen *>(CurrentInstanceSlots::get(Slot::DialController));
}

} // namespace

TabBarPanel::TabBarPanel(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    platform::NotificationCenter::defaultCenter()->addObserver(
        this, QStringLiteral("nfThemePackChange004"), [this](const platform::Notification &) {
            // The tabs keep their picture names across themes, so cached pixmaps would go on
            // showing the old theme.
            m_pictures.clear();
            update();
        });
    CurrentInstanceSlots::set(Slot::TabBarPanel, this);
}

TabBarPanel::~TabBarPanel()
{
    m_delegate = nullptr;
    CurrentInstanceSlots::clear(Slot::TabBarPanel, this);
}

void TabBarPanel::AddTab(const QString &normal, const QString &hover, const QString &)
{
    // PanelInfo lists hover before normal, the reverse of the parameters; the third argument is
    // dropped and the text stays empty.
    m_arrayTab.push_back(PanelInfo{hover, normal, QString()});
}

void TabBarPanel::ModifyFirstTab(const QString &normal, const QString &hover)
{
    if (m_arrayTab.empty())
        return;
    m_arrayTab.front().normal = normal;
    m_arrayTab.front().hover = hover;
}

void TabBarPanel::setShowRedDot(bool show)
{
    m_showRedDot = show;
    update();
}

void TabBarPanel::setShowContactRedDot(bool show)
{
    m_showContactRedDot = show;
    update();
}

int TabBarPanel::getPanelInfoIndex(const QPointF &point) const
{
    // QRectF::contains counts edges as inside, so a press on a shared border goes to the lower
    // slot: at width 320 with four tabs, x = 80 gives slot 0.
    for (int i = 0; i < int(m_arrayTab.size()); ++i) {
        if (tabRect(i).contains(point))
            return i;
    }
    return -1;
}

QRectF TabBarPanel::tabRect(int index) const
{
    const int n = int(m_arrayTab.size());
    if (index < 0 || index >= n)
        return {};
    const qreal w = qreal(width()) / n;
    return QRectF(w * index, 0, w, height());
}

void TabBarPanel::refreshRedDot()
{
    QPointer<TabBarPanel> self(this);
    platform::dispatch_main_async([self] {
        if (self)
            self->refreshRedDotOnMain();
    });
}

void TabBarPanel::refreshRedDotOnMain()
{
    auto *settings = UserInfoManager::sharedInstance();
    m_showRedDot = settings->getRedDotIcon() == 0;
    m_showContactRedDot = settings->getContactRedDotIcon() == 1;
    // Read here, where every change of a dot's setting is followed, not in the paint: the strip repaints
    // with every dial key (the number bar lies on it), and each read looks at the account's files.
    m_showGroupRedDot = settings->getGroupChatRedDot();
    m_showBirthdayRedDot = settings->getBirthdayRedDotIcon() == 1;
    update();
}

void TabBarPanel::reclickDailButton(int button, bool animated)
{
    if (button != 0)
        return;
    const qint64 now = platform::TimerSource::instance()->nowMs();
    // An ignored tap leaves the stored time alone: after an accepted tap at 0 ms, one at 400 is
    // dropped and one at 600 passes.
    if (m_previewDateMs && now - *m_previewDateMs <= kSecondTapGapMs)
        return;
    m_previewDateMs = now;
    DialScreen *dial = dialScreen();
    const bool visible = dial && dial->keypadVisibleStatus();
    ModifyFirstTab(QStringLiteral("public_tabbar_icon_1_n.png"),
                   visible ? QStringLiteral("public_tabbar_icon_up_1_h.png")
                           : QStringLiteral("public_tabbar_icon_down_1_h.png"));
    const QVariantMap flags{{QStringLiteral("visbleflag"), visible}, {QStringLiteral("aniflag"), animated}};
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfHideKeypadView002"), flags);
}

void TabBarPanel::SetCurSel(int index)
{
    show();
    if (index == m_selItem && index == 0)
        reclickDailButton(0, true);
    DialScreen *dial = dialScreen();
    const bool keypadVisible = dial && dial->keypadVisibleStatus();
    // m_selItem still holds the old tab here, which tells a return to slot 0 from a second tap;
    // the return posts without animation.
    if (index != m_selItem && index == 0 && !keypadVisible)
        reclickDailButton(0, false);
    if (index != m_selItem) {
        // Stored before the delegate runs, so GetCurSel already answers with the new tab during
        // the callback.
        m_selItem = index;
        if (m_delegate)
            m_delegate->tabBarPanelClick(this, index);
    }
    update();
}

QPixmap TabBarPanel::picture(const QString &name)
{
    auto it = m_pictures.find(name);
    if (it == m_pictures.end())
        it = m_pictures.insert(name, Image::imageNamed(name));
    return it.value();
}

void TabBarPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal h = height();
    const int n = int(m_arrayTab.size());
    painter.drawPixmap(rect(), picture(QStringLiteral("public_tabbar_panel_bg.png")));
    if (n == 0)
        return;
    const qreal w = qreal(width()) / n;
    for (int i = 0; i < n; ++i) {
        PanelInfo &tab = m_arrayTab[size_t(i)];
        const QPixmap slot = picture(i == m_selItem ? tab.hover : tab.normal);
        painter.drawPixmap(QRectF(w * i + (w - kSlotPicture) / 2, 0, kSlotPicture, h), slot, slot.rect());
    }
    const QPixmap dot = picture(QStringLiteral("more_dot.png"));
    auto drawDot = [&](qreal x) { painter.drawPixmap(QRectF(x, 3, kDot, kDot), dot, dot.rect()); };
    // A dot starts 10 pixels right of its slot's centre: at width 320 with four tabs, the last
    // slot's is at 40 + 240 + 10 = 290.
    if (m_showRedDot)
        drawDot(w / 2 + w * (n - 1) + 10);
    if (m_showGroupRedDot && n >= 2)
        drawDot(w / 2 + w * (n - 2) + 10);
    if (m_showContactRedDot || m_showBirthdayRedDot)
        drawDot(w + w / 2 + 10);
}

void TabBarPanel::mousePressEvent(QMouseEvent *event)
{
    const int index = getPanelInfoIndex(event->position());
    if (index < 0)
        return;
    DialScreen *dial = dialScreen();
    // While the guard is set, a press on slot 2 is swallowed and the guard kept; a press on
    // another slot clears it and goes through.
    if (index == 2) {
        if (dial && dial->getPhoneNumberLengthFlag())
            return;
    } else if (dial) {
        dial->setPhoneNumberLangthFlag(false);
    }
    SetCurSel(index);
}
