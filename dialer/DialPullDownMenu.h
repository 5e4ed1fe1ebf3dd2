// The small menu that hangs below the dial screen's title: a transparent layer over the whole window
// with a panel of rows; a touch outside the rows or the choice of a row closes it with a short fade.
#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "platform/TimerSource.h"

class DialPullDownMenuDelegate
{
public:
    virtual ~DialPullDownMenuDelegate() = default;
    // 1 the arrow turns to open, 2 back to closed.
    virtual void pulldownClick(int state) = 0;
    virtual void pasteNumber() = 0;
    virtual void deleteCallRecBtn() = 0;
};

class DialPullDownCell : public QWidget
{
    Q_OBJECT
public:
    explicit DialPullDownCell(QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return m_labelName->text(); }
    QLabel *_labelName() const { return m_labelName; }
    QLabel *_iconView() const { return m_iconView; }
    bool hasSeparator() const { return m_separator && !m_separator->isHidden(); }
    void setHighlighted(bool highlighted);

signals:
    void chosen(const QString &title);

protected:
    void mousePressEvent(class QMouseEvent *event) override;
    void mouseReleaseEvent(class QMouseEvent *event) override;

private:
    QLabel *m_iconView = nullptr;
    QLabel *m_labelName = nullptr;
    QLabel *m_separator = nullptr;
    QLabel *m_selected = nullptr;
    QPixmap m_icon, m_iconHighlighted;
    QColor m_textColour, m_highlightedColour;
};

class DialPullDownMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 153;
    static constexpr int kPanelHeight = 80;
    static constexpr int kRowHeight = 40;
    static constexpr int kFadeMs = 300;

    // Covers the whole of `window`; the delegate is the dial screen.
    DialPullDownMenu(QWidget *window, DialPullDownMenuDelegate *delegate);

    void set_tableArray(const QStringList &titles);
    QStringList tableArray() const { return m_tableArray; }
    DialPullDownCell *row(int index) const { return m_rows.value(index); }
    QWidget *panel() const { return m_animatedView; }
    // The panel hangs from this height of the window (the bottom of the bar that opened it).
    void setPanelTop(int y);
    // Fades out and removes itself.
    void hideAnimation();
    // Removed at once (the call screen comes up).
    void removeNow();
    bool isClosing() const { return m_closing; }

protected:
    void mousePressEvent(class QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(const QString &title);

    DialPullDownMenuDelegate *m_delegate = nullptr;
    QStringList m_tableArray;
    QWidget *m_animatedView = nullptr;
    QList<DialPullDownCell *> m_rows;
    platform::CancellableTimer m_fade;
    bool m_closing = false;
};
