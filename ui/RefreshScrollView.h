#pragma once

#include <QMarginsF>
#include <QPointF>

// What the pull-to-refresh header needs of the list it sits in: the content offset (y negative while
// the list is pulled down), the content inset and whether the user is dragging.
class RefreshScrollView
{
public:
    virtual ~RefreshScrollView() = default;
    virtual QPointF contentOffset() const = 0;
    virtual void setContentOffset(const QPointF &offset, bool animated) = 0;
    virtual QMarginsF contentInset() const = 0;
    virtual void setContentInset(const QMarginsF &inset) = 0;
    virtual bool isDragging() const = 0;
};
