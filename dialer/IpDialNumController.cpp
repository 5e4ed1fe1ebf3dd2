/*
 * Lets the user choose the prefix that is put before dialled numbers, and tells whether the front
 * of a number is such a prefix. A tap on a carrier row stores its title in the IP settings, then
 * redraws this list and, when it exists, the IP-dial settings screen; the custom row opens an
 * editing screen instead. What the rows show is read back from the stored settings on every
 * refresh. The recognition functions are independent of the screen, so the dialling code can call
 * them while no list is open.
 */
#include "dialer/IpDialNumController.h"

#include <QLabel>
#include <QVariantMap>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "dialer/ConfigCustomIpNumController.h"
#include "dialer/IpDialConfigController.h"
#include "ui/Image.h"
#include "ui/IpDialNumCell.h"
#include "ui/NavigationStack.h"

namespace {

// One key holds either kind of choice, so picking a carrier row replaces a prefix the user typed
// earlier.
const QString kIpNumPrefix = QStringLiteral("IPNUM_Custom_IP_DIAL");

// The stored prefix when it is one the user typed (none of the carriers'), else "".
QString customPrefix(const QVariantMap &config)
{
    const QString stored = config.value(kIpNumPrefix).toString();
    return stored.isEmpty() || IpDialNumController::numberISInnerIpNumber(stored) ? QString() : stored;
}

} // namespace

const QString IpDialNumController::kCustomRow = QStringLiteral("自定义");

const QStringList &IpDialNumController::innerIpNumbers()
{
    // An entry added here becomes both a recognised prefix and a row, since viewDidLoad builds the
    // list from it. Row order follows this order.
    static const QStringList prefixes { QStringLiteral("17951"), QStringLiteral("12593"),
        QStringLiteral("17911"), QStringLiteral("10193"), QStringLiteral("17900") };
    return prefixes;
}

bool IpDialNumController::numberISInnerIpNumber(const QString &text)
{
    // The whole text has to match: "17951" is found, "179510" is not. That is why callers cut a
    // number to its first five characters.
    return innerIpNumbers().contains(text);
}

bool IpDialNumController::numberIsIpNumber(const QString &text, QString *ipNumber, bool includeCustom)
{
    // The carriers are tested first, so this answer needs no settings and holds for either value
    // of includeCustom.
    if (numberISInnerIpNumber(text)) {
        if (ipNumber)
            *ipNumber = text;
        return true;
    }
    if (!includeCustom)
        return false;
    const auto config = UserInfoManager::sharedInstance()->getIpConfig();
    const QString custom = config ? config->value(kIpNumPrefix).toString() : QString();
    // The empty test is essential, because every string starts with the empty string. With "125"
    // stored, the text "12520" matches and ipNumber becomes "125".
    if (custom.isEmpty() || !text.startsWith(custom))
        return false;
    if (ipNumber)
        *ipNumber = custom;
    return true;
}

IpDialNumController::IpDialNumController()
    : ViewController(QStringLiteral("IpDialNumController"))
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::IpDialNumController, this);
}

IpDialNumController::~IpDialNumController()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::IpDialNumController, this);
}

IpDialNumController *IpDialNumController::current()
{
    return CurrentInstanceSlots::current<IpDialNumController>(
        CurrentInstanceSlots::Slot::IpDialNumController);
}

void IpDialNumController::viewDidLoad()
{
    _sectionList = innerIpNumbers();
    // The custom row has to stay last: the tip of the list above it is the carriers' own order,
    // and the last index gets the closing background style below.
    _sectionList << kCustomRow;
    NavigationController::setNavigationLeftButton(this, [this] {
        if (NavigationStack *nav = navigationController())
            nav->popViewController(true);
    });
    setTitle(QStringLiteral("选择IP前缀"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("IpDialNumController { background: rgb(252, 252, 252); }"));
    for (int row = 0; row < _sectionList.size(); ++row) {
        auto *cell = new IpDialNumCell(this);
        // Rows stack without gaps from y = 10: row 0 at 10, row 1 at 54, and the custom row, index
        // 5, at 230.
        cell->setGeometry(0, 10 + 44 * row, 320, 44);
        cell->labelText()->setText(_sectionList.at(row));
        cell->imageIcon()->move(287, cell->imageIcon()->y());
        cell->imageIcon()->setPixmap(Image::imageNamed(QStringLiteral("more_userinfo_select")));
        cell->icon()->move(293, cell->icon()->y());
        cell->labelTextValue()->move(200, cell->labelTextValue()->y());
        cell->labelTextValue()->resize(85, cell->labelTextValue()->height());
        NavigationController::setCellSelectedBackgroundView(cell,
            row == 0                             ? 2
                : row == _sectionList.size() - 1 ? 3
                                                 : 1);
        connect(cell, &IpDialNumCell::clicked, this, [this, row] { didSelectRow(row); });
        m_rows.append(cell);
    }
    refreshTableView();
}

void IpDialNumController::refreshTableView()
{
    const QVariantMap config = readIpConfig();
    const QString stored = config.value(kIpNumPrefix).toString();
    const QString custom = customPrefix(config);
    for (IpDialNumCell *cell : std::as_const(m_rows)) {
        const QString title = cell->labelText()->text();
        const bool isCustom = title == kCustomRow;
        // The mark compares titles with the stored prefix, so a typed prefix marks no carrier row
        // and appears as the custom row's value instead.
        cell->imageIcon()->setVisible(!isCustom && !stored.isEmpty() && title == stored);
        cell->icon()->setVisible(isCustom);
        cell->labelTextValue()->setVisible(isCustom && !custom.isEmpty());
        cell->labelTextValue()->setText(isCustom ? custom : QString());
    }
}

void IpDialNumController::didSelectRow(int row)
{
    if (row < 0 || row >= _sectionList.size())
        return;
    const QString title = _sectionList.at(row);
    // Nothing is stored on this path. The editor starts with the typed prefix, or with an empty
    // text when a carrier's prefix is in use.
    if (title == kCustomRow) {
        if (NavigationStack *nav = navigationController())
            nav->pushViewController(new ConfigCustomIpNumController(customPrefix(readIpConfig())), true);
        return;
    }
    QVariantMap config = readIpConfig();
    config.insert(kIpNumPrefix, title);
    // The write comes before the refresh because refreshTableView reads the settings again; the
    // other way round the old row would keep its mark.
    writeIpConfig(config);
    refreshTableView();
    if (IpDialConfigController *list = IpDialConfigController::current())
        list->refreshTableView();
}
