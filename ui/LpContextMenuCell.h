#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/FrameAnimation.h"

class LpContextMenuCell;
class QPushButton;

class LpContextMenuCellDelegate
{
public:
    virtual ~LpContextMenuCellDelegate() = default;
    // Asked while a drag would start opening a closed menu; true lets it move the content.
    virtual bool shouldShowMenuOptionsViewInCell(LpContextMenuCell *cell) = 0;
    virtual void contextMenuCellDidSelectMoreOption(LpContextMenuCell *cell) = 0;
    virtual void contextMenuDidShowInCell(LpContextMenuCell *) { }
    virtual void contextMenuDidHideInCell(LpContextMenuCell *) { }
    virtual void contextMenuWillHideInCell(LpContextMenuCell *) { }
    virtual void contextMenuCellDidSelectDeleteOption(LpContextMenuCell *) { }
};

// A list row whose content slides left under a horizontal drag and uncovers two buttons behind it,
// "重呼" and "移除". A drag past half the menu's width, or a quick flick, opens the menu; the
// opposite closes it. The delegate (not owned) hears about opening, closing and taps.
class LpContextMenuCell : public QWidget
{
    Q_OBJECT
public:
    enum class PanState { Began, Changed, Ended, Cancelled };

    LpContextMenuCell(QWidget *actualContentView, QWidget *parent = nullptr);

    qreal contextMenuWidth() const;
    static constexpr qreal menuOptionButtonWidth() { return 80; }

    bool isContextMenuHidden() const { return m_contextMenuHidden; }
    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    bool shouldDisplayContextMenuView() const { return m_shouldDisplayContextMenuView; }
    QString moreOptionsButtonTitle() const { return m_moreOptionsButtonTitle; }
    void setMoreOptionsButtonTitle(const QString &title);
    QString deleteButtonTitle() const { return m_deleteButtonTitle; }
    void setDeleteButtonTitle(const QString &title);
    qreal menuOptionButtonTitlePadding() const { return m_menuOptionButtonTitlePadding; }
    void setMenuOptionButtonTitlePadding(qreal padding);
    int menuOptionsAnimationDurationMs() const { return m_animationMs; }
    void setMenuOptionsAnimationDurationMs(int ms) { m_animationMs = ms; }
    qreal bounceValue() const { return m_bounceValue; }
    void setBounceValue(qreal value) { m_bounceValue = value; }
    LpContextMenuCellDelegate *delegate() const { return m_delegate; }
    void setDelegate(LpContextMenuCellDelegate *delegate) { m_delegate = delegate; }

    QWidget *actualContentView() const { return m_actualContentView; }
    QWidget *contextMenuView() const { return m_contextMenuView; }
    QPushButton *moreOptionsButton();
    // nullptr while the cell is not editable.
    QPushButton *deleteButton();

    bool isSelected() const { return m_selected; }
    bool isHighlighted() const { return m_highlighted; }
    // Ignored while the menu is open.
    void setSelected(bool selected);
    void setHighlighted(bool highlighted);

    void setMenuOptionsViewHidden(bool hidden, bool animated, std::function<void()> completion = {});
    // One step of a horizontal drag: the finger's x in the cell and its velocity in points per second.
    void handlePan(PanState state, qreal fingerX, qreal velocityX);
    // A drag may take the row only when it moves more sideways than up or down.
    static bool gestureRecognizerShouldBegin(const QPointF &translation);
    void prepareForReuse();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
    void layoutMenu();
    void styleButton(QPushButton *button, const QString &title, const QColor &color);
    void moveContentTo(qreal x);
    void deleteButtonTapped();
    void moreButtonTapped();

    QWidget *m_actualContentView = nullptr;
    QWidget *m_contextMenuView = nullptr;
    QPushButton *m_moreOptionsButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    LpContextMenuCellDelegate *m_delegate = nullptr;
    QString m_moreOptionsButtonTitle;
    QString m_deleteButtonTitle;
    bool m_contextMenuHidden = true;
    bool m_editable = true;
    bool m_shouldDisplayContextMenuView = false;
    bool m_selected = false;
    bool m_highlighted = false;
    qreal m_menuOptionButtonTitlePadding = 25;
    int m_animationMs = 300;
    qreal m_bounceValue = 30;
    qreal m_initialTouchPositionX = 0;
    qreal m_contentX = 0;
    FrameAnimation m_slide;

    // Mouse tracking that turns presses and moves into pan steps.
    enum class Drag { None, Pending, Panning, Refused };
    Drag m_drag = Drag::None;
    QPointF m_pressPos;
    QPointF m_lastPos;
    std::int64_t m_lastMoveMs = 0;
    qreal m_velocityX = 0;
};
