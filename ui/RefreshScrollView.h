#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointF>
#include <QPointer>

// What the pull-to-refresh header needs of the list it sits in: the content offset (y negative while
// the list is pulled down), the content inset and whether the user is dragging. Lists are QObjects
// (widgets): the header keeps a list between calls only through a guarded pointer to that object, so a
// list destroyed during the header's closing animation is never touched; a list that is not a QObject
// is used only during the call that hands it over.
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

// A list kept by the header: answers the list only while its object lives.
class GuardedRefreshScrollView
{
public:
    GuardedRefreshScrollView() = default;
    explicit GuardedRefreshScrollView(RefreshScrollView *list)
        : m_object(dynamic_cast<QObject *>(list))
        , m_list(list)
    {
    }
    RefreshScrollView *get() const { return m_object ? m_list : nullptr; }

private:
    QPointer<QObject> m_object;
    RefreshScrollView *m_list = nullptr;
};
