#pragma once

#include <QList>
#include <QScrollArea>

class QVBoxLayout;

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
