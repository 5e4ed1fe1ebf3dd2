/*
 * Builds the rank page: a header with the level badge and growth figures, one row for the growth
 * rules, then five usage rows. The page reads its rank data and the call and contact counts while
 * viewDidLoad runs, so set_rankInfo has to come first. Rows are placed by hand at fixed positions
 * 320 wide, and the header reads missing values as zero or as a default name. A row emits clicked
 * on release, and the page connects the rules and message rows to pushes on the navigation
 * controller.
 */
#include "friends/screens/RankViewController.h"

#include <QFont>
#include <QMouseEvent>
#include <QPainter>

#include "shell/NavigationController.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/GrowthLevelViewController.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

namespace {

// Shared by the rank name and the figures, so they stay in one colour.
const QColor kRankGreen(99, 177, 16);

// Makes a label at a fixed place inside parent, which owns it. Callers may drop the returned
// pointer, as the header does with its captions.
QLabel *label(QWidget *parent, const QRect &frame, int pixelSize, const QColor &color, bool bold = false)
{
    auto *l = new QLabel(parent);
    l->setGeometry(frame);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    return l;
}

} // namespace

RankHeaderCell::RankHeaderCell(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    // A plain QWidget subclass paints a style sheet background only with this attribute set. The
    // rule names RankHeaderCell, so the labels inside do not pick it up.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("RankHeaderCell { background: white; }"));
    m_level = new QLabel(this);
    m_level->setGeometry(15, 18, 60, 64);
    // Badges of any pixel size are stretched to the 60 by 64 frame.
    m_level->setScaledContents(true);
    m_title = label(this, QRect(90, 14, 140, 24), 18, kRankGreen, true);
    label(this, QRect(90, 44, 60, 18), 13, QColor(120, 120, 120))->setText(QStringLiteral("领先用户"));
    m_lead = label(this, QRect(150, 44, 60, 18), 13, kRankGreen, true);
    label(this, QRect(90, 66, 60, 18), 13, QColor(120, 120, 120))->setText(QStringLiteral("成长值"));
    m_fraction = label(this, QRect(150, 66, 60, 18), 13, kRankGreen, true);
    m_nextLevel = label(this, QRect(210, 66, 105, 18), 12, QColor(150, 150, 150));
}

QString RankHeaderCell::imageNameForRank(int rank)
{
    // The clamp keeps the name within the 21 numbered pictures: 25 gives "more_level_20.png" and
    // -3 gives "more_level_00.png".
    return QStringLiteral("more_level_%1.png").arg(qBound(0, rank, 20), 2, 10, QLatin1Char('0'));
}

QPixmap RankHeaderCell::getImageByRank(int rank)
{
    return Image::builtinImageNamed(imageNameForRank(rank));
}

// A key that is absent converts to zero or to an empty string, so an empty map shows "0%", the
// default name, zero points and badge 0.
void RankHeaderCell::setRankHeadCellInfo(const QVariantMap &info)
{
    // Truncated, not rounded: 0.356 leads 35 percent.
    const int lead = int(info.value(QStringLiteral("growtop")).toString().toDouble() * 100.0);
    // The second percent sign has no digit after it, so arg() leaves it as text: 35 becomes "35%".
    m_lead->setText(QStringLiteral("%1%").arg(lead));
    const QString name = info.value(QStringLiteral("rankname")).toString();
    m_title->setText(name.isEmpty() ? QStringLiteral("游民") : name);
    m_fraction->setText(QStringLiteral("%1点").arg(info.value(QStringLiteral("currentgrowth")).toInt()));
    m_nextLevel->setText(
        QStringLiteral("下一级(%1点)").arg(info.value(QStringLiteral("differgrowth")).toInt()));
    m_level->setPixmap(getImageByRank(info.value(QStringLiteral("rank")).toInt()));
}

RankCell::RankCell(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(kHeight);
    m_name = label(this, QRect(15, 12, 150, 20), 15, QColor(51, 51, 51));
    m_value = label(this, QRect(170, 12, 100, 20), 15, kRankGreen);
    // Right-aligned, so figures of any length end at x = 270, just before the unit at 274.
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_unit = label(this, QRect(274, 12, 30, 20), 14, QColor(120, 120, 120));
    m_unit->setText(QString::fromUtf8(kDefaultUnit));
    m_arrow = new QLabel(this);
    // The arrow lies inside the unit's frame (274 to 304). A row that shows the arrow therefore
    // needs an empty unit, as both arrow rows of the page pass.
    m_arrow->setGeometry(292, 15, 9, 14);
    m_arrow->setPixmap(Image::builtinImageNamed(QStringLiteral("more_arrow.png")));
    m_arrow->setScaledContents(true);
    m_arrow->hide();
}

// Letting go outside the row cancels the tap. Every row emits the signal, but a row nobody
// connected to does nothing.
void RankCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

// Fills the row itself and draws the divider on its last pixel line, starting at 15 to line up
// with the name.
void RankCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(224, 224, 224));
    p.drawLine(15, height() - 1, width(), height() - 1);
}

RankViewController::RankViewController(QWidget *parent)
    : ViewController(QStringLiteral("RankViewController"), parent)
{
    // viewDidLoad depends on this order: rows 0 to 3 take their figure and unit by index, and row
    // 4 is the message row. Moving a title means moving its figure too.
    m_section2List = { QStringLiteral("已存储联系人"), QStringLiteral("全部呼出"),
        QStringLiteral("近一周呼出"), QStringLiteral("近一周成长值"), QStringLiteral("我的消息") };
}

// A null unit keeps the default one set by RankCell, while an empty but non-null unit clears it.
// Pass QString() for the first and QStringLiteral("") for the second.
RankCell *RankViewController::addCell(
    QWidget *parent, int y, const QString &name, const QString &value, const QString &unit, bool arrow)
{
    auto *cell = new RankCell(parent);
    cell->setGeometry(0, y, 320, RankCell::kHeight);
    cell->labelNameText()->setText(name);
    cell->labelValueText()->setText(value);
    if (!unit.isNull())
        cell->labelText()->setText(unit);
    cell->uiImageIcon()->setVisible(arrow);
    // Kept in the order added, which is the order cells() promises.
    m_cells.append(cell);
    return cell;
}

// Reads m_rankInfo here and nowhere else, so rank data set after this call does not reach the
// labels.
void RankViewController::viewDidLoad()
{
    setTitle(QStringLiteral("我的Voxlin"));
    NavigationController::setNavigationLeftButton(this, [this] {
        if (navigationController())
            navigationController()->popViewController(true);
    });
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(252, 252, 252));
    setPalette(pal);

    // Seven fixed rows fit every window the app opens, so the page does not scroll.
    QWidget *content = this;

    m_header = new RankHeaderCell(content);
    m_header->setGeometry(0, 0, 320, RankHeaderCell::kHeight);
    m_header->setRankHeadCellInfo(m_rankInfo);
    int y = RankHeaderCell::kHeight;
    RankCell *rules
        = addCell(content, y, QStringLiteral("成长等级细则"), QString(), QStringLiteral(""), true);
    connect(rules, &RankCell::clicked, this, &RankViewController::openGrowthLevel);
    // With a header of 100 and rows of 44, the rules row starts at 100 and the second group at 100
    // + 44 + 20 = 164. Its rows follow at 208, 252, 296 and 340.
    y += RankCell::kHeight + 20; // the gap between the two groups

    const auto &calls = RankHooks::instance();
    // One figure for each of rows 0 to 3. The message row has none, and the check on messages
    // below keeps index 4 from being read.
    const int figures[] = { FriendContactServices::instance().contactsCount(), calls.allCallsCount(), calls.weekCallsCount(),
        m_rankInfo.value(QStringLiteral("weekgrowth")).toInt() };
    for (int row = 0; row < m_section2List.size(); ++row) {
        const bool messages = row == 4;
        // Rows 1 and 2 get a null unit and so keep the default call unit.
        const QString unit = row == 0 ? QStringLiteral("个") : row == 3 ? QStringLiteral("点") : QString();
        RankCell *cell = addCell(content, y, m_section2List.at(row),
            messages ? QString() : QString::number(figures[row]), messages ? QStringLiteral("") : unit,
            messages);
        if (m_section2List.at(row) == QStringLiteral("我的消息"))
            connect(cell, &RankCell::clicked, this, &RankViewController::openMessages);
        y += RankCell::kHeight;
    }
}

// The new page is made only when there is a controller to push it on, so none is left without an
// owner.
void RankViewController::openGrowthLevel()
{
    if (navigationController())
        navigationController()->pushViewController(
            withBottomBarHidden(new GrowthLevelViewController()), true);
}

void RankViewController::openMessages()
{
    if (navigationController())
        navigationController()->pushViewController(withBottomBarHidden(new MyMessageViewController()), true);
}
