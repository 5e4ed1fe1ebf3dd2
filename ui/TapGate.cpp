#include "ui/TapGate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QMultiHash>
#include <QInputEvent>
#include <QWidget>

#include "platform/gui/WindowSystemClock.h"

namespace {

// The gates by the widget whose input each keeps; a key can outlive its widget (a gate lives as long as
// the widget it watches), so a hit is checked against the gate's own pointer.
QMultiHash<const QWidget *, TapGate *> &gatesByInput()
{
    static QMultiHash<const QWidget *, TapGate *> gates;
    return gates;
}

template<typename Refuses>
bool anyGateOver(const QWidget *target, Refuses refuses)
{
    const auto &gates = gatesByInput();
    if (gates.isEmpty())
        return false;
    for (const QWidget *w = target; w; w = w->parentWidget()) {
        for (auto it = gates.constFind(w); it != gates.cend() && it.key() == w; ++it) {
            if (refuses(*it))
                return true;
        }
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

TapGate::TapGate(QWidget *shown, QWidget *input)
    : QObject(shown)
    , m_shown(shown)
    , m_input(input ? input : shown)
{
    shown->installEventFilter(this);
    if (m_input != shown)
        m_input->installEventFilter(this);
    m_inputKey = m_input;
    gatesByInput().insert(m_inputKey, this);
}

TapGate::~TapGate()
{
    gatesByInput().remove(m_inputKey, this);
}

bool TapGate::refusesPress(const QWidget *target, const QInputEvent *press)
{
    return anyGateOver(target, [&](const TapGate *gate) {
        return gate->m_input && gate->m_input->isVisible() && !gate->takesTap(press);
    });
}

bool TapGate::closedOver(const QWidget *target)
{
    return anyGateOver(target, [](const TapGate *gate) {
        return gate->m_input && gate->m_input->isVisible() && !gate->takesTaps();
    });
}

TapGate *TapGate::guard(QAbstractItemView *view)
{
    auto *gate = new TapGate(view->viewport(), view->viewport());
    // Rows that come, go or move after the list was seen are rows the user has not seen there yet.
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::modelReset, gate, &TapGate::unseen);
        connect(model, &QAbstractItemModel::rowsInserted, gate, &TapGate::unseen);
        connect(model, &QAbstractItemModel::rowsRemoved, gate, &TapGate::unseen);
        connect(model, &QAbstractItemModel::layoutChanged, gate, &TapGate::unseen);
    }
    return gate;
}

void TapGate::guardShownList(QAbstractItemView *view)
{
    if (gatesByInput().contains(view->viewport()))
        return;
    guard(view)->m_windowInputOnly = true;
}

void TapGate::guardMenu(QWidget *menu)
{
    (new TapGate(menu, menu))->m_windowInputOnly = true;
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
    if (watched != m_input || m_windowInputOnly)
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
