#pragma once

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ui/FrameAnimation.h"
#include "ui/ElidingLabel.h"

class ContactsView;
class ImageButton;
class QLabel;
class QListWidget;

// The small triangle in the title's arrow button, turned a half turn while the menu is open.
class PullDownArrow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTag = 874;

    explicit PullDownArrow(QWidget *parent = nullptr);
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const { return m_pixmap; }
    // Radians.
    void setAngle(double angle);
    double angle() const { return m_angle; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_pixmap;
    double m_angle = 0;
};

// One row of the title pull-down: the filter's name, centred, with its icon for the fixed filters and a
// line under (or, for "未分组", above) the row.
class ContactPullDownCell : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSeparatorTag = 520123;
    static constexpr int kRowHeight = 40;

    explicit ContactPullDownCell(QWidget *parent = nullptr);

    QLabel *_labelName() const { return m_labelName; }
    QLabel *_icon() const { return m_icon; }
    // Lays the row out for its text (a reused row first drops the line it had above).
    void setRowText(const QString &text);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The line drawn with the row, or nullptr.
    QLabel *separator() const { return m_separator; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidingLabel *m_labelName = nullptr;
    QLabel *m_icon = nullptr;
    QLabel *m_separator = nullptr;
    bool m_selected = false;
};

// The menu the contacts tab's title opens: a full-window overlay with the panel of filter rows under the
// title and the group-management button at its foot. A touch outside the panel closes it; choosing a row
// runs the filter on the contacts tab.
class ContactPullDownMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPanelWidth = 153;
    static constexpr int kMaxPanelHeight = 280;
    static constexpr int kCloseMs = 300;

    explicit ContactPullDownMenu(ContactsView *owner, QWidget *parent = nullptr);
    ~ContactPullDownMenu() override;

    void set_tableArray(const QStringList &rows) { m_tableArray = rows; }
    QStringList _tableArray() const { return m_tableArray; }
    void set_stringOfBlueCell(const QString &text) { m_stringOfBlueCell = text; }
    QString _stringOfBlueCell() const { return m_stringOfBlueCell; }
    // The row whose text is the one to mark; else 1, the city row (so a city in force marks it).
    int findRowByStringOfBlueCell() const;
    // 40 points a row plus the button while there are at most six rows, else the full 280.
    static int panelHeight(int rows);

    // Covers the window, lays the panel out under the bar and shows it.
    void showOver(QWidget *window, int panelTop);
    // Fades out, then goes; the contacts tab's arrow turns back at once.
    void hideAnimation();
    bool isClosing() const { return m_closing; }
    void onThemePackChange();
    void onGroupManageClick();
    // What a tap on the row does.
    void didSelectRow(int row);

    QListWidget *_tableView() const { return m_tableView; }
    QWidget *_animatedView() const { return m_animatedView; }
    ImageButton *groupManageButton() const { return m_groupManage; }
    ContactPullDownCell *cellAt(int row) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void layoutPanel();

    QPointer<ContactsView> m_owner;
    QStringList m_tableArray;
    QString m_stringOfBlueCell;
    QWidget *m_animatedView = nullptr;
    QLabel *m_background = nullptr;
    QListWidget *m_tableView = nullptr;
    ImageButton *m_groupManage = nullptr;
    FrameAnimation m_fade;
    bool m_closing = false;
};
