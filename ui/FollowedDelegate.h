#pragma once

#include <QObject>
#include <QPointer>

// A delegate of a prompt that covers the window for as long as the user leaves it: the screen that
// asked may close meanwhile (a call ends, a push replaces it). A QObject delegate is followed by a
// QPointer, so nothing reaches it once it is gone; a delegate that is no QObject is kept as it is
// (its owner ties it to the prompt).
template <class Delegate>
class FollowedDelegate
{
public:
    FollowedDelegate() = default;
    explicit FollowedDelegate(Delegate *delegate) { set(delegate); }

    void set(Delegate *delegate)
    {
        m_object = dynamic_cast<QObject *>(delegate);
        m_plain = m_object ? nullptr : delegate;
    }
    Delegate *get() const
    {
        if (m_object)
            return dynamic_cast<Delegate *>(m_object.data());
        return m_plain;
    }
    Delegate *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Delegate *m_plain = nullptr;
    QPointer<QObject> m_object;
};
