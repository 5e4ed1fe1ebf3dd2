/*
 * Stacks ready-made row widgets above a stretch in a scroll area and turns a mouse release on a
 * row into rowTapped. setRows stamps each row with its position and watches its events;
 * eventFilter reads the stamp back and queues tapRow, which checks the index again before it
 * emits.
 */
#include "contacts/GroupRowList.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/ElidingLabel.h"

GroupLabelCell::GroupLabelCell(int height, int lineInset, QWidget *parent)
    : QWidget(parent)
    , m_lineInset(lineInset)
{
    setFixedHeight(height);
    // A group's name is the user's or the address book's, of any length.
    m_labelText = new ElidingLabel(this);
    m_labelText->setGeometry(15, 0, 250, height);
    m_labelText->setStyleSheet(QStringLiteral("background: transparent; color: black; font-size: 16px;"));
    m_imageIcon = new QLabel(this);
    m_imageIcon->setScaledContents(true);
}

void GroupLabelCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.fillRect(
        QRect(m_lineInset, height() - 1, width() - m_lineInset, 1), QColor::fromRgbF(0.8235, 0.8235, 0.8235));
}

GroupRowList::GroupRowList(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("groupRowListContent"));
    m_content->setStyleSheet(QStringLiteral("#groupRowListContent { background: transparent; }"));
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addStretch(1);
    setWidget(m_content);
    viewport()->setAutoFillBackground(false);
}

void GroupRowList::setRows(const QList<QWidget *> &rows)
{
    // Deleting a row also takes it out of the layout, so the new list must hold none of the old
    // widgets. Inserting at 0, 1, 2 then keeps the stretch last, which holds a short list at the
    // top.
    qDeleteAll(m_rows);
    m_rows = rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        QWidget *row = m_rows.at(i);
        row->setProperty("rowIndex", i);
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        m_layout->insertWidget(i, row);
    }
}

void GroupRowList::tapRow(int index)
{
    // A queued tap can arrive after a shorter list was set: index 4 with three rows left emits
    // nothing.
    if (index >= 0 && index < m_rows.size())
        emit rowTapped(index);
}

bool GroupRowList::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && watched->property("rowIndex").isValid()) {
        // After the event: the tap may replace the rows, this one among them.
        const int index = watched->property("rowIndex").toInt();
        QMetaObject::invokeMethod(
            this, [this, index] { tapRow(index); }, Qt::QueuedConnection);
        return true;
    }
    // QScrollArea watches its content widget to follow its size, so those events have to reach the
    // base.
    return QScrollArea::eventFilter(watched, event);
}
