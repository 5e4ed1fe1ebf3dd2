#pragma once

#include <QList>
#include <QScrollArea>
#include <QWidget>

class ElidingLabel;
class QLabel;
class QVBoxLayout;

// The row of the plain group lists: a text and a small picture on white, a line under it from
// `lineInset` on.
class GroupLabelCell : public QWidget
{
    Q_OBJECT
public:
    GroupLabelCell(int height, int lineInset, QWidget *parent = nullptr);
    ElidingLabel *labelText() const { return m_labelText; }
    QLabel *imageIcon() const { return m_imageIcon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ElidingLabel *m_labelText = nullptr;
    QLabel *m_imageIcon = nullptr;
    int m_lineInset = 0;
};

// The plain lists of the group screens: row widgets stacked top down in a scroll area, a tap on a row
// reported by its index. The list owns its rows and replaces them all at once.
class GroupRowList : public QScrollArea
{
    Q_OBJECT
public:
    explicit GroupRowList(QWidget *parent = nullptr);

    void setRows(const QList<QWidget *> &rows);
    int rowCount() const { return int(m_rows.size()); }
    QWidget *rowAt(int index) const { return m_rows.value(index); }
    // What a tap on the row does.
    void tapRow(int index);

signals:
    void rowTapped(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_content = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_rows;
};
