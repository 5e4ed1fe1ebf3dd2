/*
 * Ties a child widget's geometry to its parent's size and builds tiled backgrounds on top of that.
 * keepFrameInParent attaches a follower object that filters the parent's events and recomputes the
 * frame on each resize. The background functions use it to fill the parent, and paint through the
 * palette's window brush, so a theme change only needs a new brush.
 */
#include "ui/ParentFrame.h"

#include <QBrush>
#include <QColor>
#include <QEvent>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include "ui/Image.h"

namespace {

// Owned by the child: it goes with the child, and stops following when the child moves elsewhere.
class ParentFrameFollower : public QObject
{
public:
    // The child must already have a parent, which keepFrameInParent checks. The frame is applied
    // at once, without waiting for a first resize.
    ParentFrameFollower(QWidget *child, std::function<QRect(const QSize &)> frameFor)
        : QObject(child)
        , m_child(child)
        , m_parent(child->parentWidget())
        , m_frameFor(std::move(frameFor))
    {
        m_parent->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_parent && event->type() == QEvent::Resize)
            apply();
        // The event is only observed; returning true would keep the resize from reaching the
        // parent itself.
        return false;
    }

private:
    void apply()
    {
        // The filter stays on the first parent even after the child moves away, so the current
        // parent is compared each time. The QPointers also cover a parent destroyed after the
        // child has left it.
        if (m_child && m_parent && m_child->parentWidget() == m_parent)
            m_child->setGeometry(m_frameFor(m_parent->size()));
    }

    QPointer<QWidget> m_child;
    QPointer<QWidget> m_parent;
    std::function<QRect(const QSize &)> m_frameFor;
};

void setPatternTile(QWidget *background, const QPixmap &tile, const QColor &without)
{
    QPalette palette = background->palette();
    palette.setBrush(QPalette::Window, tile.isNull() ? QBrush(without) : QBrush(tile));
    background->setPalette(palette);
}

} // namespace

void keepFrameInParent(QWidget *child, std::function<QRect(const QSize &parentSize)> frameFor)
{
    // The child owns the follower as its QObject parent, so the pointer need not be kept.
    if (child && child->parentWidget() && frameFor)
        new ParentFrameFollower(child, std::move(frameFor));
}

void keepFillingParent(QWidget *child)
{
    keepFrameInParent(child, [](const QSize &size) { return QRect(QPoint(0, 0), size); });
}

QWidget *addPatternBackground(QWidget *parent, const QPixmap &tile, const QColor &without)
{
    auto *background = new QWidget(parent);
    background->setObjectName(QStringLiteral("patternBackground"));
    keepFillingParent(background);
    setPatternTile(background, tile, without);
    // A plain child widget does not paint its palette's window brush by itself; without this the
    // tile would not show.
    background->setAutoFillBackground(true);
    background->lower();
    return background;
}

void refreshPageBackground(QWidget *background)
{
    setPatternTile(background, Image::imageNamed(QStringLiteral("public_bg.jpg")), QColor(238, 240, 242));
}

QWidget *addPageBackground(QWidget *parent)
{
    QWidget *background = addPatternBackground(parent, QPixmap(), QColor());
    refreshPageBackground(background);
    return background;
}
