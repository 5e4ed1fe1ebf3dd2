/*
 * Runs an ExtensibleTableView over a two-section tree model and checks which row is expanded,
 * which rows are announced for reload and with what animation. The fixture attaches the model,
 * opens its sections and records the rowsReloaded signals in two parallel lists, which the tests
 * read after calling the table. Row heights come from a delegate that asks the table whether a row
 * is the expanded one, so the height drawn follows the table's own state.
 */
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "ui/ExtensibleTableView.h"

namespace {

// The owner's side: the expanded row is taller.
class RowHeights : public QStyledItemDelegate
{
public:
    explicit RowHeights(ExtensibleTableView *table)
        : m_table(table)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A record's parent is its section item, so the parent's row number is the section of the
        // path.
        const int section = index.parent().isValid() ? index.parent().row() : 0;
        const bool expanded = m_table->isEqualToSelectedIndexPath({ section, index.row() });
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), expanded ? 110 : 60);
    }

private:
    ExtensibleTableView *m_table;
};

class ExtensibleTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int s = 0; s < 2; ++s) {
            auto *section = new QStandardItem(QStringLiteral("分组 %1").arg(s));
            for (int r = 0; r < 5; ++r)
                section->appendRow(new QStandardItem(QStringLiteral("通话记录 %1-%2").arg(s).arg(r)));
            model.appendRow(section);
        }
        table.setModel(&model);
        table.expandAll();
        table.setItemDelegate(new RowHeights(&table));
        table.resize(320, 568);
        QObject::connect(&table, &ExtensibleTableView::rowsReloaded,
            [this](const QList<IndexPath> &paths, ExtensibleTableView::RowAnimation a) {
                reloads << paths;
                animations << a;
            });
    }
    // Declared before the table so that it outlives it: members are destroyed in reverse order.
    QStandardItemModel model;
    ExtensibleTableView table;
    QList<QList<IndexPath>> reloads;
    QList<ExtensibleTableView::RowAnimation> animations;
};

} // namespace

TEST_F(ExtensibleTable, ExpandingAnotherRowReloadsBothAndOnlyTheNewOneIsExpanded)
{
    table.extendCellAtIndexPath(IndexPath { 0, 1 });
    // Drops the reload of the first expansion, so the count below is that of the second call. The
    // animations are not cleared, hence last().
    reloads.clear();
    table.extendCellAtIndexPath(IndexPath { 0, 3 });
    ASSERT_EQ(reloads.size(), 1);
    // One signal carries both paths, the row that shrinks before the row that grows.
    EXPECT_EQ(reloads[0], (QList<IndexPath> { { 0, 1 }, { 0, 3 } }));
    EXPECT_EQ(animations.last(), ExtensibleTableView::RowAnimation::None);
    EXPECT_FALSE(table.isEqualToSelectedIndexPath({ 0, 1 }));
    EXPECT_TRUE(table.isEqualToSelectedIndexPath({ 0, 3 }));
    // Row 3 of the other section is another row.
    EXPECT_FALSE(table.isEqualToSelectedIndexPath({ 1, 3 }));

    table.show();
    // Lets pending layout finish before the row rectangles are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(table.visualRect(table.modelIndexForPath({ 0, 3 })).height(), 110);
    EXPECT_EQ(table.visualRect(table.modelIndexForPath({ 0, 1 })).height(), 60);
    uitest::saveRender(&table, "ExtensibleTableView");
}

TEST_F(ExtensibleTable, ExpandingTheExpandedRowReloadsItOnceAndKeepsIt)
{
    table.extendCellAtIndexPath(IndexPath { 1, 2 });
    reloads.clear();
    table.extendCellAtIndexPath(IndexPath { 1, 2 });
    ASSERT_EQ(reloads.size(), 1);
    // Old and new path are the same here, and it is listed once, not twice.
    EXPECT_EQ(reloads[0], (QList<IndexPath> { IndexPath { 1, 2 } }));
    EXPECT_TRUE(table.isEqualToSelectedIndexPath({ 1, 2 }));
    EXPECT_FALSE(table.isEqualToSelectedIndexPath({ 0, 2 }));
    // An empty path emits no reload: the count stays at 1.
    table.extendCellAtIndexPath(std::nullopt);
    EXPECT_EQ(reloads.size(), 1);
}

TEST_F(ExtensibleTable, CollapsingReloadsTheExpandedRowOrNothing)
{
    table.shrinkCell();
    table.shrinkCellWithAnimated();
    // With no row expanded, neither way of collapsing has a row to announce.
    EXPECT_TRUE(reloads.isEmpty());

    table.extendCellAtIndexPath(IndexPath { 0, 4 });
    table.shrinkCellWithAnimated();
    EXPECT_EQ(reloads.last(), (QList<IndexPath> { IndexPath { 0, 4 } }));
    EXPECT_EQ(animations.last(), ExtensibleTableView::RowAnimation::Fade);
    EXPECT_FALSE(table.currentIndexPath().has_value());

    table.extendCellAtIndexPath(IndexPath { 0, 0 });
    table.shrinkCell();
    EXPECT_EQ(animations.last(), ExtensibleTableView::RowAnimation::None);
    EXPECT_FALSE(table.isEqualToSelectedIndexPath({ 0, 0 }));
}
