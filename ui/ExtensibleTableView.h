#pragma once

#include <QList>
#include <QTreeView>

#include <optional>

#include "ui/IndexPath.h"

// A list that keeps at most one expanded row. Its owner asks isEqualToSelectedIndexPath() for a row's
// height and extra buttons, expands a tapped row and collapses it again. Sections are the model's
// top-level rows when they have children; a flat model is one section.
class ExtensibleTableView : public QTreeView
{
    Q_OBJECT
public:
    enum class RowAnimation { Fade = 0, None = 5 };

    explicit ExtensibleTableView(QWidget *parent = nullptr);

    bool isEqualToSelectedIndexPath(const IndexPath &path) const;
    void extendCellAtIndexPath(const std::optional<IndexPath> &path);
    void shrinkCellWithAnimated();
    void shrinkCell();

    std::optional<IndexPath> currentIndexPath() const { return m_current; }
    void setCurrentIndexPath(const std::optional<IndexPath> &path) { m_current = path; }

    QModelIndex modelIndexForPath(const IndexPath &path) const;

signals:
    // The rows whose height and content were asked again.
    void rowsReloaded(const QList<IndexPath> &paths, ExtensibleTableView::RowAnimation animation);

protected:
    virtual void reloadRowsAtIndexPaths(const QList<IndexPath> &paths, RowAnimation animation);

private:
    void shrink(RowAnimation animation);

    std::optional<IndexPath> m_current;
};
