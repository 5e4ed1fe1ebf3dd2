/*
 * Keeps at most one row of a tree view expanded, remembered as a path in m_current. Expanding and
 * collapsing both change m_current first, then call reloadRowsAtIndexPaths(). That schedules a new
 * layout, repaints the rows found in the model and emits rowsReloaded().
 */
#include "ui/ExtensibleTableView.h"

#include <QHeaderView>

ExtensibleTableView::ExtensibleTableView(QWidget *parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setIndentation(0);
}

bool ExtensibleTableView::isEqualToSelectedIndexPath(const IndexPath &path) const
{
    return m_current && *m_current == path;
}

void ExtensibleTableView::extendCellAtIndexPath(const std::optional<IndexPath> &path)
{
    if (!path)
        return;
    QList<IndexPath> reload;
    if (m_current)
        reload << *m_current;
    // Expanding the row that is already expanded lists it once and leaves it expanded; it does not
    // toggle.
    if (!isEqualToSelectedIndexPath(*path))
        reload << *path;
    m_current = path;
    reloadRowsAtIndexPaths(reload, RowAnimation::None);
}

void ExtensibleTableView::shrinkCellWithAnimated()
{
    shrink(RowAnimation::Fade);
}

void ExtensibleTableView::shrinkCell()
{
    shrink(RowAnimation::None);
}

void ExtensibleTableView::shrink(RowAnimation animation)
{
    if (!m_current)
        return;
    const IndexPath path = *m_current;
    // Cleared before the reload, so a rowsReloaded() handler that asks
    // isEqualToSelectedIndexPath() already finds the row collapsed.
    m_current.reset();
    reloadRowsAtIndexPaths({ path }, animation);
}

QModelIndex ExtensibleTableView::modelIndexForPath(const IndexPath &path) const
{
    if (!model())
        return {};
    const QModelIndex section = model()->index(path.section, 0);
    if (section.isValid() && model()->hasChildren(section))
        return model()->index(path.row, 0, section);
    // In a flat model path {0, 3} is top-level row 3, as row 0 has no children; a section above 0
    // gives an invalid index.
    return path.section == 0 ? model()->index(path.row, 0) : QModelIndex();
}

void ExtensibleTableView::reloadRowsAtIndexPaths(const QList<IndexPath> &paths, RowAnimation animation)
{
    // Row heights come from the item delegate's size hints: lay the rows out again so the expanded
    // row's new height is asked for, and repaint the rows themselves.
    scheduleDelayedItemsLayout();
    for (const IndexPath &path : paths) {
        const QModelIndex index = modelIndexForPath(path);
        if (index.isValid())
            update(index);
    }
    emit rowsReloaded(paths, animation);
}
