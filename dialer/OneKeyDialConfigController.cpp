/*
 * Lays out nine tiles, one for each keypad key, and lets the user fill or clear the name and
 * number stored for it. A tap remembers the key in m_clickKey and opens an action sheet; its
 * choice, and the prompt that may follow, act on that remembered key. Changes read the whole
 * stored map, alter one entry and write the map back, then redraw the tiles from storage with
 * resetView followed by setView. The tiles must exist before setView can show anything, so
 * viewDidLoad builds them first.
 */
#include "dialer/OneKeyDialConfigController.h"

#include <QIcon>
#include <QLineEdit>
#include <QVariantMap>

#include "contacts/SelectContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "dialer/CallNumBL.h"
#include "ui/ElidingLabel.h"
#include "ui/Image.h"
#include "ui/KfAlertPrompt2.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/QvProgressHUD.h"

namespace {

// The pitch of the grid, gaps included: a tile is drawn 4 narrower and 8 shorter. Three columns
// from x = 10 end at 10 + 2 * 100 + 96 = 306.
constexpr int kTileWidth = 100;
constexpr int kTileHeight = 128;

} // namespace

const QString OneKeyDialConfigController::kEmptyNumber = QStringLiteral("电话号码不可为空");
const QString OneKeyDialConfigController::kTooShort = QStringLiteral("请输入正确的电话号码");
const QString OneKeyDialConfigController::kWrongForm = QStringLiteral("请输入正确号码");

OneKeyDialConfigController::OneKeyDialConfigController()
    : ViewController(QStringLiteral("OneKeyDialConfigController"))
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::OneKeyDialConfigController, this);
}

OneKeyDialConfigController::~OneKeyDialConfigController()
{
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::OneKeyDialConfigController, this);
    // The prompt holds this screen as its delegate and may still be open, so it is detached here
    // to keep it from calling a destroyed object. The QPointer is null if the prompt has already
    // gone.
    if (m_prompt)
        m_prompt->setDelegate(nullptr);
}

OneKeyDialConfigController *OneKeyDialConfigController::current()
{
    return CurrentInstanceSlots::current<OneKeyDialConfigController>(
        CurrentInstanceSlots::Slot::OneKeyDialConfigController);
}

void OneKeyDialConfigController::viewDidLoad()
{
    NavigationController::setNavigationLeftButton(this, [this] {
        if (NavigationStack *nav = navigationController())
            nav->popViewController(true);
    });
    setTitle(QStringLiteral("一键拨号设置"));
    addPatternBackground(this, Image::imageNamed(QStringLiteral("public_bg.jpg")), QColor(244, 243, 239));
    for (int key = 1; key <= 9; ++key) {
        // Row and column come from key - 1: key 5 gives 4 % 3 = 1 and 4 / 3 = 1, so its tile
        // stands at x = 110, y = 140.
        const int x = 10 + (key - 1) % 3 * kTileWidth;
        const int y = 12 + (key - 1) / 3 * kTileHeight;
        auto *tile = new QPushButton(this);
        tile->setGeometry(x, y, kTileWidth - 4, kTileHeight - 8);
        tile->setProperty("tag", key);
        tile->setFlat(true);
        tile->setIconSize(QSize(60, 60));
        tile->setStyleSheet(
            QStringLiteral("QPushButton { background: white; border: 1px solid rgb(220, 220, 220); "
                           "border-radius: 6px; padding-bottom: 50px; }"
                           "QPushButton:pressed { background: rgb(235, 240, 246); }"));
        connect(tile, &QPushButton::clicked, this, [this, key] { onSetOneKeyClick(key); });
        // A tile is narrow: a long name ends in "…", a long number keeps both its ends, neither is cut.
        auto *name = new ElidingLabel(tile);
        name->setGeometry(2, 66, kTileWidth - 8, 22);
        name->setAlignment(Qt::AlignCenter);
        name->setStyleSheet(QStringLiteral("background: transparent; font-size: 15px; font-weight: bold;"));
        // The labels lie over the tile and would take the clicks meant for it; letting mouse
        // events through keeps the whole tile tappable.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *number = new ElidingLabel(tile);
        number->setElideMode(Qt::ElideMiddle);
        number->setGeometry(2, 88, kTileWidth - 8, 20);
        number->setAlignment(Qt::AlignCenter);
        number->setStyleSheet(
            QStringLiteral("background: transparent; color: rgb(120, 120, 120); font-size: 13px;"));
        number->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *empty = new QLabel(tile);
        // Centred in the tile's drawn width: (96 - 40) / 2 = 28. It shares the area of the two
        // labels, so either it or they are shown.
        empty->setGeometry((kTileWidth - 4 - 40) / 2, 70, 40, 40);
        empty->setScaledContents(true);
        empty->setPixmap(Image::imageNamed(QStringLiteral("more_keyboard_empty.png")));
        empty->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The four lists grow together, so index key - 1 means the same key in each of them.
        m_buttons << tile;
        m_names << name;
        m_numbers << number;
        m_empty << empty;
    }
    resetView();
    setView();
    initButtonUI();
}

void OneKeyDialConfigController::initButtonUI()
{
    for (int key = 1; key <= 9; ++key) {
        QPushButton *button = m_buttons.at(key - 1);
        const QIcon normal(Image::imageNamed(QStringLiteral("more_keyboard_%1@2x.png").arg(key)));
        const QIcon highlighted(Image::imageNamed(QStringLiteral("more_keyboard_%1_h@2x.png").arg(key)));
        button->setIcon(normal);
        // The highlighted picture while the key is held, as a pressed key looks, not while it has focus.
        connect(
            button, &QPushButton::pressed, button, [button, highlighted] { button->setIcon(highlighted); });
        connect(button, &QPushButton::released, button, [button, normal] { button->setIcon(normal); });
    }
}

// Puts every tile in its unset look without touching the stored settings. setView only turns tiles
// to their set look, so without this call first a cleared key would go on showing its old name and
// number.
void OneKeyDialConfigController::resetView()
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_names.at(i)->hide();
        m_numbers.at(i)->hide();
        m_empty.at(i)->show();
    }
}

void OneKeyDialConfigController::setView()
{
    const auto config = UserInfoManager::sharedInstance()->getOneKeyConfig();
    // Nothing stored leaves the tiles as they are; an empty list means viewDidLoad has not built
    // them yet.
    if (!config || m_buttons.isEmpty())
        return;
    for (auto it = config->cbegin(); it != config->cend(); ++it) {
        bool digit = false;
        const int key = it.key().toInt(&digit);
        const QStringList entry = it.value().toStringList();
        // Only the exact keys "1" to "9" count: "07" converts to 7 but differs from "7", so it is
        // skipped. The size check guards the reads of entries 0 and 1 below.
        if (!digit || key < 1 || key > 9 || it.key() != QString::number(key) || entry.size() < 2)
            continue;
        m_names.at(key - 1)->setFullText(entry.at(0));
        m_numbers.at(key - 1)->setFullText(entry.at(1));
        m_names.at(key - 1)->show();
        m_numbers.at(key - 1)->show();
        m_empty.at(key - 1)->hide();
    }
}

void OneKeyDialConfigController::onSetOneKeyClick(int key)
{
    // Kept after the sheet closes, because the number arrives later through the prompt or
    // setOneKeyDialConfig, neither of which names a key.
    m_clickKey = key;
    onAddOneKeyDialConfig();
}

void OneKeyDialConfigController::onAddOneKeyDialConfig()
{
    m_sheet = new ActionSheet(QString(), this, QStringLiteral("取消"),
        { QStringLiteral("从联系人中选取"), QStringLiteral("手动输入"), QStringLiteral("清除设置") });
    if (QPushButton *clear = m_sheet->buttonAtIndex(2))
        clear->setStyleSheet(
            clear->styleSheet() + QStringLiteral("QPushButton { color: rgb(252, 61, 57); }"));
    m_sheet->showInView(window());
}

void OneKeyDialConfigController::actionSheetDidDismissWithButtonIndex(ActionSheet *sheet, int buttonIndex)
{
    // The choice is told by the button's title, not its index, so the titles here must match those
    // given in onAddOneKeyDialConfig. Cancel, or an index without a button, matches none and
    // changes nothing.
    QPushButton *button = sheet->buttonAtIndex(buttonIndex);
    const QString entry = button ? button->text() : QString();
    if (entry == u"从联系人中选取") {
        if (NavigationStack *nav = navigationController())
            nav->pushViewController(
                withBottomBarHidden(SelectContactsView::withMode(SelectContactsView::OneKeyDial)), true);
    } else if (entry == u"手动输入") {
        m_prompt = new KfAlertPrompt2(
            QStringLiteral("请输入电话号码"), this, QStringLiteral("取消"), QStringLiteral("确定"));
        m_prompt->show();
    } else if (entry == u"清除设置") {
        auto *settings = UserInfoManager::sharedInstance();
        QVariantMap config = settings->getOneKeyConfig().value_or(QVariantMap {});
        // Removing a key that has no entry does nothing, so clearing an unset tile is harmless.
        config.remove(QString::number(m_clickKey));
        settings->setOneKeyConfig(config);
        resetView();
        setView();
    }
}

// The checks run from cheapest to fullest: "" is empty, "12" is too short, and "110" is long
// enough to go on to checkPhoneNumber, where -1 means refusal.
QString OneKeyDialConfigController::refusalOf(const QString &phoneNum)
{
    if (phoneNum.isEmpty())
        return kEmptyNumber;
    if (phoneNum.size() <= 2)
        return kTooShort;
    if (CallNumBL().checkPhoneNumber(phoneNum) == -1)
        return kWrongForm;
    return QString();
}

void OneKeyDialConfigController::store(const QString &name, const QString &phoneNum)
{
    // m_clickKey is 0 until a tile is tapped, so a call before that stores nothing.
    if (m_clickKey < 1 || m_clickKey > 9)
        return;
    const QString refusal = refusalOf(phoneNum);
    if (!refusal.isEmpty()) {
        QvProgressHUD::shareInstance()->ShowMessage(refusal);
        return;
    }
    auto *settings = UserInfoManager::sharedInstance();
    QVariantMap config = settings->getOneKeyConfig().value_or(QVariantMap {});
    // Replaces any earlier entry of the key. A null name becomes an empty string, and the list
    // always has the two items setView requires.
    config.insert(QString::number(m_clickKey),
        QStringList { name.isNull() ? QString(QLatin1String("")) : name, phoneNum });
    settings->setOneKeyConfig(config);
    resetView();
    setView();
}

void OneKeyDialConfigController::setOneKeyDialConfig(const QString &name, const QString &phoneNum)
{
    store(name, phoneNum);
}

void OneKeyDialConfigController::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    // Only a confirmed answer from the prompt opened last is taken.
    if (alert != m_prompt || buttonIndex == alert->cancelButtonIndex())
        return;
    // Field 0 is the name and field 1 the number. A missing number field gives an empty string,
    // which store refuses with kEmptyNumber; an empty name is accepted.
    store(alert->textFieldAtIndex(0) ? alert->textFieldAtIndex(0)->text() : QString(),
        alert->textFieldAtIndex(1) ? alert->textFieldAtIndex(1)->text() : QString());
}
