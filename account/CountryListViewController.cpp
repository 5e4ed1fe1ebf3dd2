/*
 * Lets the user pick the region of the profile by walking down through up to three levels. One
 * list view and one string model serve all of them: show swaps the texts and records the level,
 * and didSelectRow reads that level to tell whether a tap leads further or ends the choice. A
 * final tap starts the update through commit and leaves the screen without waiting, so the
 * delegate is told later, from the answer callback. Meaning hangs on row numbers, which ties the
 * order of the fixed tables to the code.
 */
#include "account/CountryListViewController.h"

#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include "account/ProfileEditing.h"
#include "account/UserBL.h"
#include "shell/NavigationController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/AttributedString.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/ParentFrame.h"
#include "ui/PickerList.h"
#include "ui/RegionTable.h"

namespace {

constexpr int kRowHeight = 44;
// Cuts the shared province table to its first 31 rows. City lists 1 to 31 belong to these, while
// 32 to 34 are reached straight from the country level.
constexpr int kProvinceCount = 31;

// The first four places are fixed: row 0 opens the provinces, rows 1 to 3 index
// kCountryRowCityLists, and rowHasArrow counts on the same four. Any later row ends the choice.
// The text itself is stored and sent as the region, so changing a name also changes what is saved.
const char16_t *const kCountries[] = {
    u"中国",
    u"中国香港",
    u"中国澳门",
    u"中国台湾",
    u"埃及",
    u"安哥拉",
    u"安道尔共和国",
    u"安圭拉岛",
    u"安提瓜和巴布达",
    u"阿根廷",
    u"阿富汗",
    u"阿尔巴尼亚",
    u"阿尔及利亚",
    u"阿塞拜疆",
    u"阿拉伯联合酋长国",
    u"阿曼",
    u"阿森松",
    u"爱尔兰",
    u"爱沙尼亚",
    u"澳大利亚",
    u"奥地利",
    u"埃塞俄比亚",
    u"巴哈马",
    u"巴林",
    u"巴巴多斯",
    u"巴基斯坦",
    u"巴拿马",
    u"巴布亚新几内亚",
    u"巴拉圭",
    u"白俄罗斯",
    u"比利时",
    u"伯利兹",
    u"贝宁",
    u"百慕大群岛",
    u"玻利维亚",
    u"博茨瓦纳",
    u"巴西",
    u"保加利亚",
    u"布基纳法索",
    u"布隆迪",
    u"冰岛",
    u"波兰",
    u"波多黎各",
    u"朝鲜",
    u"德国",
    u"多米尼加共和国",
    u"多哥",
    u"丹麦",
    u"东萨摩亚(美)",
    u"柬埔寨",
    u"俄罗斯",
    u"厄瓜多尔",
    u"斐济",
    u"菲律宾",
    u"芬兰",
    u"法国",
    u"法属圭亚那",
    u"法属玻利尼西亚",
    u"哥伦比亚",
    u"哥斯达黎加",
    u"刚果",
    u"冈比亚",
    u"古巴",
    u"关岛",
    u"格鲁吉亚",
    u"格林纳达",
    u"韩国",
    u"海地",
    u"荷属安的列斯",
    u"荷兰",
    u"洪都拉斯",
    u"哈萨克斯坦",
    u"加纳",
    u"加蓬",
    u"捷克",
    u"吉布提",
    u"吉尔吉斯坦",
    u"几内亚",
    u"津巴布韦",
    u"喀麦隆",
    u"库克群岛",
    u"科威特",
    u"开曼群岛",
    u"科特迪瓦",
    u"肯尼亚",
    u"卡塔尔",
    u"老挝",
    u"拉脱维亚",
    u"莱索托",
    u"利比里亚",
    u"利比亚",
    u"列支敦士登",
    u"立陶宛",
    u"卢森堡",
    u"罗马尼亚",
    u"留尼旺",
    u"美国/加拿大",
    u"马达加斯加",
    u"马拉维",
    u"马来西亚",
    u"马尔代夫",
    u"马里",
    u"马耳他",
    u"马里亚那群岛",
    u"马提尼克",
    u"毛里求斯",
    u"孟加拉国",
    u"墨西哥",
    u"摩尔多瓦",
    u"摩纳哥",
    u"蒙古",
    u"蒙特塞拉特岛",
    u"摩洛哥",
    u"莫桑比克",
    u"缅甸",
    u"秘鲁",
    u"黎巴嫩",
    u"瑙鲁",
    u"挪威",
    u"纳米比亚",
    u"尼泊尔",
    u"尼加拉瓜",
    u"尼日尔",
    u"尼日利亚",
    u"南非",
    u"南斯拉夫",
    u"南苏丹",
    u"葡萄牙",
    u"日本",
    u"瑞典",
    u"瑞士",
    u"萨尔瓦多",
    u"塞浦路斯",
    u"圣卢西亚",
    u"圣文森特岛",
    u"圣马力诺",
    u"圣多美和普林西比",
    u"圣卢西亚",
    u"圣文森特",
    u"苏丹",
    u"苏里南",
    u"斯威士兰",
    u"沙特阿拉伯",
    u"塞内加尔",
    u"塞舌尔",
    u"塞拉利昂",
    u"所罗门群岛",
    u"索马里",
    u"斯里兰卡",
    u"斯洛伐克",
    u"斯洛文尼亚",
    u"塔吉克斯坦",
    u"坦桑尼亚",
    u"泰国",
    u"汤加",
    u"特立尼达和多巴哥",
    u"突尼斯",
    u"土耳其",
    u"土库曼斯坦",
    u"危地马拉",
    u"圭亚那",
    u"乌干达",
    u"乌克兰",
    u"文莱",
    u"希腊",
    u"匈牙利",
    u"新西兰",
    u"新加坡",
    u"西萨摩亚",
    u"西班牙",
    u"叙利亚",
    u"以色列",
    u"意大利",
    u"牙买加",
    u"约旦",
    u"印度",
    u"印度尼西亚",
    u"伊朗",
    u"伊拉克",
    u"英国",
    u"亚美尼亚",
    u"乌拉圭",
    u"乌兹别克斯坦",
    u"委内瑞拉",
    u"越南",
    u"也门",
    u"中非共和国",
    u"乍得",
    u"智利",
    u"直布罗陀",
    u"扎伊尔",
    u"赞比亚",
};

// The districts the region rows 中国香港, 中国澳门 and 中国台湾 lead to.
constexpr int kCountryRowCityLists[] = { 33, 34, 32 };

// The arrow's 9 x 14 points stand 14 points from the row's right edge; the text ends before it.
constexpr int kArrowWidth = 9;
constexpr int kArrowHeight = 14;
constexpr int kArrowRightInset = 14;
constexpr int kTextLeft = 15;
constexpr int kTextGap = 4;

// Paints a region row: its text on white, the arrow on the rows that lead further, a separator line.
class RegionRowDelegate : public QStyledItemDelegate
{
public:
    // The delegate asks the screen at each paint whether a row has an arrow, so a change of level
    // needs no new delegate. The screen is borrowed and must outlive it.
    RegionRowDelegate(const CountryListViewController *screen, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_screen(screen)
        , m_font(systemFont(17))
        , m_arrow(Image::imageNamed(QStringLiteral("more_arrow.png")))
    {
    }

    // The same height for every row is what allows viewDidLoad to set uniform item sizes.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return { option.rect.width(), kRowHeight };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRect r = option.rect;
        painter->save();
        painter->fillRect(r, Qt::white);
        // In a row 320 wide starting at 0, right() is 319 and the arrow begins at 319 + 1 - 14 - 9
        // = 297. It stands (44 - 14) / 2 = 15 points below the row's top.
        const int arrowLeft = r.right() + 1 - kArrowRightInset - kArrowWidth;
        const bool arrow = m_screen->rowHasArrow(index.row()) && !m_arrow.isNull();
        if (arrow) {
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawPixmap(
                QRect(arrowLeft, r.top() + (r.height() - kArrowHeight) / 2, kArrowWidth, kArrowHeight), m_arrow);
        }
        // The right margin is 14 + 9 + 4 = 27 points on every row, with or without an arrow, so
        // long texts end at the same place.
        pickerrow::paintText(painter, r, index.data().toString(), m_font, Qt::black, kTextLeft,
            kArrowRightInset + kArrowWidth + kTextGap);
        pickerrow::paintSeparator(painter, r, QColor(210, 210, 210));
        painter->restore();
    }

private:
    const CountryListViewController *m_screen;
    QFont m_font;
    QPixmap m_arrow;
};

} // namespace

CountryListViewController::CountryListViewController()
    : ViewController(QStringLiteral("CountryListViewController"))
{
}

CountryListViewController::~CountryListViewController() = default;

// The list is built on the first call and kept until the program ends, so the returned reference
// stays valid.
const QStringList &CountryListViewController::countries()
{
    static const QStringList list = [] {
        QStringList names;
        for (const char16_t *name : kCountries)
            names << QString::fromUtf16(name);
        return names;
    }();
    return list;
}

QStringList CountryListViewController::provinces()
{
    return RegionTable::provinces().mid(0, kProvinceCount);
}

// City lists count from 1 and the shared table from 0, so list 33, which 中国香港 uses, is entry 32
// there. The caller keeps n between 1 and 34.
QStringList CountryListViewController::cityList(int n)
{
    // 青海's list here names 黄南 once; the pickers' shared table repeats it.
    if (n == 29)
        return { QStringLiteral("西宁"), QStringLiteral("海东地"), QStringLiteral("海北"),
            QStringLiteral("黄南"), QStringLiteral("果洛"), QStringLiteral("玉树"), QStringLiteral("海西") };
    return RegionTable::cities(n - 1);
}

void CountryListViewController::viewDidLoad()
{
    setTitle(QStringLiteral("地区"));
    NavigationController::setNavigationLeftButton(this, [this] { goBack(); });
    // A UserBL handed over earlier through setUserBL is kept. Otherwise one is made here, because
    // commit calls it without a test.
    if (!m_userBL)
        m_userBL = std::make_shared<UserBL>();
    m_countryListTableView = new PickerListView(this);
    m_countryListTableView->setObjectName(QStringLiteral("regionList"));
    m_countryListTableView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row and use its size for all.
    m_countryListTableView->setUniformItemSizes(true);
    // The page's background shows below the last row of a short list.
    m_countryListTableView->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_rows = new QStringListModel(m_countryListTableView);
    m_countryListTableView->setModel(m_rows);
    m_countryListTableView->setItemDelegate(new RegionRowDelegate(this, m_countryListTableView));
    QWidget *bg = addPageBackground(this);
    // The handler holds the background as a plain pointer, so it may run only while that child of
    // this screen exists.
    platform::NotificationCenter::defaultCenter()->addObserver(this, QStringLiteral("nfThemePackChange004"),
        [bg](const platform::Notification &) { refreshPageBackground(bg); });
    connect(m_countryListTableView, &QListView::clicked, this,
        [this](const QModelIndex &index) { didSelectRow(index.row()); });
    // Stands last because show uses the model and the view without testing them.
    setTableData();
}

// With a height of 480 the list starts at 15 and is 480 - 24 - 15 = 441 high, ending at 456. A
// window lower than 39 points gives a height of 0 and not a negative one. The test is for a resize
// that comes before viewDidLoad.
void CountryListViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // The section header's 15 points stand above the rows; the list ends 24 points above the bottom.
    if (m_countryListTableView)
        m_countryListTableView->setGeometry(0, 15, width(), qMax(0, height() - 24 - 15));
}

void CountryListViewController::setTableData()
{
    show(Countries, countries());
}

// The level is stored before the model changes, because the repaint that follows asks rowHasArrow.
// The view is shared by all levels, so it is sent back to the top to start the new one at its
// first row.
void CountryListViewController::show(Level level, const QStringList &rows)
{
    m_currentRegion = level;
    m_currentDataSource = rows;
    m_rows->setStringList(rows);
    m_countryListTableView->scrollToTop();
}

// Mirrors the branches of didSelectRow that open a further level; the two have to change together.
bool CountryListViewController::rowHasArrow(int row) const
{
    return (m_currentRegion == Countries && row >= 0 && row <= 3) || m_currentRegion == Provinces;
}

// An empty or unknown name falls back to 中国, and if the current level does not list that either,
// nothing scrolls. Before viewDidLoad the data source is empty, so the index stays negative and
// the model is not touched.
void CountryListViewController::refreshTableViewWithCallHome(const QString &province)
{
    const QString target = province.isEmpty() ? QStringLiteral("中国") : province;
    qsizetype index = m_currentDataSource.indexOf(target);
    if (index < 0)
        index = m_currentDataSource.indexOf(QStringLiteral("中国"));
    if (index >= 0 && index < m_rows->rowCount())
        m_countryListTableView->scrollTo(m_rows->index(int(index)), QAbstractItemView::PositionAtTop);
}

void CountryListViewController::didSelectRow(int row)
{
    if (row < 0 || row >= m_currentDataSource.size())
        return;
    // A copy, since show replaces the list this text comes from.
    const QString text = m_currentDataSource.at(row);
    // Written at every accepted tap, not only the last: 中国, a province and a city in turn leave
    // the city's text here.
    platform::UserDefaults::standard()->setValue(QStringLiteral("REGION"), text);
    switch (m_currentRegion) {
    case Countries:
        // Row 0 sets no province, as the next level supplies it. Rows 1 to 3 are their own
        // province: row 2, 中国澳门, opens list kCountryRowCityLists[1], which is 34. Any other
        // country is saved as the province with an empty city.
        if (row == 0) {
            show(Provinces, provinces());
        } else if (row <= 3) {
            m_province = text;
            show(Cities, cityList(kCountryRowCityLists[row - 1]));
        } else {
            m_province = text;
            m_city = QLatin1String("");
            commit();
            goBack();
        }
        break;
    case Provinces:
        m_province = text;
        // Rows count from 0 and city lists from 1, so the first province opens list 1.
        show(Cities, cityList(row + 1));
        break;
    // The city level. The province was set by the tap that led here, so only the city is missing.
    default:
        m_city = text;
        commit();
        goBack();
        break;
    }
}

// The callback captures copies of the delegate reference and both texts but not this, because
// goBack follows at once and the screen may be gone when the answer comes. For the same reason the
// answer is tied to the window and not to this screen.
void CountryListViewController::commit()
{
    const UserinfoDelegateRef delegate = m_delegate;
    const QPointer<QWidget> host = window();
    const QString province = m_province;
    const QString city = m_city;
    m_userBL->updateProvince(province, city, ProfileEditing::answerTo(host, [delegate, province, city] {
        if (delegate) {
            delegate->modifyProvince(province);
            // Tested again, as the first call may have led to the delegate's end.
            if (delegate)
                delegate->modifyCity(city);
        }
    }));
}

// Outside a navigation stack there is nothing to pop and the call has no effect.
void CountryListViewController::goBack()
{
    if (NavigationStack *nav = navigationController())
        nav->popViewController(true);
}
