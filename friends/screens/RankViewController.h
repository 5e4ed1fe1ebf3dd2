#pragma once

#include <QLabel>
#include <QPixmap>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

#include "platform/Hooks.h"
#include "ui/ViewController.h"

// The top of the rank page: level badge, rank name, lead over other users, growth points and the points
// still missing to the next level.
class RankHeaderCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 100;

    explicit RankHeaderCell(QWidget *parent = nullptr);

    // The level clamped to 0…20, always two digits: "more_level_07.png".
    static QString imageNameForRank(int rank);
    // The app's own badge, whatever the theme.
    static QPixmap getImageByRank(int rank);
    void setRankHeadCellInfo(const QVariantMap &rankInfo);

    QLabel *uiLevelImageView() const { return m_level; }
    QLabel *uiLeadLabel() const { return m_lead; }
    QLabel *uiTitleLabel() const { return m_title; }
    QLabel *uiFractionLabel() const { return m_fraction; }
    QLabel *uiNextLevelLabel() const { return m_nextLevel; }

private:
    QLabel *m_level;
    QLabel *m_lead;
    QLabel *m_title;
    QLabel *m_fraction;
    QLabel *m_nextLevel;
};

// One row of the rank page: a name, a figure with its unit, and an arrow when the row opens a page.
class RankCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    // The unit of the call counts.
    static constexpr const char *kDefaultUnit = "次";

    explicit RankCell(QWidget *parent = nullptr);

    QLabel *labelNameText() const { return m_name; }
    QLabel *labelValueText() const { return m_value; }
    QLabel *labelText() const { return m_unit; }
    QLabel *uiImageIcon() const { return m_arrow; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_name;
    QLabel *m_value;
    QLabel *m_unit;
    QLabel *m_arrow;
};

// What the rank page asks of the call history: its counts (all outgoing records, those of the last 7
// days).
struct RankHooks : HookTable<RankHooks>
{
    // The app calls every member on the GUI thread.
    Hook<int()> allCallsCount { this, "allCallsCount" };
    Hook<int()> weekCallsCount { this, "weekCallsCount" };
};

// "我的Voxlin": the rank header and a few usage figures. The rank data is the last one the More tab
// accepted, handed over before the page opens; the figures are read once, when the rows are made.
// GUI thread only, like every screen.
class RankViewController : public ViewController
{
    Q_OBJECT
public:
    explicit RankViewController(QWidget *parent = nullptr);

    void set_rankInfo(const QVariantMap &rankInfo) { m_rankInfo = rankInfo; }
    void viewDidLoad() override;

    RankHeaderCell *headerCell() const { return m_header; }
    // The rows below the header: "成长等级细则", then the five of the second section.
    QList<RankCell *> cells() const { return m_cells; }
    QStringList section2List() const { return m_section2List; }

    // Pushes the pages the rows open.
    void openGrowthLevel();
    void openMessages();

private:
    RankCell *addCell(
        QWidget *parent, int y, const QString &name, const QString &value, const QString &unit, bool arrow);

    QVariantMap m_rankInfo;
    QStringList m_section2List;
    RankHeaderCell *m_header = nullptr;
    QList<RankCell *> m_cells;
};
