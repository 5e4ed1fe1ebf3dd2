#pragma once

// What a window paints, for tests of what a screen repaints while it runs: per paint event its widget
// and its rect in the root's coordinates. Frames are driven by the test (frame()), never by time.
#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget *root)
        : m_root(root)
    {
        qApp->installEventFilter(this);
    }
    ~PaintLog() override { qApp->removeEventFilter(this); }
    // Paints what the root's window has marked for repaint, as its next frame would; true when that was
    // anything.
    bool frame()
    {
        const std::size_t before = paints.size();
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(m_root->window(), &request);
        return paints.size() > before;
    }
    int paintsOf(const QWidget *widget) const
    {
        return int(
            std::count_if(paints.begin(), paints.end(), [&](const auto &p) { return p.first == widget; }));
    }
    // The paints that reached outside this rect of the root: how many, and the first ones as "class x,y wxh".
    std::string outside(const QRect &allowed) const
    {
        Lines out;
        for (const auto &[widget, rect] : paints) {
            if (!allowed.contains(rect))
                out.add(widget, rect);
        }
        return out.text();
    }
    // The paints of widgets other than this one and its children, as outside() gives them.
    std::string notWithin(const QWidget *subtree) const
    {
        Lines out;
        for (const auto &[widget, rect] : paints) {
            if (widget != subtree && !subtree->isAncestorOf(widget))
                out.add(widget, rect);
        }
        return out.text();
    }
    std::vector<std::pair<const QWidget *, QRect>> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (widget == m_root || m_root->isAncestorOf(widget)) {
            const QRect rect = static_cast<QPaintEvent *>(event)->rect();
            paints.emplace_back(widget, QRect(widget->mapTo(m_root, rect.topLeft()), rect.size()));
        }
        return false;
    }

private:
    // The first few paints of a list and how many there were, for a failure message that stays short.
    struct Lines
    {
        void add(const QWidget *widget, const QRect &rect)
        {
            if (++count <= 5)
                shown += std::string(widget->metaObject()->className()) + ' ' + std::to_string(rect.x()) + ','
                    + std::to_string(rect.y()) + ' ' + std::to_string(rect.width()) + 'x'
                    + std::to_string(rect.height()) + '\n';
        }
        std::string text() const
        {
            return count == 0 ? std::string() : std::to_string(count) + " paints, the first:\n" + shown;
        }
        int count = 0;
        std::string shown;
    };

    QWidget *m_root;
};
