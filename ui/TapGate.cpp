#include "ui/TapGate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QInputEvent>
#include <QWidget>

#include "platform/gui/WindowSystemClock.h"

TapGate::TapGate(QWidget *shown, QWidget *input)
    : QObject(shown)
    , m_shown(shown)
    , m_input(input)
{
    shown->installEventFilter(this);
    if (input && input != shown)
        input->installEventFilter(this);
}

TapGate *TapGate::guard(QAbstractItemView *view)
{
    auto *gate = new TapGate(view->viewport(), view->viewport());
    if (QAbstractItemModel *model = view->model())
        connect(model, &QAbstractItemModel::modelReset, gate, &TapGate::unseen);
    return gate;
}

void TapGate::unseen()
{
    ++m_rowsGeneration;
    m_painted = false;
    m_seenAt.reset();
    m_wentRound = false;
}

bool TapGate::takesTaps() const
{
    if (!m_painted)
        return false;
    if (m_seenAt) {
        const std::optional<quint64> now = platform::WindowSystemClock::instance()->now();
        return !now || !platform::WindowSystemClock::before(*now, *m_seenAt + kReactionMs);
    }
    return m_wentRound;
}

bool TapGate::takesTap(const QInputEvent *press) const
{
    if (!m_painted)
        return false;
    if (m_seenAt)
        return !platform::WindowSystemClock::before(press->timestamp(), *m_seenAt + kReactionMs);
    return m_wentRound;
}

void TapGate::painted()
{
    if (m_painted)
        return;
    m_painted = true;
    // Read once the paint has been handed to the window system: the posted call runs after this round
    // of painting is flushed, and before any input still waiting, which the time then judges.
    const int generation = m_rowsGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_rowsGeneration || !m_painted)
                return;
            m_seenAt = platform::WindowSystemClock::instance()->now();
            m_wentRound = true;
        },
        Qt::QueuedConnection);
}

bool TapGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_shown) {
        if (event->type() == QEvent::Paint)
            painted();
        else if (event->type() == QEvent::Hide)
            unseen();
    }
    if (watched != m_input)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_keepingPress = !takesTap(static_cast<QInputEvent *>(event));
        return m_keepingPress;
    case QEvent::MouseMove:
        return m_keepingPress;
    case QEvent::MouseButtonRelease:
        if (m_keepingPress) {
            m_keepingPress = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
