/*
 * Runs the IP dialling settings screen, whose rows are widgets rebuilt from a list of row titles
 * and a stored configuration map. Loading the screen, flipping a switch or choosing a region
 * updates the title list where needed, and refreshTableView() then recreates the cells from it.
 * Changes follow one pattern: read the whole map, alter the copy, write it back, rebuild. The
 * cells hold no settings of their own, so the stored map must be written before a rebuild for a
 * change to show.
 */
#include "dialer/IpDialConfigController.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/CurrentInstanceSlots.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "dialer/ConfigNotUsePhoneNumController.h"
#include "dialer/ExceptionNumBL.h"
#include "dialer/IpDialNumController.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"

namespace {

// Keys of the stored map. The two switches are stored as the text YES and removed when turned off,
// so a missing key reads as off.
const QString kAuto = QStringLiteral("AUTOMATIC_IP_DIAL");
const QString kPrefix = QStringLiteral("IPNUM_Custom_IP_DIAL");
const QString kLongTrip = QStringLiteral("LONGTRIP_IP_DIAL");
const QString kCity = QStringLiteral("CITY_IP_DIAL");

// These titles also identify the rows: refreshTableView() and didSelectRow() compare against them
// to choose content and action, so they must stay distinct.
const QString kRowAuto = QStringLiteral("自动IP拨号");
const QString kRowPrefix = QStringLiteral("选择IP前缀");
const QString kRowLongTrip = QStringLiteral("仅长途呼叫使用IP拨号");
const QString kRowCity = QStringLiteral("本机号码归属地");
const QString kRowExceptions = QStringLiteral("不使用IP拨号的号码");

const QStringList kDefaultRegion { QStringLiteral("北京"), QStringLiteral("东城") };

// A missing key gives an empty string, which the callers treat as not set.
QString configText(const QVariantMap &config, const QString &key)
{
    return config.value(key).toString();
}

} // namespace

QVariantMap readIpConfig()
{
    // No stored configuration reads as an empty map, so callers need no separate case for it.
    return UserInfoManager::sharedInstance()->getIpConfig().value_or(QVariantMap {});
}

void writeIpConfig(const QVariantMap &config)
{
    UserInfoManager::sharedInstance()->setIpConfig(config);
}

// takeAt() passes ownership of the layout item to the caller, so the item is deleted here, but its
// widget must be dealt with separately. The widget's deletion is deferred because a rebuild can
// start from a signal of one of these very cells, which is still running its handler. Spacing and
// stretch items have no widget.
void emptyRowList(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of sight at once: the rebuilt rows take its place before the event loop deletes it.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

const QString IpDialConfigController::kTip
    = QStringLiteral("开启自动IP拨号，并进行相应的设置后，拨打电话将自动按规则为您加拨IP。");

IpDialConfigCell::IpDialConfigCell(QWidget *parent)
    : QWidget(parent)
    , labelText(new QLabel(this))
    , imageIcon(new QLabel(this))
    , uiSwitch(new SwitchButton(this))
    , uiLabel(new ElidingLabel(this))
{
    setFixedSize(320, 44);
    // A plain QWidget subclass needs this attribute for the style sheet's background and border to
    // be painted.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        QStringLiteral("IpDialConfigCell { background: white; border-bottom: 1px solid rgb(210, 210, 210); }"
                       "QLabel { background: transparent; }"));
    labelText->setGeometry(15, 0, 200, 44);
    QFont bold;
    bold.setPixelSize(17);
    bold.setBold(true);
    labelText->setFont(bold);
    uiSwitch->move(320 - SwitchButton::kWidth - 12, (44 - SwitchButton::kHeight) / 2);
    // Ends at 161 + 135 = 296, which leaves 6 points before the arrow at 302.
    uiLabel->setGeometry(161, 0, 135, 44);
    uiLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uiLabel->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153); font-size: 16px;"));
    imageIcon->setGeometry(302, 15, 9, 14);
    imageIcon->setScaledContents(true);
    imageIcon->setPixmap(Image::imageNamed(QStringLiteral("more_arrow.png")));
    // Only a user's flip reaches the screen; the screen's own setChecked stays quiet.
    connect(uiSwitch, &SwitchButton::clicked, this,
        [this](bool on) { emit uiSwitchClick(uiSwitch->property("tag").toInt(), on); });
}

void IpDialConfigCell::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Only a release inside the cell counts as a tap, so dragging off it cancels.
    if (rect().contains(event->position().toPoint()))
        emit tapped();
}

IpDialConfigController::IpDialConfigController()
    : ViewController(QStringLiteral("IpDialConfigController"))
{
    CurrentInstanceSlots::set(CurrentInstanceSlots::Slot::IpDialConfigController, this);
}

IpDialConfigController::~IpDialConfigController()
{
    // The picker is detached first so that it can't call back into a screen being destroyed.
    _pickerBind.setDelegete(nullptr);
    CurrentInstanceSlots::clear(CurrentInstanceSlots::Slot::IpDialConfigController, this);
}

IpDialConfigController *IpDialConfigController::current()
{
    return CurrentInstanceSlots::current<IpDialConfigController>(
        CurrentInstanceSlots::Slot::IpDialConfigController);
}

void IpDialConfigController::viewDidLoad()
{
    NavigationController::setNavigationLeftButton(this, [this] { onGoBack(); });
    setTitle(QStringLiteral("IP拨号设置"));
    const QVariantMap config = readIpConfig();
    addPatternBackground(this, Image::imageNamed(QStringLiteral("public_bg.jpg")), QColor(252, 252, 252));
    // The full set of sections is built first and then cut to one if automatic dialling is off.
    setTableViewData(config);
    if (configText(config, kAuto).isEmpty())
        keepOnlyFirstSection();
    // From here on the file exists, so the screens pushed from this one always change a stored
    // dictionary.
    writeIpConfig(config);
    _pickerBind.setDelegete(this);
    _pickerBind.loadElement();
    m_table = new QWidget(this);
    keepFillingParent(m_table);
    m_tableLayout = new QVBoxLayout(m_table);
    m_tableLayout->setContentsMargins(0, 0, 0, 0);
    m_tableLayout->setSpacing(0);
    // The layout must exist by now, since a refresh without one returns at once.
    refreshTableView();
}

void IpDialConfigController::viewWillAppear(bool)
{
    // Screens pushed from here can change the prefix or the exception numbers, so the values are
    // read again on return.
    refreshTableView();
}

// The city row needs a stored city and a long-distance value of exactly YES. With 北京-东城 and YES
// the third section has two rows, otherwise one; there are four sections either way.
void IpDialConfigController::setTableViewData(const QVariantMap &config)
{
    QStringList second { kRowLongTrip };
    if (!configText(config, kCity).isEmpty() && configText(config, kLongTrip) == u"YES")
        second << kRowCity;
    _section2List = { { kRowAuto }, { kRowPrefix }, second, { kRowExceptions } };
}

// A single remaining section is also how refreshTableView() and the picker's callback recognise
// that automatic dialling is off.
void IpDialConfigController::keepOnlyFirstSection()
{
    while (_section2List.size() > 1)
        _section2List.removeLast();
}

QList<QStringList> IpDialConfigController::sections() const
{
    return _section2List;
}

IpDialConfigCell *IpDialConfigController::cellAt(int section, int row) const
{
    // m_cellIndex and m_cells are filled in step, so a position found in one is valid in the
    // other.
    const int at = m_cellIndex.indexOf(qMakePair(section, row));
    return at < 0 ? nullptr : m_cells.at(at);
}

void IpDialConfigController::refreshTableView()
{
    // Nothing can be laid out before viewDidLoad() has made the table.
    if (!m_tableLayout)
        return;
    emptyRowList(m_tableLayout);
    // The old cells and the tip are about to be deleted, so the pointers to them are dropped
    // together.
    m_cells.clear();
    m_cellIndex.clear();
    m_tip = nullptr;
    const QVariantMap config = readIpConfig();
    const bool allShown = _section2List.size() > 1;
    for (int section = 0; section < _section2List.size(); ++section) {
        m_tableLayout->addSpacing(section == 0 ? 15 : 20);
        const QStringList &rows = _section2List.at(section);
        for (int row = 0; row < rows.size(); ++row) {
            auto *cell = new IpDialConfigCell(m_table);
            const QString &title = rows.at(row);
            cell->labelText->setText(title);
            const bool hasSwitch = title == kRowAuto || title == kRowLongTrip;
            cell->uiSwitch->setVisible(hasSwitch);
            cell->uiLabel->setVisible(!hasSwitch);
            cell->imageIcon->setVisible(!hasSwitch);
            if (title == kRowAuto) {
                // The cell reads this tag when its switch is clicked, and uiSwitchClick() tells
                // the switches apart by it: 1 for automatic dialling, 2 for long distance.
                cell->uiSwitch->setProperty("tag", 1);
                cell->uiSwitch->setChecked(allShown);
            } else if (title == kRowLongTrip) {
                cell->uiSwitch->setProperty("tag", 2);
                // The switch shows on for any non-empty value, while the city row in
                // setTableViewData() asks for YES itself.
                cell->uiSwitch->setChecked(!configText(config, kLongTrip).isEmpty());
            } else if (title == kRowPrefix) {
                cell->uiLabel->setFullText(configText(config, kPrefix));
            } else if (title == kRowCity) {
                cell->uiLabel->setFullText(configText(config, kCity));
            } else if (title == kRowExceptions) {
                // Counted again from the database at each rebuild: 0 shows 未设置 and 3 shows 3个号码.
                const int count = ExceptionNumBL().getConfigNotUsePhoneNumCount();
                cell->uiLabel->setFullText(
                    count < 1 ? QStringLiteral("未设置") : QStringLiteral("%1个号码").arg(count));
            }
            // Only the long-distance section can have a row 1, and that is the city row.
            if (!hasSwitch)
                NavigationController::setCellSelectedBackgroundView(cell, row == 1 ? 3 : 4);
            connect(cell, &IpDialConfigCell::uiSwitchClick, this, &IpDialConfigController::uiSwitchClick);
            // Section and row are captured by value, as the loop variables are gone by the time of
            // a tap.
            connect(
                cell, &IpDialConfigCell::tapped, this, [this, section, row] { didSelectRow(section, row); });
            m_tableLayout->addWidget(cell);
            cell->show();
            m_cells.append(cell);
            m_cellIndex.append({ section, row });
        }
    }
    if (!allShown) {
        m_tip = new QLabel(kTip, m_table);
        m_tip->setWordWrap(true);
        m_tip->setFixedSize(300, 50);
        m_tip->setStyleSheet(
            QStringLiteral("background: transparent; color: rgb(153, 153, 153); font-size: 14px;"));
        m_tableLayout->addSpacing(5);
        m_tableLayout->addWidget(m_tip, 0, Qt::AlignHCenter);
        m_tip->show();
    }
    // The stretch takes up the spare height and keeps the rows at the top; activating the layout
    // places them now instead of at the next event.
    m_tableLayout->addStretch();
    m_tableLayout->activate();
}

// Applies a user's flip to a copy of the configuration, then stores it and rebuilds. On an empty
// map, turning on tag 1 stores YES and the prefix 17951, opens the region picker and brings out
// all four sections.
void IpDialConfigController::uiSwitchClick(int tag, bool on)
{
    QVariantMap config = readIpConfig();
    if (tag == 1) {
        if (on) {
            config.insert(kAuto, QStringLiteral("YES"));
            if (configText(config, kCity).isEmpty())
                openRegionPicker(kDefaultRegion);
            if (configText(config, kPrefix).isEmpty())
                config.insert(kPrefix, QStringLiteral("17951"));
            setTableViewData(config);
        } else {
            // Only the automatic key is removed. Prefix, city and long-distance choice stay stored
            // and return when it is turned on again.
            config.remove(kAuto);
            keepOnlyFirstSection();
        }
    } else if (tag == 2) {
        if (on && configText(config, kCity).isEmpty()) {
            // Long distance needs the own city: the choice made in the picker turns the mode on.
            openRegionPicker(kDefaultRegion);
            // Nothing has been stored yet, so the rebuild returns the switch to its saved state;
            // pickerBindReturnModifyString() stores the mode once a region is chosen.
            refreshTableView();
            return;
        }
        if (on)
            config.insert(kLongTrip, QStringLiteral("YES"));
        else
            config.remove(kLongTrip);
        // The city row depends on the long-distance value, so the titles are worked out again
        // after either change.
        setTableViewData(config);
    } else {
        refreshTableView();
        return;
    }
    writeIpConfig(config);
    refreshTableView();
}

void IpDialConfigController::openRegionPicker(const QStringList &preset)
{
    _pickerBind.playActionSheet(PickerBind::LocationIpDial, QString(), preset, 0);
}

void IpDialConfigController::didSelectRow(int section, int row)
{
    // A tap carries the position its cell was built with, so it is checked against the present
    // list.
    if (section < 0 || section >= _section2List.size() || row < 0 || row >= _section2List.at(section).size())
        return;
    const QString &title = _section2List.at(section).at(row);
    NavigationStack *nav = navigationController();
    if (title == kRowPrefix) {
        if (nav)
            nav->pushViewController(new IpDialNumController, true);
    } else if (title == kRowExceptions) {
        if (nav)
            nav->pushViewController(new ConfigNotUsePhoneNumController, true);
    } else if (title == kRowCity) {
        const QVariantMap config = readIpConfig();
        // A stored 北京-东城 opens the picker on those two parts; a value with fewer than two parts,
        // or with either of the first two empty, falls back to the default region.
        const QStringList parts = configText(config, kCity).split(u'-');
        openRegionPicker(parts.size() > 1 && !parts.at(0).isEmpty() && !parts.at(1).isEmpty()
                ? QStringList { parts.at(0), parts.at(1) }
                : kDefaultRegion);
        writeIpConfig(config);
    }
}

void IpDialConfigController::pickerBindshowActionSheet(ActionSheet *sheet)
{
    sheet->showInView(this);
}

// Choosing a region stores the city and turns long distance on in the same write, whichever row or
// switch opened the picker.
void IpDialConfigController::pickerBindReturnModifyString(const QString &region)
{
    QVariantMap config = readIpConfig();
    config.insert(kLongTrip, QStringLiteral("YES"));
    config.insert(kCity, region);
    writeIpConfig(config);
    // With automatic dialling off the list stays at one section, so a choice made then is stored
    // without revealing the other rows.
    if (_section2List.size() > 1)
        setTableViewData(config);
    refreshTableView();
}

void IpDialConfigController::onGoBack()
{
    writeIpConfig(readIpConfig());
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
